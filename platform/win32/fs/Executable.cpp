#include "platform/fs/Executable.h"

#include "platform/fs/FileSystem.h"

namespace platform::fs
{

// Windows runs any program file it is given: there is no permission to add. A link is refused as
// on Linux, so a caller never takes one for the program it downloaded.
bool MarkExecutable(std::wstring_view path)
{
    return IsRegularFile(path) && !IsSymlink(path);
}

bool IsProgramFile(std::wstring_view path)
{
    File f;
    char magic[2] = {};
    return f.Open(path, eOpenMode::Read) && f.Read(magic, 2) == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

} // namespace platform::fs
