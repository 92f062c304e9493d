#pragma once
// The one log of the process. Lines are held in memory until write-through is switched on, then
// each line is appended to the log file (CP949, CR LF) by its own open-write-close, so it is on disk
// when the call returns. Every line is mirrored to the debugger output.
//
// A long run of status lines (one per stored file of a download) would cost an open-write-close per
// line: inside a batch (CLogBatch) ordinary lines wait in memory and reach the file together, at the
// latest after kBatchLines lines or kBatchMillis, and at once with the first warning (which is
// written after them) or when the batch ends.
#include "zpak/common/Format.h"
#include "zpak/common/ZpakLimits.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace ZP
{

class CZpakLog
{
public:
    CZpakLog();
    virtual ~CZpakLog() = default;

    virtual bool Write(const wchar_t* text, bool showBox = false, unsigned boxType = 0,
                       int* boxResult = nullptr);
    virtual bool WriteWarning(const wchar_t* text, bool showBox = false, unsigned boxType = 0,
                              int* boxResult = nullptr);
    virtual bool FlushHeldLines(const wchar_t* stem);
    // Forgets the held lines: a process that never writes its log (a fuzz run calling the library
    // millions of times) would otherwise keep every line it ever wrote.
    void DiscardHeldLines();
    virtual void Reset();
    virtual bool WriteLine(const wchar_t* text, bool warning);
    virtual bool AppendToFile(const std::wstring& line);
    virtual bool HoldLine(const std::wstring& line);

    // Fixes the file path from the stem and the local time now, in the working folder / in folder.
    bool SetLogFile(const wchar_t* stem);
    bool SetLogFileIn(const wchar_t* stem, const wchar_t* folder);

    std::wstring GetLogFilePath() const;
    std::vector<std::wstring> GetHeldLines() const;

    static void SetWriteThrough(bool on);
    static bool IsWriteThrough();

    void BeginBatch();
    void EndBatch();
    // Writes the lines a batch holds; true when there were none or they were written.
    bool FlushBatch();
    static constexpr size_t kBatchLines = limits::kLogBatchLines;
    static constexpr int kBatchMillis = limits::kLogBatchMillis;

    // Longest line, prefix and line end included.
    static constexpr size_t kLineChars = limits::kLineChars;

private:
    // The line, then the message box when a title is given.
    bool WriteAndShow(const wchar_t* text, bool warning, const wchar_t* boxTitle, unsigned boxType,
                      int* boxResult);

    mutable std::mutex m_lock;
    std::wstring m_path;
    std::vector<std::wstring> m_held;
    int m_batchDepth = 0;
    std::vector<std::wstring> m_batch; // lines of the open batch not yet in the file
    std::chrono::steady_clock::time_point m_batchStart;
};

// A batch of the process log for the lifetime of the object.
class CLogBatch
{
public:
    CLogBatch();
    ~CLogBatch();
    CLogBatch(const CLogBatch&) = delete;
    CLogBatch& operator=(const CLogBatch&) = delete;
};

CZpakLog* GetLog();

// Formatted lines (at most 1023 characters of text); false for a null format. The unchecked forms
// are for a format that is not a literal at the call.
bool LogFUnchecked(const wchar_t* format, ...);
bool LogWarnFUnchecked(const wchar_t* format, ...);

template <typename... Args> bool LogF(WideFormat<Args...> format, Args... args)
{
    return LogFUnchecked(format.Get(), args...);
}

template <typename... Args> bool LogWarnF(WideFormat<Args...> format, Args... args)
{
    return LogWarnFUnchecked(format.Get(), args...);
}

// The one shape of every error line: message text of the code, " - ", and
// "File : <source name>, Function : <operation>, Line : <line>", written as a warning. The source
// name is the file's name without folders and extension. Call it through ZP_LOG_ERROR.
bool LogErrorLine(int code, const char* sourceFile, const char* function, int line);

} // namespace ZP

// Reports a failing result code from the statement where it is used. The optional third argument
// gives the line to report where the line of the original module is fixed (the script functions,
// the patch run); without it the statement's own line is reported.
#define ZP_LOG_ERROR(code, function, ...)                                                                    \
    ::ZP::LogErrorLine((code), __FILE__, (function),                                                         \
                       ::ZP::ErrorLineNumber(__LINE__ __VA_OPT__(, ) __VA_ARGS__))

namespace ZP
{
constexpr int ErrorLineNumber(int here)
{
    return here;
}
constexpr int ErrorLineNumber(int here, int given)
{
    return given;
}
} // namespace ZP
