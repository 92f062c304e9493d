/*
 * Looks up top-level windows by their exact title. One function only reports whether any such
 * window exists. The other raises the first visible window of another process that has the title.
 */
#include "platform/desktop/WindowList.h"

#include "platform/win32/Win32.h"

#include <string>

namespace platform::desktop
{

eWindowSearch FindTopLevelWindow(std::wstring_view title)
{
    // The copy gives FindWindowW the null-terminated string it needs.
    std::wstring wanted(title);
    return ::FindWindowW(nullptr, wanted.c_str()) ? eWindowSearch::Found : eWindowSearch::NotFound;
}

bool RaiseOtherProcessWindow(std::wstring_view title)
{
    struct sSearch
    {
        std::wstring wanted;
        HWND found = nullptr;
    } search{std::wstring(title)};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL
        {
            auto& s = *reinterpret_cast<sSearch*>(data);
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            // Windows of this process and hidden windows are passed over, so the process never
            // raises its own window.
            if (process == ::GetCurrentProcessId() || !::IsWindowVisible(window)) return TRUE;
            // The buffer has one extra place for the terminating null. Its size is then cut to the
            // count actually copied, which is 0 when the copy fails.
            std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
            text.resize(
                static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
            if (s.wanted != text) return TRUE;
            s.found = window;
            // Returning FALSE stops the enumeration at the first match.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) return false;
    // A minimized window is restored first, so that bringing it forward also shows it.
    if (::IsIconic(search.found)) ::ShowWindow(search.found, SW_RESTORE);
    return ::SetForegroundWindow(search.found) != FALSE;
}

} // namespace platform::desktop
