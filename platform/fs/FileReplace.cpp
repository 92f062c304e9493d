#include "platform/fs/FileReplace.h"

namespace platform::fs
{

// One name on every system, so a part file left by a crash is found by whichever build runs next.
std::wstring ReplacePartPath(std::wstring_view target)
{
    return std::wstring(target) + L".part";
}

} // namespace platform::fs
