/*
 * Opens zip archives for reading or writing with unzOpen64 and zipOpen64 on the native path; an
 * empty path gives null.
 */
#include "platform/fs/ZipOpen.h"

#include "platform/fs/FileSystem.h"

#include <string>

namespace platform::fs
{

unzFile OpenZipForReading(std::wstring_view path)
{
    if (path.empty()) return nullptr;
    return unzOpen64(NativePath(path).c_str());
}

zipFile OpenZipForWriting(std::wstring_view path, int append)
{
    if (path.empty()) return nullptr;
    return zipOpen64(NativePath(path).c_str(), append);
}

} // namespace platform::fs
