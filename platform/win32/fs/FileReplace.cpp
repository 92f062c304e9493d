/*
 * Replaces the whole contents of a file by writing a sibling ".part" file, flushing it and
 * renaming it over the target, so a failed write leaves the target as it was. CPartFile owns the
 * part file and deletes it on destruction unless the rename went through. ReplaceFileContents
 * fills it from a buffer, and ReplaceFileWithCopy streams another file into it in kCopyBlock
 * pieces. MoveIntoPlace makes the rename, and when the target is locked it moves the target aside
 * as ".old".
 */
#include "platform/fs/FileReplace.h"

#include "platform/PlatformLimits.h"
#include "platform/fs/FileSystem.h"
#include "platform/win32/Win32.h"

#include <vector>

namespace platform::fs
{
namespace
{
constexpr size_t kCopyBlock = limits::kFileCopyBytes;

// A running program's file cannot be replaced on Windows, but it can be renamed: it is moved aside
// under a name of its own and removed once nothing runs from it any more (here at once when it can
// be, else by the next replace of the same target).
bool MoveIntoPlace(const std::wstring& part, const std::wstring& target)
{
    // The plain replacing rename is tried first. MOVEFILE_WRITE_THROUGH returns only once the move
    // is on disk.
    if (::MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // Only access denied leads to the move-aside path. Any other error fails at once.
    if (::GetLastError() != ERROR_ACCESS_DENIED) return false;
    std::wstring aside = target + L".old";
    ::DeleteFileW(aside.c_str());
    if (!::MoveFileExW(target.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
    if (!::MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
    {
        ::MoveFileExW(aside.c_str(), target.c_str(), 0);
        return false;
    }
    ::DeleteFileW(aside.c_str());
    return true;
}

class CPartFile
{
public:
    explicit CPartFile(std::wstring_view target) : m_target(win32::WidePath(target))
    {
        // An empty target leaves m_part empty. Create then refuses it, and callers get
        // CreateFailed.
        if (!m_target.empty()) m_part = m_target + L".part";
    }
    ~CPartFile()
    {
        m_file.Close();
        // The part file is deleted on every early return, whether a write failed or the rename
        // did.
        if (!m_renamed && !m_part.empty()) ::DeleteFileW(m_part.c_str());
    }
    CPartFile(const CPartFile&) = delete;
    CPartFile& operator=(const CPartFile&) = delete;

    bool Create()
    {
        if (m_part.empty()) return false;
        ::DeleteFileW(m_part.c_str());
        ::DeleteFileW((m_target + L".old").c_str());
        return m_file.Open(m_part, eOpenMode::CreateNew);
    }

    bool Write(const void* data, size_t size) { return m_file.WriteAll(data, size); }

    eReplaceResult Commit()
    {
        // Flushing before the close makes write errors show as WriteFailed. The close comes before
        // the move so the part file is not open while it is renamed.
        if (!m_file.Flush()) return eReplaceResult::WriteFailed;
        m_file.Close();
        if (!MoveIntoPlace(m_part, m_target)) return eReplaceResult::RenameFailed;
        m_renamed = true;
        return eReplaceResult::Done;
    }

private:
    std::wstring m_target;
    std::wstring m_part;
    File m_file;
    bool m_renamed = false;
};
} // namespace

eReplaceResult ReplaceFileContents(std::wstring_view target, const void* data, size_t size)
{
    CPartFile part(target);
    if (!part.Create()) return eReplaceResult::CreateFailed;
    // A size of zero writes nothing and commits an empty file.
    if (size > 0 && !part.Write(data, size)) return eReplaceResult::WriteFailed;
    return part.Commit();
}

eReplaceResult ReplaceFileWithCopy(std::wstring_view source, std::wstring_view target)
{
    File in;
    // A source that cannot be opened is reported as CreateFailed.
    if (!in.Open(source, eOpenMode::Read)) return eReplaceResult::CreateFailed;
    CPartFile part(target);
    if (!part.Create()) return eReplaceResult::CreateFailed;
    std::vector<char> buffer(kCopyBlock);
    for (;;)
    {
        int64_t n = in.Read(buffer.data(), buffer.size());
        // A failed read abandons the copy. The part file's destructor removes what was written so
        // far.
        if (n < 0) return eReplaceResult::WriteFailed;
        // A read of 0 marks the end of the source. For a source of two and a half blocks, the
        // reads return full, full, half and then 0, at which point the copy is committed.
        if (n == 0) return part.Commit();
        if (!part.Write(buffer.data(), static_cast<size_t>(n))) return eReplaceResult::WriteFailed;
    }
}

} // namespace platform::fs
