/*
 * Splits and quotes command-line text under one backslash-and-quote rule, so
 * AppendQuotedArgument's output splits back to its input. It also reads this process's arguments:
 * OwnArguments returns a copy of what SetOwnArguments set, both under g_lock, else it reads the
 * system's command line. CUtf8Arguments rebuilds main()'s argc and argv as UTF-8 strings it owns.
 */
#include "platform/process/CommandLine.h"

#include "platform/text/TextCodec.h"

#ifdef _WIN32
#include "platform/win32/Win32.h"

#include <shellapi.h>
#else
#include "platform/linux/fs/KernelFile.h"
#endif

#include <mutex>
#include <optional>

namespace platform::process
{
namespace
{
std::mutex g_lock;
// Set once SetOwnArguments has been called, even with an empty list; read and written only under
// g_lock.
std::optional<std::vector<std::wstring>> g_override;

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}
} // namespace

std::vector<std::wstring> SplitArguments(std::wstring_view text)
{
    std::vector<std::wstring> out;
    std::wstring current;
    bool inArgument = false;
    bool quoted = false;
    size_t i = 0;
    while (i < text.size())
    {
        wchar_t c = text[i];
        if (!quoted && IsBlank(c))
        {
            if (inArgument) out.push_back(std::move(current));
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        // Set even for a quote, so "" alone yields one empty argument.
        inArgument = true;
        if (c == L'\\')
        {
            size_t run = 0;
            while (i < text.size() && text[i] == L'\\')
            {
                ++run;
                ++i;
            }
            if (i < text.size() && text[i] == L'"')
            {
                // Example: a\\"b c" has a run of 2 before the quote, so one backslash is kept; the
                // quote is left unconsumed and opens a quoted part, giving a\b c.
                current.append(run / 2, L'\\');
                if (run % 2 == 1)
                {
                    current.push_back(L'"');
                    ++i;
                }
            }
            else
            {
                current.append(run, L'\\');
            }
            continue;
        }
        if (c == L'"')
            quoted = !quoted;
        else
            current.push_back(c);
        ++i;
    }
    if (inArgument) out.push_back(std::move(current));
    return out;
}

void AppendQuotedArgument(std::wstring& line, std::wstring_view argument)
{
    if (!line.empty()) line.push_back(L' ');
    // An empty argument must be quoted, or it would vanish between blanks.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring_view::npos)
    {
        line.append(argument);
        return;
    }
    line.push_back(L'"');
    size_t backslashes = 0;
    for (wchar_t c : argument)
    {
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        if (c == L'"')
        {
            // Example: a\"b is written "a\\\"b", with the one backslash doubled plus one more
            // escaping the quote.
            line.append(backslashes * 2 + 1, L'\\');
            line.push_back(L'"');
        }
        else
        {
            line.append(backslashes, L'\\');
            line.push_back(c);
        }
        backslashes = 0;
    }
    // Backslashes before the closing quote are doubled so they do not escape it.
    line.append(backslashes * 2, L'\\');
    line.push_back(L'"');
}

std::vector<std::wstring> OwnArguments()
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_override) return *g_override;
    }
#ifdef _WIN32
    // The process's own command line, split as its C runtime split it.
    return SplitArguments(::GetCommandLineW());
#else
    std::string bytes;
    fs::ReadKernelFile("/proc/self/cmdline", bytes);
    std::vector<std::wstring> out;
    size_t start = 0;
    while (start < bytes.size())
    {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        out.push_back(text::Utf8ToWide(std::string_view(bytes).substr(start, end - start)));
        // A NUL ends every argument, so the final one leaves start at the size and adds no empty
        // entry; an empty argument between two NULs is kept.
        start = end + 1;
    }
    return out;
#endif
}

void SetOwnArguments(std::vector<std::wstring> arguments)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_override = std::move(arguments);
}

CUtf8Arguments::CUtf8Arguments(int& argc, char**& argv)
{
#ifdef _WIN32
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // Without the wide form (out of memory) the runtime's own arguments are the best left.
    if (!wide) return;
    for (int i = 0; i < count; ++i)
        m_text.push_back(text::WideToUtf8(wide[i]));
    ::LocalFree(wide);
#else
    m_text.assign(argv, argv + argc);
#endif
    // Pointers are taken only after m_text is complete, since growing the vector could move the
    // strings' buffers.
    for (std::string& s : m_text)
        m_pointers.push_back(s.data());
    // argv[argc] is null, as main() receives it.
    m_pointers.push_back(nullptr);
    argc = static_cast<int>(m_text.size());
    argv = m_pointers.data();
}

} // namespace platform::process
