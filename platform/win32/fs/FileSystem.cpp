// Every operation of platform/fs/FileSystem.h for Windows, in the header's order (about 580 lines):
// one back end per file, so the two back ends of the facility read side by side.
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathRoot.h"

#include "platform/text/TextCodec.h"
#include "platform/win32/Win32.h"

#include <shlobj.h>

// <windows.h> turns this name into SetCurrentDirectoryW; the layer's own function keeps its name.
#undef SetCurrentDirectory

#include <optional>
#include <random>
#include <vector>

namespace platform::fs
{
namespace
{
using win32::WidePath;

HANDLE H(intptr_t fd)
{
    return reinterpret_cast<HANDLE>(fd);
}

// Used by Stat, ListDirectory and File::GetStat so all three report the same shape: a directory's
// size is forced to 0, and only four attribute bits are kept, so other flags such as the reparse
// flag never reach the caller from here.
void FillStat(DWORD attrs, uint64_t size, const FILETIME& write, const FILETIME& access, sFileStat& out)
{
    out.isDirectory = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.size = out.isDirectory ? 0 : size;
    out.lastWrite = win32::FromFileTime(write);
    out.lastAccess = win32::FromFileTime(access);
    uint32_t mine = attrs & (kAttrReadOnly | kAttrHidden | kAttrDirectory | kAttrArchive);
    // With none of the kept bits set the result is kAttrNormal rather than 0.
    out.attributes = mine == 0 ? kAttrNormal : mine;
}

// Returns an empty string when the shell lookup fails, so callers can fall back to the environment
// and then to a fixed path; CoTaskMemFree also runs when path stays null.
std::wstring KnownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::wstring out;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path) out = path;
    ::CoTaskMemFree(path);
    return out;
}

// An unset variable, an empty one and one too long for the buffer all give an empty string: a
// value that does not fit makes GetEnvironmentVariableW return the size it needs, which fails n <
// MAX_PATH * 2.
std::wstring EnvPath(const wchar_t* name)
{
    wchar_t buf[MAX_PATH * 2];
    DWORD n = ::GetEnvironmentVariableW(name, buf, MAX_PATH * 2);
    return n > 0 && n < MAX_PATH * 2 ? std::wstring(buf, n) : std::wstring();
}

// Junctions and symbolic links both carry the reparse flag; a path that cannot be read counts as
// no link.
bool IsReparsePoint(const std::wstring& wide)
{
    DWORD attrs = ::GetFileAttributesW(wide.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Removes a file even when it is marked read-only, as unlink does on Linux.
bool DeleteAnyFile(const std::wstring& wide)
{
    // Only an access-denied failure on a read-only file gets a second try; any other error returns
    // false without touching the attributes.
    if (::DeleteFileW(wide.c_str())) return true;
    if (::GetLastError() != ERROR_ACCESS_DENIED) return false;
    DWORD attrs = ::GetFileAttributesW(wide.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_READONLY) == 0) return false;
    ::SetFileAttributesW(wide.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
    return ::DeleteFileW(wide.c_str()) != 0;
}

// A junction or a folder link is removed as itself; its target is never entered.
bool RemoveWideTree(const std::wstring& wide)
{
    DWORD attrs = ::GetFileAttributesW(wide.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES)
    {
        DWORD e = ::GetLastError();
        // A path that is already gone counts as removed, so a child deleted by someone else during
        // the walk does not fail the tree.
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }
    // A link to a file lacks the directory flag, so it is deleted as a file.
    if ((attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) return DeleteAnyFile(wide);
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return ::RemoveDirectoryW(wide.c_str()) != 0;
    bool ok = true;
    WIN32_FIND_DATAW data;
    // Children go first, depth-first; a failing child only clears ok, and the rest are still tried
    // so as much as possible is removed.
    HANDLE find = ::FindFirstFileW((wide + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            std::wstring_view name = data.cFileName;
            // In a do-while, continue jumps to the condition, so FindNextFileW still fetches the
            // next entry.
            if (name == L"." || name == L"..") continue;
            if (!RemoveWideTree(wide + L"\\" + data.cFileName)) ok = false;
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    // Even when the listing could not be opened, RemoveDirectoryW is tried; it succeeds only on an
    // empty folder.
    return ::RemoveDirectoryW(wide.c_str()) != 0 && ok;
}

// The access list of a private folder or file: full access for the user this process runs as and
// for nobody else, protected from what the parent folder would pass down (an inherited list may let
// the machine's users read a secret key written in a shared folder).
class COwnerOnly
{
public:
    // Reads the process user's SID, builds a one-entry list granting it GENERIC_ALL with
    // inheritance to child files and folders, and wraps the list in a protected descriptor; any
    // failed step leaves m_ready false.
    COwnerOnly()
    {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        m_user.resize(size);
        const bool known = size > 0 && ::GetTokenInformation(token, TokenUser, m_user.data(), size, &size);
        ::CloseHandle(token);
        if (!known) return;
        PSID sid = reinterpret_cast<TOKEN_USER*>(m_user.data())->User.Sid;
        // Room for the list header, one allowed entry and the SID, which is all the list ever
        // holds.
        const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid);
        m_acl.resize(aclSize);
        auto* acl = reinterpret_cast<ACL*>(m_acl.data());
        m_ready = ::InitializeAcl(acl, aclSize, ACL_REVISION) &&
                  ::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                          GENERIC_ALL, sid) &&
                  ::InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                  ::SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE) &&
                  ::SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        // Filled even when m_ready is false; Attributes hides them then.
        m_attributes.nLength = sizeof(m_attributes);
        m_attributes.lpSecurityDescriptor = &m_descriptor;
        m_attributes.bInheritHandle = FALSE;
    }
    // m_attributes points at m_descriptor, whose list points into m_acl's buffer, so a copy would
    // point into the original object.
    COwnerOnly(const COwnerOnly&) = delete;
    COwnerOnly& operator=(const COwnerOnly&) = delete;

    // Null when the list could not be made: the caller refuses to write rather than fall back.
    SECURITY_ATTRIBUTES* Attributes() { return m_ready ? &m_attributes : nullptr; }

private:
    // Holds the TOKEN_USER that the SID pointer points into; it must live as long as the list
    // built from it.
    std::vector<unsigned char> m_user;
    std::vector<unsigned char> m_acl;
    SECURITY_DESCRIPTOR m_descriptor = {};
    SECURITY_ATTRIBUTES m_attributes = {};
    bool m_ready = false;
};

} // namespace

// The result is WidePath's form of the path, encoded as UTF-8.
std::string NativePath(std::wstring_view path)
{
    return text::WideToUtf8(WidePath(path));
}

// Examples: "C:\x" gives 3; "\\srv\share\dir" gives 12, just past the separator after "share";
// "\\srv\share" with no trailing separator gives its whole length, 11; "\dir" gives 1; "dir" and
// "C:x" give 0.
size_t RootLength(std::wstring_view path)
{
    auto separator = [](wchar_t c) { return c == L'/' || c == L'\\'; };
    if (path.size() >= 3 && path[1] == L':' && separator(path[2]) &&
        ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')))
        return 3;
    if (path.size() >= 2 && separator(path[0]) && separator(path[1]))
    {
        // "\\\\server\\share\\": through the separator after the share's name.
        size_t server = path.find_first_of(L"/\\", 2);
        // No separator after the server, or an empty server name as in "\\\x", means no UNC root
        // at all.
        if (server == std::wstring_view::npos || server == 2) return 0;
        size_t share = path.find_first_of(L"/\\", server + 1);
        return share == std::wstring_view::npos ? path.size() : share + 1;
    }
    return !path.empty() && separator(path[0]) ? 1 : 0;
}

std::wstring FromNativePath(std::string_view path)
{
    return text::Utf8ToWide(path);
}

bool Stat(std::wstring_view path, sFileStat& out)
{
    // An empty path fails at once rather than being resolved against the current folder.
    if (path.empty()) return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return false;
    uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    FillStat(data.dwFileAttributes, size, data.ftLastWriteTime, data.ftLastAccessTime, out);
    return true;
}

bool IsSymlink(std::wstring_view path)
{
    // Any reparse point counts, junctions included.
    return !path.empty() && IsReparsePoint(WidePath(path));
}

bool CreateOneDirectory(std::wstring_view path, eFileAccess access)
{
    if (path.empty()) return false;
    std::optional<COwnerOnly> security;
    // For UserOnly, a list that cannot be built fails the call instead of creating a folder with
    // inherited rights; the optional keeps the descriptor alive through CreateDirectoryW.
    if (access == eFileAccess::UserOnly)
    {
        security.emplace();
        if (!security->Attributes()) return false;
    }
    return ::CreateDirectoryW(WidePath(path).c_str(), security ? security->Attributes() : nullptr) != 0;
}

bool RemoveEmptyDirectory(std::wstring_view path)
{
    return !path.empty() && ::RemoveDirectoryW(WidePath(path).c_str()) != 0;
}

bool CreatePrivateDirectory(std::wstring_view parent, std::wstring_view prefix, std::wstring& out)
{
    std::wstring base = WidePath(parent);
    // Trailing separators are trimmed so the joined name has exactly one; a prefix holding a
    // separator is refused so the folder lands directly under the parent.
    while (base.size() > 1 && base.back() == L'\\')
        base.pop_back();
    if (base.empty() || prefix.find_first_of(L"/\\") != std::wstring_view::npos) return false;
    static const wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 pick(seed());
    // 0..61 covers the 62 characters of kLetters, leaving out the terminating null.
    std::uniform_int_distribution<int> letter(0, 61);
    // Only this user may use the folder, wherever its parent is; CreateDirectoryW never takes over
    // an existing name.
    COwnerOnly security;
    if (!security.Attributes()) return false;
    // Each try appends six random characters; only a name clash retries, for at most 100 tries.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::wstring candidate = base + L"\\" + std::wstring(prefix);
        for (int i = 0; i < 6; ++i)
            candidate.push_back(kLetters[letter(pick)]);
        if (::CreateDirectoryW(candidate.c_str(), security.Attributes()))
        {
            out = candidate;
            return true;
        }
        // Any other failure, such as a missing parent or denied access, would fail for every name,
        // so it ends at once.
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

bool CreatePrivateFile(std::wstring_view path, std::string_view data)
{
    if (path.empty()) return false;
    std::wstring wide = WidePath(path);
    COwnerOnly security;
    if (!security.Attributes()) return false;
    // CREATE_NEW fails when the name exists, a link included, so no existing file is ever written
    // into; share mode 0 keeps others out while it is written.
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, security.Attributes(), CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    size_t done = 0;
    while (done < data.size())
    {
        // WriteFile takes a DWORD count, so data goes in pieces of at most 1 GiB; a zero-byte
        // write stops the loop instead of spinning.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(h, data.data() + done, chunk, &written, nullptr) || written == 0) break;
        done += written;
    }
    bool ok = done == data.size() && ::FlushFileBuffers(h);
    // CloseHandle runs even when ok is already false, and its own failure counts too.
    ok = ::CloseHandle(h) && ok;
    // A failed write leaves no partial file behind.
    if (!ok) ::DeleteFileW(wide.c_str());
    return ok;
}

bool RemoveTree(std::wstring_view path)
{
    if (path.empty()) return false;
    std::wstring wide = WidePath(path);
    // Trailing separators go, down to three characters, so "dir\" becomes "dir" before "\*" is
    // added while "C:\" keeps its own.
    while (wide.size() > 3 && wide.back() == L'\\')
        wide.pop_back();
    return RemoveWideTree(wide);
}

bool RemoveFile(std::wstring_view path)
{
    return !path.empty() && DeleteAnyFile(WidePath(path));
}

bool RenameFile(std::wstring_view from, std::wstring_view to)
{
    if (from.empty() || to.empty()) return false;
    // An existing target is replaced; MOVEFILE_COPY_ALLOWED lets a move to another volume proceed
    // as a copy and delete.
    return ::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
}

bool CopyOneFile(std::wstring_view from, std::wstring_view to, bool failIfExists)
{
    if (from.empty() || to.empty()) return false;
    std::wstring target = WidePath(to);
    // CopyFileW would write the copy into whatever a link at the target names.
    if (IsReparsePoint(target)) return false;
    return ::CopyFileW(WidePath(from).c_str(), target.c_str(), failIfExists ? TRUE : FALSE) != 0;
}

bool SetReadOnly(std::wstring_view path, bool readOnly)
{
    if (path.empty()) return false;
    std::wstring wide = WidePath(path);
    DWORD attrs = ::GetFileAttributesW(wide.c_str());
    // A reparse point is refused outright.
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    attrs = readOnly ? (attrs | FILE_ATTRIBUTE_READONLY) : (attrs & ~FILE_ATTRIBUTE_READONLY);
    // SetFileAttributesW takes FILE_ATTRIBUTE_NORMAL only on its own: clearing read-only from a
    // file whose only attribute it was leaves 0, which becomes FILE_ATTRIBUTE_NORMAL here.
    if ((attrs & ~FILE_ATTRIBUTE_NORMAL) == 0) attrs = FILE_ATTRIBUTE_NORMAL;
    return ::SetFileAttributesW(wide.c_str(), attrs) != 0;
}

bool SetLastWriteTime(std::wstring_view path, const sTimeSpec& time)
{
    if (path.empty()) return false;
    // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened too, and FILE_FLAG_OPEN_REPARSE_POINT
    // opens a link as itself so it can be refused below rather than stamping what it names.
    HANDLE h = ::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILETIME ft = win32::ToFileTime(time);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool link =
        ::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // When the attributes cannot be read, link stays false and the time is still set; the null
    // arguments leave creation and access times unchanged.
    bool ok = !link && ::SetFileTime(h, nullptr, nullptr, &ft) != 0;
    ::CloseHandle(h);
    return ok;
}

bool ListDirectory(std::wstring_view path, std::vector<sDirEntry>& out)
{
    // Cleared first, so a failed listing leaves out empty.
    out.clear();
    std::wstring wide = path.empty() ? std::wstring(L".") : WidePath(path);
    if (wide.back() != L'\\') wide.push_back(L'\\');
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((wide + L"*").c_str(), &data);
    // FILE_NOT_FOUND from the search means no entries matched, reported as a successful empty
    // listing; any other error returns false.
    if (find == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do
    {
        std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        sDirEntry entry;
        entry.name = data.cFileName;
        uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        FillStat(data.dwFileAttributes, size, data.ftLastWriteTime, data.ftLastAccessTime, entry.stat);
        // FillStat drops the reparse bit, so links are marked from the raw attributes here.
        entry.stat.isSymlink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        out.push_back(std::move(entry));
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return true;
}

bool FreeBytesAvailable(std::wstring_view path, uint64_t& bytes)
{
    std::wstring wide = path.empty() ? std::wstring(L".") : WidePath(path);
    ULARGE_INTEGER available;
    // Walks up until a query succeeds. Example with "C:\a\b" missing: "C:\a", then "C:\" since pos
    // 2 is inside the root of 3, then false. A relative "a\b" tries "a", then "."; a failing "."
    // ends with false.
    for (;;)
    {
        if (::GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr))
        {
            // Bytes free to this caller, which can be fewer than the volume's total free space.
            bytes = available.QuadPart;
            return true;
        }
        // Up to the nearest existing parent; a root that fails (a drive that is not there) ends it.
        size_t root = RootLength(wide);
        size_t pos = wide.find_last_of(L'\\');
        if (root == 0 && pos == std::wstring::npos && wide != L".")
            wide = L"."; // a relative path's nearest parent is the current folder
        else if (pos == std::wstring::npos || wide.size() <= root)
            return false;
        else
            wide.resize(pos < root ? root : pos);
    }
}

std::wstring CurrentDirectory()
{
    // The first call returns the size with the terminator; the second returns the length without
    // it, so the resize drops the null.
    DWORD n = ::GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return std::wstring();
    std::wstring out(n, L'\0');
    n = ::GetCurrentDirectoryW(n, out.data());
    out.resize(n);
    return out;
}

bool SetCurrentDirectory(std::wstring_view path)
{
    return !path.empty() && ::SetCurrentDirectoryW(WidePath(path).c_str()) != 0;
}

std::wstring ExecutablePath()
{
    std::wstring out(MAX_PATH, L'\0');
    for (;;)
    {
        // A return equal to the buffer size means the name was cut, so the buffer doubles (260,
        // 520, 1040, ...) until it fits.
        DWORD n = ::GetModuleFileNameW(nullptr, out.data(), static_cast<DWORD>(out.size()));
        if (n == 0) return std::wstring();
        if (n < out.size())
        {
            out.resize(n);
            return out;
        }
        out.resize(out.size() * 2);
    }
}

std::wstring TempDirectory()
{
    wchar_t buf[MAX_PATH + 1];
    DWORD n = ::GetTempPathW(MAX_PATH + 1, buf);
    // A failure, or a path needing more than the buffer, gives the fixed fallback.
    if (n == 0 || n > MAX_PATH) return L"C:\\Windows\\Temp";
    std::wstring out(buf, n);
    // The trailing separator goes unless the path is a bare root such as "C:\".
    if (out.size() > 3 && out.back() == L'\\') out.pop_back();
    return out;
}

std::wstring HomeDirectory()
{
    // Shell folder first, then USERPROFILE, then the root of C:.
    std::wstring h = KnownFolder(FOLDERID_Profile);
    if (h.empty()) h = EnvPath(L"USERPROFILE");
    return h.empty() ? std::wstring(L"C:\\") : h;
}

std::wstring DesktopDirectory()
{
    std::wstring d = KnownFolder(FOLDERID_Desktop);
    // The fallback is built from HomeDirectory and may name a folder that does not exist.
    return d.empty() ? HomeDirectory() + L"\\Desktop" : d;
}

std::wstring ProgramFilesDirectory()
{
    std::wstring p = KnownFolder(FOLDERID_ProgramFiles);
    if (p.empty()) p = EnvPath(L"ProgramFiles");
    return p.empty() ? std::wstring(L"C:\\Program Files") : p;
}

bool File::Open(std::wstring_view path, eOpenMode mode, eFileAccess fileAccess)
{
    // Reopening releases the previous handle, and m_refusedLink then describes only this call.
    Close();
    m_refusedLink = false;
    if (path.empty()) return false;
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    switch (mode)
    {
    case eOpenMode::Read:
        access = GENERIC_READ;
        break;
    case eOpenMode::ReadWrite:
        break;
    case eOpenMode::CreateAlways:
        disposition = CREATE_ALWAYS;
        break;
    case eOpenMode::OpenAlways:
        disposition = OPEN_ALWAYS;
        break;
    case eOpenMode::Append:
        // FILE_APPEND_DATA puts every write at the end whatever the position; SYNCHRONIZE is added
        // because, unlike GENERIC_WRITE, this hand-built mask lacks it.
        access = FILE_APPEND_DATA | SYNCHRONIZE;
        disposition = OPEN_ALWAYS;
        break;
    case eOpenMode::CreateNew:
        disposition = CREATE_NEW;
        break;
    case eOpenMode::WriteOnly:
        access = GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
        break;
    }
    // Every sharing mode: the launcher renames and removes files other handles still have open, as
    // it may on Linux.
    std::optional<COwnerOnly> security;
    // Only a call that can create the file takes the list; CreateFileW applies it only when it
    // does create one, so an existing file opened with OpenAlways or Append keeps its rights.
    if (fileAccess == eFileAccess::UserOnly && disposition != OPEN_EXISTING)
    {
        security.emplace();
        if (!security->Attributes()) return false;
    }
    const std::wstring wide = WidePath(path);
    // Reading follows links as usual; only the writing modes get the link checks.
    const bool writes = mode != eOpenMode::Read;
    // CREATE_ALWAYS would otherwise go through a link and empty the file it names; the check
    // after the open catches a link that took the name meanwhile.
    if (writes && IsReparsePoint(wide))
    {
        m_refusedLink = true;
        return false;
    }
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (writes)
    {
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
        access |= FILE_READ_ATTRIBUTES; // for the check below; the write-only modes lack it
    }
    HANDLE h = ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             security ? security->Attributes() : nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // FILE_FLAG_OPEN_REPARSE_POINT opened the link itself, not what it names: refuse it all the same.
    BY_HANDLE_FILE_INFORMATION info{};
    // If the attributes cannot be read, the handle is kept.
    if (writes && ::GetFileInformationByHandle(h, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    {
        m_refusedLink = true;
        ::CloseHandle(h);
        return false;
    }
    // INVALID_HANDLE_VALUE, the same bits as -1, never gets here, so -1 keeps meaning closed.
    m_fd = reinterpret_cast<intptr_t>(h);
    return true;
}

void File::Close()
{
    // Closing twice does nothing.
    if (m_fd != -1)
    {
        ::CloseHandle(H(m_fd));
        m_fd = -1;
    }
}

int64_t File::Read(void* buffer, size_t size)
{
    if (m_fd == -1) return -1;
    DWORD got = 0;
    // One call reads at most 1 GiB; callers loop for more. 0 means end of file, -1 an error.
    DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!::ReadFile(H(m_fd), buffer, want, &got, nullptr))
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}

int64_t File::Write(const void* buffer, size_t size)
{
    if (m_fd == -1) return -1;
    DWORD put = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    // May write fewer bytes than asked; the count written is returned.
    if (!::WriteFile(H(m_fd), buffer, want, &put, nullptr)) return -1;
    return put;
}

bool File::Seek(int64_t offset, eSeekOrigin origin, int64_t* newPosition)
{
    if (m_fd == -1) return false;
    // offset may be negative with Current or End.
    DWORD method = origin == eSeekOrigin::Begin     ? FILE_BEGIN
                   : origin == eSeekOrigin::Current ? FILE_CURRENT
                                                    : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    if (!::SetFilePointerEx(H(m_fd), distance, &position, method)) return false;
    if (newPosition) *newPosition = position.QuadPart;
    return true;
}

int64_t File::Tell() const
{
    if (m_fd == -1) return -1;
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER position;
    // A zero move from the current position reports it without changing it.
    if (!::SetFilePointerEx(H(m_fd), zero, &position, FILE_CURRENT)) return -1;
    return position.QuadPart;
}

int64_t File::Size() const
{
    LARGE_INTEGER size;
    if (m_fd == -1 || !::GetFileSizeEx(H(m_fd), &size)) return -1;
    return size.QuadPart;
}

bool File::Truncate(int64_t size)
{
    if (m_fd == -1) return false;
    // The end of file moves to size; the position is kept, as ftruncate keeps it.
    int64_t position = Tell();
    // Example: at 100, Truncate(40) moves to 40, sets the end there, then goes back to 100, past
    // the new end. A larger size extends the file the same way.
    if (position < 0 || !Seek(size, eSeekOrigin::Begin)) return false;
    bool ok = ::SetEndOfFile(H(m_fd)) != 0;
    // The end may already be set when the seek back fails; false is returned all the same.
    return Seek(position, eSeekOrigin::Begin) && ok;
}

bool File::Flush()
{
    // Read and Write go straight to the handle, so only the system's buffers are flushed.
    return m_fd != -1 && ::FlushFileBuffers(H(m_fd)) != 0;
}

bool File::GetStat(sFileStat& out) const
{
    BY_HANDLE_FILE_INFORMATION info;
    // Reads the open handle itself, so the result matches Stat for the same file.
    if (m_fd == -1 || !::GetFileInformationByHandle(H(m_fd), &info)) return false;
    uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    FillStat(info.dwFileAttributes, size, info.ftLastWriteTime, info.ftLastAccessTime, out);
    return true;
}

bool File::SetLastWriteTime(const sTimeSpec& time)
{
    if (m_fd == -1) return false;
    FILETIME ft = win32::ToFileTime(time);
    return ::SetFileTime(H(m_fd), nullptr, nullptr, &ft) != 0;
}

} // namespace platform::fs
