// Without a desktop (Wine without a display) no GDI window can be made, and a run that asks for a
// window goes on headless instead of failing.
#include "platform/ui/Backend.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/win32/ui/GdiBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(WindowBackendChoice, WithoutADesktopTheRunGoesOnHeadless)
{
    std::string error;
    if (platform::ui::CreateGdiBackend(&error))
        GTEST_SKIP() << "a desktop is there: the fallback shows only without a display";
    EXPECT_NE(error.find("CreateWindowExW"), std::string::npos) << error;

    const char* setting = std::getenv("VELMORA_UI");
    const std::string saved = setting ? setting : "";
    ::_putenv_s("VELMORA_UI", "gdi"); // anything but "headless" asks for a window
    std::shared_ptr<platform::ui::IWindowBackend> backend = platform::ui::CreateWindowBackend();
    ::_putenv_s("VELMORA_UI", saved.c_str());
    EXPECT_NE(dynamic_cast<platform::ui::CHeadlessBackend*>(backend.get()), nullptr);
}
