#include "platform/ui/Backend.h"

#include "platform/ui/Console.h"
#include "platform/ui/HeadlessBackend.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace platform::ui
{

eBackendKind ChooseBackend(const char* uiSetting, bool hasDisplay)
{
    if (!hasDisplay || !uiSetting) return hasDisplay ? eBackendKind::Gtk : eBackendKind::Headless;
    return std::string_view(uiSetting) == "headless" ? eBackendKind::Headless : eBackendKind::Gtk;
}

// A Windows session always has a desktop.
bool HasDisplay()
{
    return true;
}

void PrepareWindowBackend() {}

// The drawn window on Windows (GDI) does not exist yet: every run is headless until it does.
std::shared_ptr<IWindowBackend> CreateWindowBackend()
{
    if (ChooseBackend(std::getenv("VELMORA_UI"), HasDisplay()) == eBackendKind::Gtk)
        std::fputs("velmora: no window back end on Windows yet; running without one\n", stderr);
    return std::make_shared<CHeadlessBackend>(stderr, StderrIsTerminal());
}

} // namespace platform::ui
