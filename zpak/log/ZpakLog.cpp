/*
 * Keeps the process log: each line gets a local timestamp and an optional warning tag, then is
 * held in memory or, once write-through is on, appended to the file at the current path. WriteLine
 * chooses between holding a line, collecting it in an open batch and appending it at once;
 * FlushBatch and FlushHeldLines turn collected lines into one write. m_lock guards the path, the
 * held lines and the batch only for short copies, and g_fileLock serializes the file writes, so no
 * file is opened while m_lock is held.
 */
#include "zpak/log/ZpakLog.h"

#include "platform/debug/DebugOutput.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"
#include "platform/ui/SystemMessageBox.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Format.h"
#include "zpak/message/PatchSystemMessage.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <string_view>

namespace ZP
{
namespace
{
// Shared by every CZpakLog, since SetWriteThrough and IsWriteThrough are static; while it is
// false, WriteLine only holds lines.
std::atomic<bool> g_writeThrough{false};

// Log files are read on Korean systems as ANSI text: CP949 with CR LF line ends, no byte-order mark.
std::string EncodeForFile(const std::wstring& line)
{
    std::string bytes = platform::text::WideToMultiByte(line, platform::text::kCodePageKorean);
    std::string out;
    out.reserve(bytes.size() + 4);
    for (char c : bytes)
    {
        // Puts a CR before each LF byte, so "a\n" becomes "a\r\n".
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

std::wstring MakePath(const std::wstring& folder, const wchar_t* stem)
{
    sSystemTime t = LocalNow();
    // Gives folder/Log/stem_YYYYMMDD_HHMMSS.log at the second of the call, so calls in different
    // seconds name different files.
    return FormatWide(255, L"%ls/%ls/%ls_%04d%02d%02d_%02d%02d%02d.log", folder.c_str(), L"Log", stem, t.year,
                      t.month, t.day, t.hour, t.minute, t.second);
}

std::mutex g_fileLock; // stands in for the exclusive share mode of the log file
} // namespace

CZpakLog::CZpakLog()
{
    SetLogFile(L"LogReport");
}

bool CZpakLog::SetLogFile(const wchar_t* stem)
{
    return SetLogFileIn(stem, platform::fs::CurrentDirectory().c_str());
}

bool CZpakLog::SetLogFileIn(const wchar_t* stem, const wchar_t* folder)
{
    if (!stem || !*stem || !folder) return false;
    // The time is read and the path formatted before the lock is taken, keeping that work outside
    // m_lock.
    std::wstring path = MakePath(folder, stem);
    std::lock_guard<std::mutex> guard(m_lock);
    m_path = std::move(path);
    return true;
}

std::wstring CZpakLog::GetLogFilePath() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_path;
}

std::vector<std::wstring> CZpakLog::GetHeldLines() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_held;
}

void CZpakLog::SetWriteThrough(bool on)
{
    g_writeThrough.store(on);
}
bool CZpakLog::IsWriteThrough()
{
    return g_writeThrough.load();
}

bool CZpakLog::Write(const wchar_t* text, bool showBox, unsigned boxType, int* boxResult)
{
    return WriteAndShow(text, false, showBox ? L"Log" : nullptr, boxType, boxResult);
}

bool CZpakLog::WriteWarning(const wchar_t* text, bool showBox, unsigned boxType, int* boxResult)
{
    return WriteAndShow(text, true, showBox ? L"Warn" : nullptr, boxType, boxResult);
}

bool CZpakLog::WriteAndShow(const wchar_t* text, bool warning, const wchar_t* boxTitle, unsigned boxType,
                            int* boxResult)
{
    if (!text || !*text) return false;
    bool written = WriteLine(text, warning);
    if (boxTitle)
    {
        int answer = platform::ui::SystemMessageBox(text, boxTitle, boxType);
        if (boxResult) *boxResult = answer;
    }
    return written;
}

bool CZpakLog::WriteLine(const wchar_t* text, bool warning)
{
    if (!text || !*text) return false;
    sSystemTime t = LocalNow();
    std::wstring line =
        FormatWide(kLineChars, L"%s[%04d%02d%02d_%02d:%02d:%02d] ", warning ? L"[--Warning--] " : L"", t.year,
                   t.month, t.day, t.hour, t.minute, t.second);
    // The text is appended, never used as a format: a percent sign stays a percent sign.
    size_t room = kLineChars - line.size() - 1;
    // room is what the prefix leaves minus one slot for the line end, so text, prefix and '\n'
    // together never exceed kLineChars.
    size_t len = std::wcslen(text);
    line.append(text, len < room ? len : room);
    line.push_back(L'\n');
    // Without write-through any open batch is ignored and the line is only held.
    if (!IsWriteThrough()) return HoldLine(line);
    bool batched = false;
    bool due = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_batchDepth > 0)
        {
            batched = true;
            // The batch clock starts at its first waiting line, so kBatchMillis counts from the
            // oldest line not yet written.
            if (m_batch.empty()) m_batchStart = std::chrono::steady_clock::now();
            m_batch.push_back(line);
            due = warning || m_batch.size() >= kBatchLines ||
                  std::chrono::steady_clock::now() - m_batchStart >= std::chrono::milliseconds(kBatchMillis);
        }
    }
    // The lock is already released here: FlushBatch and GetLogFilePath take m_lock themselves, and
    // std::mutex is not recursive.
    if (!batched) return AppendToFile(line);
    // A line that is not due returns true although it is not on disk yet.
    return !due || FlushBatch();
}

void CZpakLog::BeginBatch()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_batchDepth;
}

void CZpakLog::EndBatch()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // An unmatched EndBatch leaves the depth at zero instead of going negative.
        if (m_batchDepth > 0) --m_batchDepth;
    }
    // Flushes even when an outer batch is still open.
    FlushBatch();
}

bool CZpakLog::FlushBatch()
{
    std::vector<std::wstring> lines;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The swap empties m_batch under the lock, so lines arriving during the write start a new
        // batch with a fresh start time.
        lines.swap(m_batch);
    }
    if (lines.empty()) return true;
    std::wstring joined;
    for (const std::wstring& line : lines)
        joined += line;
    return AppendToFile(joined);
}

CLogBatch::CLogBatch()
{
    // The constructor opens a batch and the destructor closes and flushes it, so a batch never
    // outlives its scope.
    GetLog()->BeginBatch();
}

CLogBatch::~CLogBatch()
{
    GetLog()->EndBatch();
}

bool CZpakLog::AppendToFile(const std::wstring& line)
{
    if (line.empty()) return false;
    std::wstring path = GetLogFilePath();
    std::string bytes = EncodeForFile(line);
    std::lock_guard<std::mutex> guard(g_fileLock);
    // The log holds the hand-off's authentication code: its user's alone to read.
    platform::fs::File file;
    // An existing file is appended to; a missing one is created together with its parent folders.
    if (FileExists(path))
    {
        if (!file.Open(path, platform::fs::eOpenMode::Append, platform::fs::eFileAccess::UserOnly))
            return false;
    }
    else
    {
        CreateParentFolders(path);
        if (!file.Open(path, platform::fs::eOpenMode::CreateAlways, platform::fs::eFileAccess::UserOnly))
            return false;
    }
    bool ok = file.WriteAll(bytes.data(), bytes.size());
    file.Close();
    // The debugger sees a line only once it has reached the file.
    if (ok) platform::debug::DebugOutput(line);
    return ok;
}

bool CZpakLog::HoldLine(const std::wstring& line)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_held.push_back(line);
    return true;
}

bool CZpakLog::FlushHeldLines(const wchar_t* stem)
{
    // Takes a fresh path from the stem and the current time, then writes every held line in one
    // CreateAlways write, replacing any file at that path. The held lines stay in memory until
    // DiscardHeldLines, and they are not mirrored to the debugger.
    std::vector<std::wstring> held = GetHeldLines();
    if (held.empty() || !stem || !*stem) return false;
    if (!SetLogFile(stem)) return false;
    std::wstring path = GetLogFilePath();
    CreateParentFolders(path);
    std::string bytes;
    for (const std::wstring& line : held)
        bytes += EncodeForFile(line);
    std::lock_guard<std::mutex> guard(g_fileLock);
    platform::fs::File file;
    if (!file.Open(path, platform::fs::eOpenMode::CreateAlways, platform::fs::eFileAccess::UserOnly))
        return false;
    return file.WriteAll(bytes.data(), bytes.size());
}

void CZpakLog::DiscardHeldLines()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_held.clear();
}

void CZpakLog::Reset()
{
    SetLogFile(L"LogReport");
}

CZpakLog* GetLog()
{
    // Built on the first call; the language makes that first construction thread-safe.
    static CZpakLog log;
    return &log;
}

bool LogFUnchecked(const wchar_t* format, ...)
{
    if (!format) return false;
    va_list args;
    va_start(args, format);
    // Formatting already caps the text at kLineChars, and WriteLine trims it further so the prefix
    // fits.
    std::wstring text = FormatWideV(CZpakLog::kLineChars, format, args);
    va_end(args);
    return GetLog()->Write(text.c_str());
}

bool LogWarnFUnchecked(const wchar_t* format, ...)
{
    if (!format) return false;
    va_list args;
    va_start(args, format);
    std::wstring text = FormatWideV(CZpakLog::kLineChars, format, args);
    va_end(args);
    return GetLog()->WriteWarning(text.c_str());
}

bool LogErrorLine(int code, const char* sourceFile, const char* function, int line)
{
    // The module's source name: the file name without its folders and extension, as "PatchSystemProcess".
    std::string_view base = sourceFile ? sourceFile : "";
    // For "src/zpak/PatchSystemProcess.cpp" this yields "PatchSystemProcess"; dot > 0 keeps a name
    // that starts with a dot whole.
    size_t cut = base.find_last_of("/\\");
    if (cut != std::string_view::npos) base.remove_prefix(cut + 1);
    size_t dot = base.rfind('.');
    if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
    std::string name(base);
    std::string where = FormatNarrow(255, "File : %s, Function : %s, Line : %d", name.c_str(),
                                     function ? function : "", line);
    std::wstring text = GetMessageText(code);
    text += L" - ";
    // The location is built as narrow text and converted from UTF-8 before it is joined to the
    // message text.
    text += platform::text::Utf8ToWide(where);
    return GetLog()->WriteWarning(text.c_str());
}

} // namespace ZP
