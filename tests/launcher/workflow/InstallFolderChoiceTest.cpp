// Where the installer goes when the workflow asks the player: a Yes to the question opens the folder
// picker over the launcher window; no answer or no folder falls back to the temporary folder.
#include "launcher/gui/FWLauncherDialog.h"
#include "platform/text/TextCodec.h"
#include "platform/ui/HeadlessBackend.h"
#include "tests/launcher/workflow/WorkflowApp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace
{
class CWindowedApp : public workflowtest::CWorkflowApp
{
public:
    CFWLauncherGUI* GetLauncherGUI() override { return &launcher; }

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out{std::tmpfile(), &std::fclose};
    CFWLauncherDialog launcher{std::make_shared<platform::ui::CHeadlessBackend>(out.get(), false)};
};
} // namespace

TEST(InstallFolderChoice, PickerAnswersAfterAYesElseTheTemporaryFolder)
{
    testsupport::TempDir dir;
    testsupport::ScopedEnv temp("TEMP", dir.NativePath());
    const struct
    {
        int answer;
        const char* picked;
        bool chosen;
        std::wstring folder;
    } cases[] = {
        {kMessageAnswerYes, "/games/velmora", true, L"/games/velmora"},
        {kMessageAnswerYes, nullptr, false, dir.Path()},
        {7, "/games/velmora", false, dir.Path()},
    };
    for (const auto& c : cases)
    {
        testsupport::ScopedEnv picked("VELMORA_HEADLESS_FOLDER", c.picked);
        CWindowedApp app;
        app.box->answer = c.answer;
        std::wstring folder = L"untouched";
        EXPECT_EQ(app.implement.GetSelectedFolder_ForInstall(folder, 1024), c.chosen) << c.answer;
        EXPECT_EQ(folder, c.folder) << c.answer;
        EXPECT_EQ(app.box->shown.size(), 1u);
    }
}
