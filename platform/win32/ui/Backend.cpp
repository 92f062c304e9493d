#include "platform/ui/Backend.h"

#include "platform/ui/Console.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/win32/ui/GdiBackend.h"

#include <cstdio>
#include <cstdlib>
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
    if (ChooseBackend(std::getenv("VELMORA_UI"), HasDisplay()) == eBackendKind::Drawn)
    {
        std::string error;
        if (auto backend = CreateGdiBackend(&error)) return backend;
        std::fprintf(stderr, "velmora: no window (%s); running without one\n", error.c_str());
    }
    return std::make_shared<CHeadlessBackend>(stderr, StderrIsTerminal());
}

} // namespace platform::ui
