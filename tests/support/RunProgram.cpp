// Running the tools of the build from a test: through the shell on Linux, directly on Windows.
#include "tests/support/ProcessGroup.h"
#include "tests/support/TempDir.h"

#include "platform/process/CommandLine.h"
#include "platform/text/TextCodec.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#endif

namespace testsupport
{
namespace
{
// Reads a whole file named by a UTF-8 path; a file that cannot be opened reads as an empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

#ifdef _WIN32
// Paths arrive with "/" separators; the Windows calls below are given "\" instead.
std::wstring Backslashed(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// Creates or truncates the file with an inheritable handle, so the handle can serve as the child's
// standard output or errors.
HANDLE OpenInheritable(const std::string& path)
{
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    return ::CreateFileW(Backslashed(platform::text::Utf8ToWide(path)).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}
#else
// Waits for the program; after timeoutSeconds (0: no limit) it is killed and counts as exit 124, as
// timeout(1) reports it. False when it cannot be waited for.
bool WaitWithin(pid_t pid, int timeoutSeconds, int& raw)
{
    // The deadline plays no part when timeoutSeconds is 0.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;)
    {
        // With a limit, the wait polls without blocking; without one, it blocks until the program
        // ends.
        const pid_t r = ::waitpid(pid, &raw, timeoutSeconds > 0 ? WNOHANG : 0);
        if (r == pid) return true;
        // An interrupted wait is retried; any other failure ends the wait with false.
        if (r < 0 && errno != EINTR) return false;
        if (timeoutSeconds > 0 && std::chrono::steady_clock::now() >= deadline)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &raw, 0);
            // This is the status word of a normal exit with code 124, so WIFEXITED holds and
            // WEXITSTATUS gives 124.
            raw = 124 << 8;
            return true;
        }
        // Sleeps only while the program still runs, so the program is checked about every 10 ms.
        if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
#endif
} // namespace

std::string ProgramPath(const std::string& path)
{
#ifdef _WIN32
    std::error_code ec;
    std::filesystem::path p = std::filesystem::u8path(path);
    // Appends ".exe" only when the path has no extension and no such file exists: "bin/zpak"
    // becomes "bin/zpak.exe", while "run.sh" stays as it is.
    if (!p.has_extension() && !std::filesystem::exists(p, ec)) return path + ExeSuffix();
#endif
    return path;
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* out,
               std::string* err, const RunOptions& options)
{
    // Output and errors go to files in a scratch folder and are read back after the program ends;
    // the folder is removed when the call returns.
    TempDir scratch;
    std::string outPath = scratch.NativePath() + "/out";
    std::string errPath = scratch.NativePath() + "/err";
    int status = -1;
    std::string startError;
#ifdef _WIN32
    std::wstring application = Backslashed(platform::text::Utf8ToWide(ProgramPath(program)));
    std::wstring line;
    // The command line begins with the program itself, quoted the same way as each argument.
    platform::process::AppendQuotedArgument(line, application);
    for (const std::string& a : arguments)
        platform::process::AppendQuotedArgument(line, platform::text::Utf8ToWide(a));
    HANDLE outFile = OpenInheritable(outPath);
    HANDLE errFile = OpenInheritable(errPath);
    const std::wstring inputPath =
        options.input.empty() ? L"NUL" : Backslashed(platform::text::Utf8ToWide(options.input));
    HANDLE input = ::CreateFileW(inputPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    ::SetHandleInformation(input, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outFile;
    startup.hStdError = errFile;
    PROCESS_INFORMATION info = {};
    std::wstring folder = Backslashed(platform::text::Utf8ToWide(options.folder));
    if (::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                         nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &info))
    {
        ::CloseHandle(info.hThread);
        DWORD limit =
            options.timeoutSeconds > 0 ? static_cast<DWORD>(options.timeoutSeconds) * 1000 : INFINITE;
        // At the time limit the process is ended with code 124 and then waited for, so its exit
        // code reads 124.
        if (::WaitForSingleObject(info.hProcess, limit) == WAIT_TIMEOUT)
        {
            ::TerminateProcess(info.hProcess, 124);
            ::WaitForSingleObject(info.hProcess, INFINITE);
        }
        DWORD code = 0;
        ::GetExitCodeProcess(info.hProcess, &code);
        ::CloseHandle(info.hProcess);
        status = static_cast<int>(code);
    }
    else
    {
        // What a shell reports for a program it cannot find; the system's reason goes to the errors.
        status = 127;
        // Status 127 reports the failure, and a line with the system's error number is appended to
        // err.
        startError = "cannot start " + program + ": system error " + std::to_string(::GetLastError()) + "\n";
    }
    ::CloseHandle(input);
    ::CloseHandle(outFile);
    ::CloseHandle(errFile);
#else
    sSpawn what;
    what.argv.push_back(program);
    what.argv.insert(what.argv.end(), arguments.begin(), arguments.end());
    what.folder = options.folder;
    what.input = options.input;
    what.output = outPath;
    what.errors = errPath;
    const pid_t pid = CProcessGroup::Current().Spawn(what);
    if (pid > 0)
    {
        int raw = 0;
        // When the wait fails, the call returns -1 at once without filling out or err.
        if (!WaitWithin(pid, options.timeoutSeconds, raw)) return -1;
        // A program ended by signal n gives 128 + n, as shells report it: SIGKILL (9) gives 137.
        // When Spawn gives no pid, status stays -1.
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
#endif
    if (out) *out = Slurp(outPath);
    if (err) *err = Slurp(errPath) + startError;
    return status;
}

std::vector<std::string> SplitShellWords(const std::string& line)
{
    // Example: a 'b c' "d\"e" gives the three words a, b c and d"e.
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < line.size(); ++i)
    {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n')
        {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        // This is set before quotes are handled, so '' or "" standing alone still yields an empty
        // word.
        inWord = true;
        if (c == '\'')
        {
            // Single quotes take everything up to the next quote literally; without a closing
            // quote, they take the rest of the line.
            size_t end = line.find('\'', i + 1);
            if (end == std::string::npos) end = line.size();
            word.append(line, i + 1, end - i - 1);
            // i rests on the closing quote, and the loop's ++i moves past it.
            i = end;
        }
        else if (c == '"')
        {
            // The loop ends with i on the closing quote, or past the end of the line if there is
            // none.
            for (++i; i < line.size() && line[i] != '"'; ++i)
            {
                // Inside double quotes a backslash only escapes what the shell would expand.
                if (line[i] == '\\' && i + 1 < line.size() &&
                    std::string_view("\"\\$`").find(line[i + 1]) != std::string_view::npos)
                    ++i;
                word.push_back(line[i]);
            }
        }
        else if (c == '\\' && i + 1 < line.size())
        {
            // Outside quotes, a backslash keeps whatever character follows it; a backslash at the
            // very end falls to the last branch and stays.
            word.push_back(line[++i]);
        }
        else
        {
            word.push_back(c);
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

int RunCommand(const std::string& commandLine, std::string* out, std::string* err)
{
#ifdef _WIN32
    // Windows has no POSIX shell: the line is split by the shell's quoting rules and the program
    // started directly. The forms the suites use are understood: "cd FOLDER && ..." and a leading
    // "timeout SECONDS".
    std::vector<std::string> words = SplitShellWords(commandLine);
    RunOptions options;
    size_t first = 0;
    // Example: cd /tmp && timeout 5 zpak x runs zpak with the argument x in /tmp, with a 5-second
    // limit.
    if (words.size() >= 3 && words[0] == "cd" && words[2] == "&&")
    {
        options.folder = words[1];
        first = 3;
    }
    if (words.size() >= first + 2 && words[first] == "timeout")
    {
        // atoi gives 0, which means no limit, for a word that is not a number.
        options.timeoutSeconds = std::atoi(words[first + 1].c_str());
        first += 2;
    }
    // If nothing is left to run, the call returns -1 without starting anything.
    if (first >= words.size()) return -1;
    std::vector<std::string> arguments(words.begin() + static_cast<std::ptrdiff_t>(first) + 1, words.end());
    int status = RunProgram(words[first], arguments, out, err, options);
    // Read as text, as a shell's caller reads it: the C runtime writes a program's line ends as CRLF.
    for (std::string* text : {out, err})
    {
        if (!text) continue;
        std::string lines;
        // Only a CR directly before an LF is dropped; a lone CR stays.
        for (size_t i = 0; i < text->size(); ++i)
            if (!((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n'))
                lines.push_back((*text)[i]);
        *text = std::move(lines);
    }
    return status;
#else
    TempDir scratch;
    sSpawn what;
    // The shell does the splitting, redirections and cd itself; this path sets no time limit.
    what.argv = {"/bin/sh", "-c", commandLine};
    what.output = scratch.NativePath() + "/out";
    what.errors = scratch.NativePath() + "/err";
    const pid_t pid = CProcessGroup::Current().Spawn(what);
    int raw = 0;
    // Returns -1 when the shell cannot be spawned or waited for, with out and err left untouched.
    if (pid <= 0 || !WaitWithin(pid, 0, raw)) return -1;
    if (out) *out = Slurp(what.output);
    if (err) *err = Slurp(what.errors);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
#endif
}

} // namespace testsupport
