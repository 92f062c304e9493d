#include "platform/ui/Backend.h"

#include "platform/win32/ui/GdiBackend.h"

#include <string>

namespace platform::ui
{

// A Windows session always has a desktop; whether a window can really be made is found out by
// making one (Wine without a display cannot).
bool HasDisplay()
{
    return true;
}

// GDI starts in a few milliseconds: nothing to gain from preparing it early.
void PrepareWindowBackend() {}

std::shared_ptr<IWindowBackend> CreateWindowBackend()
{
    return CreateChosenBackend(CreateGdiBackend);
}

} // namespace platform::ui
