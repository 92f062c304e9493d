#pragma once
// The drawn window back end on Windows: GDI windows owned by one thread of their own, which runs the
// system's message loop. Other threads reach it only through messages posted to that thread.
#include "platform/ui/Window.h"

#include <memory>
#include <string>

namespace platform::ui
{

// Null when no window can be made (no desktop, as under Wine without a display); the reason in
// error.
std::shared_ptr<IWindowBackend> CreateGdiBackend(std::string* error = nullptr);

} // namespace platform::ui
