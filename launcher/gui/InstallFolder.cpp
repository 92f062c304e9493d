#include "launcher/gui/InstallFolder.h"

#include "launcher/app/AppLimits.h"
#include "platform/fs/PathRoot.h"
#include "zpak/common/CommonFunction.h"

#include <cwchar>

namespace
{
// Status texts are formatted into buffers of this many characters: a message and its terminator.
constexpr size_t kSpaceTextChars = app_limits::kMessageChars + 1;
constexpr float kBytesPerGB = 1073741824.0f;

bool IsSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

// Whether one of the separated parts of folder is exactly part. A plain text search would take
// "vel" as present in "/home/velvet/Games".
bool HasComponent(const std::wstring& folder, const std::wstring& part)
{
    size_t start = 0;
    while (start <= folder.size())
    {
        size_t end = start;
        while (end < folder.size() && !IsSeparator(folder[end]))
            ++end;
        if (folder.compare(start, end - start, part) == 0) return true;
        start = end + 1;
    }
    return false;
}

float GB(uint64_t bytes)
{
    return static_cast<float>(bytes) / kBytesPerGB;
}

std::wstring Format(const wchar_t* format, float a, float b = 0.0f)
{
    wchar_t buffer[kSpaceTextChars];
    const int n =
        std::swprintf(buffer, kSpaceTextChars, format, static_cast<double>(a), static_cast<double>(b));
    return n < 0 ? std::wstring() : std::wstring(buffer, static_cast<size_t>(n));
}
} // namespace

std::wstring AppendFolderSuffix(const std::wstring& folder, const std::wstring& suffix)
{
    const wchar_t separator =
        folder.find(L'/') != std::wstring::npos && folder.find(L'\\') == std::wstring::npos ? L'/' : L'\\';
    std::wstring out = folder;
    size_t start = 0;
    while (start <= suffix.size())
    {
        size_t end = suffix.find(L'\\', start);
        if (end == std::wstring::npos) end = suffix.size();
        const std::wstring part = suffix.substr(start, end - start);
        start = end + 1;
        if (part.empty() || HasComponent(out, part)) continue;
        if (out.empty() || !IsSeparator(out.back())) out.push_back(separator);
        out += part;
    }
    return out;
}

bool HasForbiddenFolderCharacter(const std::wstring& text)
{
    return text.find_first_of(L"%?<>*\"|") != std::wstring::npos;
}

unsigned RefuseInstallFolder(const std::wstring& folder)
{
    std::wstring drive, directory;
    ZP::SplitPath(folder, &drive, &directory, nullptr, nullptr);
    if (drive.empty() && directory.empty()) return kEntryFolderInvalid;
    if (directory.find(L':') != std::wstring::npos) return kEntryFolderBadCharacter;
    if (folder == L"C:\\" || folder == L"c:\\" || folder == L"C:" || folder == L"c:")
        return kEntryFolderDriveRoot;
    if (folder.find_first_not_of(L"/\\") == std::wstring::npos) return kEntryFolderDriveRoot;

    // Only a full path from a root of this system: a drive letter is one on Windows and a mistake
    // on Linux.
    const size_t root = platform::fs::RootLength(folder);
    if (root == 0) return kEntryFolderInvalid;
    if (folder.find_first_not_of(L"/\\", root) == std::wstring::npos) return kEntryFolderDriveRoot;
    size_t start = root;
    while (start < folder.size())
    {
        size_t end = start;
        while (end < folder.size() && !IsSeparator(folder[end]))
            ++end;
        const std::wstring_view part(folder.data() + start, end - start);
        if (part == L"." || part == L"..") return kEntryFolderInvalid;
        start = end + 1;
    }
    return 0;
}

std::wstring FreeSpaceText(uint64_t freeBytes)
{
    return Format(L"-남은 디스크 공간:%.2fGB", GB(freeBytes));
}

std::wstring RequiredSpaceText(uint64_t requiredBytes)
{
    return Format(L"-필요한 디스크 공간:%.2fGB", GB(requiredBytes));
}

std::wstring FolderPickerStatusText(uint64_t freeBytes, uint64_t requiredBytes)
{
    return Format(L"폴더를 선택하세요.\n남은 공간 : %.2f GB\n최소 %.2f GB 의 여유 공간이 필요합니다.",
                  GB(freeBytes), GB(requiredBytes));
}

uint64_t FreeBytesForFolder(const std::wstring& folder)
{
    uint64_t bytes = 0;
    if (folder.empty() || !ZP::GetFreeSpace(folder, bytes)) return 0;
    return bytes;
}
