#pragma once
// Where a path starts, by the rules of the system the program runs on.
#include <cstddef>
#include <string_view>

namespace platform::fs
{

// Length of the part of path that says where it starts: "/" on Linux; on Windows "C:\\", a leading
// separator (the current drive's root) or "\\\\server\\share\\". 0 for a relative path (on Windows
// also "C:x", which is relative to that drive's current folder).
size_t RootLength(std::wstring_view path);

} // namespace platform::fs
