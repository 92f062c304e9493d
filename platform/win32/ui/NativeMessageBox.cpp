#include "platform/ui/NativeMessageBox.h"

#include "platform/win32/Win32.h"

#include <cstdlib>
#include <string>

namespace platform::ui
{

int NativeMessageBox(std::wstring_view text, std::wstring_view caption, unsigned style)
{
    // A headless run (VELMORA_UI=headless: tests, services) must never wait for a user.
    const char* ui = std::getenv("VELMORA_UI");
    if (ui && std::string(ui) == "headless") return 0;
    std::wstring body(text);
    std::wstring title(caption);
    return ::MessageBoxW(nullptr, body.c_str(), title.c_str(), style);
}

} // namespace platform::ui
