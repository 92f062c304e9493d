#pragma once
// Where a path starts, by the rules of the system the program runs on, and where its name ends.
#include <cstddef>
#include <string_view>

namespace platform::fs
{

// Length of the part of path that says where it starts: "/" on Linux; on Windows "C:\\", a leading
// separator (the current drive's root) or "\\\\server\\share\\". 0 for a relative path (on Windows
// also "C:x", which is relative to that drive's current folder).
size_t RootLength(std::wstring_view path);

// The extension of path's last part, with its dot ("" when it has none). Both separators count, as
// a name from a Windows script may carry either.
inline std::wstring_view ExtensionOf(std::wstring_view path)
{
    size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring_view::npos || path.find_first_of(L"/\\", dot) != std::wstring_view::npos)
        return {};
    return path.substr(dot);
}

} // namespace platform::fs
