#pragma once
// The desktop's top-level windows as its window manager lists them (the X11 client list), and
// bringing one of another program to the front. The X library is loaded when first needed, so
// programs that never ask run without it.
#include <string_view>

namespace platform::desktop
{

enum class eWindowSearch
{
    Found,
    NotFound,
    // No display, no X library, or no window manager that publishes its client list.
    NoList,
};

// Looks for a top-level window whose title is exactly title.
eWindowSearch FindTopLevelWindow(std::wstring_view title);

// Brings the shown top-level window of another process whose title is exactly title to the front
// and gives it the keyboard (without a window manager: raises it and moves the input focus there).
// False when there is no such window or no display.
bool RaiseOtherProcessWindow(std::wstring_view title);

} // namespace platform::desktop
