#pragma once
// What every window test of this program shares: one X server and one GTK back end for the whole
// process (the toolkit opens its display once), and the shipped resource module.
#include "launcher/gui/CustomResourceManager.h"
#include "launcher/gui/LauncherGUI.h"
#include "platform/resource/ResourceModule.h"
#include "platform/ui/Window.h"
#include "tests/gui/XServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace guitest
{

struct sGui
{
    std::unique_ptr<CXServer> x;
    std::shared_ptr<platform::ui::IWindowBackend> backend;
    std::unique_ptr<platform::resource::CResourceModule> module;
    CCustomResourceManager manager;
    // Why the windows cannot be tested (a program missing, no server); empty when they can.
    std::string missing;
};

// Set up before the first test and torn down after the last; null outside.
extern sGui* g_gui;

// Whether the window tests can run: every program they drive is installed, the server and the back
// end are up and the resource module is read. Each test asserts it first, so a missing program fails
// at once instead of every wait for a window running out.
::testing::AssertionResult Ready();

// A rectangle of the launcher window's position text in the shipped skin (all zero when unknown).
sGUIRect LauncherPosition(const wchar_t* name);
// A skin bitmap of the shipped module by its resource manager entry.
sImage SkinBitmap(int entry);

} // namespace guitest
