/*
 * Builds the window tests' shared state once per test process through a gtest global environment.
 * SetUp checks for the needed programs, starts the X server, points DISPLAY at it and opens the
 * GTK back end and resource module; it records any failure in missing rather than failing. Ready
 * reports that record to each test. LauncherPosition and SkinBitmap read the shipped skin through
 * the same module and manager.
 */
#include "tests/gui/GuiEnvironment.h"

#include "launcher/gui/PositionMap.h"
#include "launcher/gui/PositionText.h"
#include "launcher/gui/WindowResourceLoader.h"
#include "platform/linux/ui/gtk/GtkBackend.h"
#include "platform/text/TextCodec.h"
#include "tests/support/ProcessGroup.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace guitest
{

sGui* g_gui = nullptr;

namespace
{
class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Allocated before any check, so Ready can report why setup stopped rather than only that
        // it never ran.
        g_gui = new sGui();
        // The server, the pointer and window search, the screenshots.
        for (const auto& [program, package] :
             {std::pair{"Xvfb", "xvfb"}, std::pair{"xdotool", "xdotool"}, std::pair{"import", "imagemagick"}})
            if (::testing::AssertionResult found = testsupport::ProgramInstalled(program, package); !found)
                g_gui->missing += std::string(found.message()) + "\n";
        // Stops before any server starts, with every absent program already listed.
        if (!g_gui->missing.empty()) return;
        g_gui->x = std::make_unique<CXServer>();
        if (!g_gui->x->Running())
        {
            g_gui->missing = "Xvfb did not start";
            return;
        }
        // Launchers the tests start find the same server.
        setenv("DISPLAY", g_gui->x->Display().c_str(), 1);
        g_gui->backend = platform::ui::CreateGtkBackend();
        g_gui->module = platform::resource::CResourceModule::Open(
            platform::text::Utf8ToWide(testsupport::BinaryDir() + "/FWLDRS.dll"));
        FillDefaultResourceIds(g_gui->manager);
        if (!g_gui->backend) g_gui->missing = "no window back end";
        // When both fail, this message replaces the back end's.
        if (!g_gui->module) g_gui->missing = "no resource module beside the programs";
    }
    void TearDown() override
    {
        // The back end lets go of the display before the server goes.
        g_gui->backend.reset();
        g_gui->x.reset();
        delete g_gui;
        g_gui = nullptr;
    }
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
} // namespace

::testing::AssertionResult Ready()
{
    if (!g_gui) return ::testing::AssertionFailure() << "the window test environment is not set up";
    if (!g_gui->missing.empty()) return ::testing::AssertionFailure() << g_gui->missing;
    return ::testing::AssertionSuccess();
}

sGUIRect LauncherPosition(const wchar_t* name)
{
    // A name that is not registered or not read from the skin also yields the all-zero rectangle.
    if (!g_gui || !g_gui->module) return sGUIRect{};
    IWindowResourceLoader loader;
    CPositionMap map;
    RegisterLauncherWindowNames(map);
    ReadLauncherWindowPositions(loader, g_gui->module.get(), g_gui->manager, map);
    return map.Find(name).value_or(sGUIRect{});
}

sImage SkinBitmap(int entry)
{
    std::vector<char> bytes;
    if (g_gui && g_gui->module)
        g_gui->module->Read(kResourceTypeBitmap, g_gui->manager.GetResourceId(entry), bytes);
    return DecodeImage(bytes);
}

} // namespace guitest
