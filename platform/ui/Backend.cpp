// The choice between the drawn and the headless window is the same on every system; only what
// "a display is there" means and which drawn back end answers differ.
#include "platform/ui/Backend.h"

#include "platform/ui/Console.h"
#include "platform/ui/HeadlessBackend.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace platform::ui
{

eBackendKind ChooseBackend(const char* uiSetting, bool hasDisplay)
{
    if (!hasDisplay || !uiSetting) return hasDisplay ? eBackendKind::Drawn : eBackendKind::Headless;
    return std::string_view(uiSetting) == "headless" ? eBackendKind::Headless : eBackendKind::Drawn;
}

std::shared_ptr<IWindowBackend>
CreateChosenBackend(std::shared_ptr<IWindowBackend> (*createDrawn)(std::string* error))
{
    if (ChooseBackend(std::getenv("VELMORA_UI"), HasDisplay()) == eBackendKind::Drawn)
    {
        std::string error;
        if (auto backend = createDrawn(&error)) return backend;
        std::fprintf(stderr, "velmora: no window (%s); running without one\n", error.c_str());
    }
    return std::make_shared<CHeadlessBackend>(stderr, StderrIsTerminal());
}

} // namespace platform::ui
