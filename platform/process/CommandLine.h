#pragma once
// Command lines: splitting an argument text the way programs started on the launcher's home platform
// split theirs, and this process's own arguments.
#include <string>
#include <string_view>
#include <vector>

namespace platform::process
{

// Arguments are separated by blanks (space, tab); a double quote starts or ends a quoted part in
// which blanks are kept; 2n backslashes before a quote give n backslashes and the quote keeps its
// meaning, 2n+1 give n backslashes and a literal quote; other backslashes are literal.
std::vector<std::wstring> SplitArguments(std::wstring_view text);
// Appends argument to line (after a blank unless line is empty), quoted so that SplitArguments gives
// it back unchanged.
void AppendQuotedArgument(std::wstring& line, std::wstring_view argument);

// This process's arguments, the program path first. Read from the system unless set below.
std::vector<std::wstring> OwnArguments();
// Replaces what OwnArguments returns (a program that receives its arguments in main(), tests).
void SetOwnArguments(std::vector<std::wstring> arguments);

// Makes main()'s argc and argv hold the program's arguments in UTF-8, as every program here reads
// them. On Linux they are that already. On Windows the C runtime gives main() its arguments in the
// ANSI code page, which cannot hold every path or hand-off (Hangul on a Western system): they are
// taken again from the wide command line, split by CommandLineToArgvW. argv points into this object,
// so it must live as long as argv is read.
class CUtf8Arguments
{
public:
    CUtf8Arguments(int& argc, char**& argv);
    CUtf8Arguments(const CUtf8Arguments&) = delete;
    CUtf8Arguments& operator=(const CUtf8Arguments&) = delete;

private:
    std::vector<std::string> m_text;
    std::vector<char*> m_pointers;
};

} // namespace platform::process
