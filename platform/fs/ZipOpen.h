#pragma once
// ZIP archives opened with minizip by a wide path. minizip's own open functions take a narrow path,
// which Windows reads in the ANSI code page: a folder named in Hangul on a system whose code page has
// no Hangul could not be opened. On Windows these go through minizip's wide file functions; on Linux
// the path is the UTF-8 native path, as everywhere in this layer.
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <string_view>

namespace platform::fs
{

// Null when the path is empty or the archive cannot be opened.
unzFile OpenZipForReading(std::wstring_view path);
// append is one of minizip's APPEND_STATUS_ values. Null when the file cannot be opened or created.
zipFile OpenZipForWriting(std::wstring_view path, int append);

} // namespace platform::fs
