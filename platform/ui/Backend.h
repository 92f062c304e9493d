#pragma once
// Which window back end a run uses: VELMORA_UI=headless|gtk; without a display always headless, and
// headless too when the display cannot be opened.
#include "platform/ui/Window.h"

#include <memory>
#include <string>

namespace platform::ui
{

enum class eBackendKind
{
    Headless,
    // A window the launcher draws itself: GTK + Cairo on Linux, GDI on Windows.
    Drawn,
};

// The choice for a VELMORA_UI value (null when unset) and whether a display is there.
eBackendKind ChooseBackend(const char* uiSetting, bool hasDisplay);
// DISPLAY or WAYLAND_DISPLAY is set.
bool HasDisplay();

// Starts making the back end on another thread, so that opening the display and loading the
// toolkit overlap the program's other start-up work; the next CreateWindowBackend takes it.
void PrepareWindowBackend();
// The back end for this run, printing on standard error (the prepared one when there is one).
std::shared_ptr<IWindowBackend> CreateWindowBackend();

// What CreateWindowBackend builds on every system: the drawn back end `createDrawn` makes when the
// setting and the display ask for one, else, or when it cannot be made (said on standard error),
// the headless one.
std::shared_ptr<IWindowBackend>
    CreateChosenBackend(std::shared_ptr<IWindowBackend> (*createDrawn)(std::string* error));

} // namespace platform::ui
