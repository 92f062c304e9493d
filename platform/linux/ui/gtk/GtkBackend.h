#pragma once
// The drawn back end: each window of the model is an undecorated GTK window sized to its background
// bitmap, with the skin's controls painted on one drawing surface and real widgets only where the
// user types, scrolls or browses (edits, the terms box, the notice page). All GTK work happens on
// the back end's own GTK thread; the model's threads hand it copies of the window state, and a
// thread asking a question waits until the user has answered.
#include "platform/ui/Window.h"

#include <memory>
#include <string>

namespace platform::ui
{

// Null when no display can be opened (the reason in error).
std::shared_ptr<IWindowBackend> CreateGtkBackend(std::string* error = nullptr);

} // namespace platform::ui
