#include "platform/desktop/WindowList.h"

#include "platform/win32/Win32.h"

#include <string>

namespace platform::desktop
{

eWindowSearch FindTopLevelWindow(std::wstring_view title)
{
    std::wstring wanted(title);
    return ::FindWindowW(nullptr, wanted.c_str()) ? eWindowSearch::Found : eWindowSearch::NotFound;
}

} // namespace platform::desktop
