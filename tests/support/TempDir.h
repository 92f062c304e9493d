#pragma once
// A fresh folder under the temporary folder, removed with everything in it when the object dies.
#include <string>
#include <vector>

namespace testsupport
{

class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::string NativePath() const;
    // Path + "/" + relative.
    std::wstring Join(const std::wstring& relative) const;
    // Writes bytes to a file below the folder (parents created); returns its full path.
    std::wstring WriteFile(const std::wstring& relative, const std::string& bytes) const;
    std::string ReadFile(const std::wstring& relative) const;

private:
    std::wstring m_path;
};

// Runs a command line through the shell; returns its exit status and fills stdout/stderr. On
// Windows, which has no POSIX shell, the line is split into words by the shell's quoting rules and
// the program started without a shell; "cd FOLDER && " and "timeout SECONDS " before it are kept, and
// the output is read as text (CRLF line ends become LF).
int RunCommand(const std::string& commandLine, std::string* out = nullptr, std::string* err = nullptr);

struct RunOptions
{
    std::string folder;     // the program's current folder; empty: this process's
    int timeoutSeconds = 0; // ended (exit status 124, as timeout(1) gives) after this long; 0: no limit
    std::string input;      // file read as the program's standard input; empty: the null device
};
// Starts a program with its arguments without a shell and waits for
// it: its exit status (128 + n after signal n), 127 when it cannot be started.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               std::string* out = nullptr, std::string* err = nullptr, const RunOptions& options = {});
// The words of a command line as a POSIX shell splits them (quotes and backslashes; no expansions).
std::vector<std::string> SplitShellWords(const std::string& line);
// The program file of a path that may lack the system's program suffix (".exe" on Windows).
std::string ProgramPath(const std::string& path);
// A program's text output with "\r\n" as "\n": Windows programs end their lines with both.
std::string UnixLines(std::string text);

// Folder of the built programs (bin/ under the build folder).
std::string BinaryDir();
// The zpak tool of this build.
std::string Zpak();
// The child program of the process tests (tests/helpers/TestChild.cpp).
std::string TestChild();
// What the system appends to a program's file name (".exe" on Windows).
inline const char* ExeSuffix()
{
#ifdef _WIN32
    return ".exe";
#else
    return "";
#endif
}
// The source tree (scripts, test data).
std::string SourceDir();

} // namespace testsupport
