// The choice between the drawn and the headless window is the same on every system; only what
// "a display is there" means and which drawn back end answers differ.
#include "platform/ui/Backend.h"

#include <string_view>

namespace platform::ui
{

eBackendKind ChooseBackend(const char* uiSetting, bool hasDisplay)
{
    if (!hasDisplay || !uiSetting) return hasDisplay ? eBackendKind::Drawn : eBackendKind::Headless;
    return std::string_view(uiSetting) == "headless" ? eBackendKind::Headless : eBackendKind::Drawn;
}

} // namespace platform::ui
