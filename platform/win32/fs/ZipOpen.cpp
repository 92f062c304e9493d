#include "platform/fs/ZipOpen.h"

#include "platform/win32/Win32.h"

#include <minizip/iowin32.h>
#include <string>

namespace platform::fs
{
namespace
{
zlib_filefunc64_def WideFileFunctions()
{
    zlib_filefunc64_def functions;
    fill_win32_filefunc64W(&functions);
    return functions;
}
} // namespace

// The wide file functions take the path as a WCHAR string behind minizip's void pointer.
unzFile OpenZipForReading(std::wstring_view path)
{
    if (path.empty()) return nullptr;
    std::wstring wide = win32::WidePath(path);
    zlib_filefunc64_def functions = WideFileFunctions();
    return unzOpen2_64(wide.c_str(), &functions);
}

zipFile OpenZipForWriting(std::wstring_view path, int append)
{
    if (path.empty()) return nullptr;
    std::wstring wide = win32::WidePath(path);
    zlib_filefunc64_def functions = WideFileFunctions();
    return zipOpen2_64(wide.c_str(), append, nullptr, &functions);
}

} // namespace platform::fs
