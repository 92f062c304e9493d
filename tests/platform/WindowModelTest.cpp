/*
 * Tests the window model with gated and recording back ends and the headless one. Posted presses,
 * edits and closes are handled on the thread that runs RunModal. Questions and folder requests
 * from workers are answered on the window's thread, or on its owner's. The model reports control
 * changes to its back end. The headless back end prints progress and answers from environment
 * variables. A last test checks how ChooseBackend picks a back end from the setting and the
 * display.
 */
#include "platform/text/TextCodec.h"
#include "platform/ui/Backend.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

using namespace platform::ui;

namespace
{
// A back end whose user answers only when the test lets them, and tells on which thread.
class CGatedBackend : public IWindowBackend
{
public:
    // Keeps every change notice the window sends, so tests can count them and read the values.
    void OnControlChanged(CWindow&, const sControl& control) override { changes.push_back(control); }
    // Notes the thread it was called on, passes the question text to the test, then blocks until
    // the test sets the answer. Each promise can be set only once, so one instance serves one
    // question.
    int AnswerMessage(CWindow*, const sMessageRequest& request) override
    {
        answeredOn = std::this_thread::get_id();
        asked.set_value(request.text);
        return answer.get_future().get();
    }

    std::vector<sControl> changes;
    std::promise<std::wstring> asked;
    std::promise<int> answer;
    std::thread::id answeredOn;
};

// Only the id, kind and role are set; every other field keeps sControl's defaults.
sControl Make(int id, eControlKind kind, eControlRole role = eControlRole::None)
{
    sControl c;
    c.id = id;
    c.kind = kind;
    c.role = role;
    return c;
}

// Flushes buffered writes, rewinds to the start, then appends 512-byte chunks until fread returns
// 0. This gives back everything the back end wrote to the temporary file.
std::string ReadAll(std::FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    return text;
}
} // namespace

TEST(WindowModel, WorkerWaitsForTheWindowThreadToAnswer)
{
    auto backend = std::make_shared<CGatedBackend>();
    CWindow window(backend);
    std::thread::id windowThread;
    std::future<int> worker;
    // The future is taken before the window thread starts, so the test can wait for the question
    // without a race on the promise.
    std::future<std::wstring> asked = backend->asked.get_future();
    std::jthread ui(
        [&]
        {
            windowThread = std::this_thread::get_id();
            window.RunModal(
                [&]
                {
                    // The worker starts from the callable given to RunModal, so the loop is
                    // already running when it asks.
                    worker = std::async(std::launch::async,
                                        [&]
                                        {
                                            sMessageRequest request;
                                            request.text = L"install?";
                                            request.type = kBoxYesNo;
                                            return window.AskMessage(request);
                                        });
                });
        });
    // Blocks until the back end has the question, which it gets on the window's thread.
    EXPECT_EQ(asked.get(), L"install?");
    // The question is open: the worker must still be waiting.
    while (!worker.valid())
        std::this_thread::yield();
    // A 50 ms wait that times out shows AskMessage is still blocked until the answer is set.
    EXPECT_EQ(worker.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    backend->answer.set_value(kAnswerYes);
    EXPECT_EQ(worker.get(), kAnswerYes);
    // Closing ends RunModal on the window thread, so the join can return.
    window.PostClose();
    ui.join();
    EXPECT_EQ(backend->answeredOn, windowThread);
}

TEST(WindowModel, CloseFromAnotherThreadEndsTheLoopOnceAndDropsLaterPresses)
{
    // The headless back end writes to a temporary file in non-terminal mode.
    CWindow window(std::make_shared<CHeadlessBackend>(std::tmpfile(), false));
    ASSERT_TRUE(window.AddControl(Make(7, eControlKind::Button)));
    std::vector<int> commands;
    int closes = 0;
    std::thread::id closedOn;
    window.SetCommandHandler([&](int id) { commands.push_back(id); });
    window.SetCloseHandler(
        [&]
        {
            ++closes;
            closedOn = std::this_thread::get_id();
        });
    std::jthread other(
        [&]
        {
            // Posts press, close, press, close; only the first press and the first close may take
            // effect.
            window.PostCommand(7);
            window.PostClose();
            window.PostCommand(7);
            window.PostClose();
        });
    window.RunModal();
    other.join();
    EXPECT_EQ(commands, std::vector<int>{7});
    EXPECT_EQ(closes, 1);
    // The close handler runs on the thread running RunModal, not on the thread that posted the
    // close.
    EXPECT_EQ(closedOn, std::this_thread::get_id());
    EXPECT_TRUE(window.IsClosed());
    // RunModal on a closed window returns at once; a hang here would stall the test.
    window.RunModal(); // a closed window does not open again
}

TEST(WindowModel, QuestionAskedWhileTheWindowClosesDoesNotWaitForIt)
{
    // The close handler waits for a worker that asks a question meanwhile (the updater stopping).
    CWindow window(std::make_shared<CHeadlessBackend>(std::tmpfile(), false));
    // The close handler starts a worker that asks a question and joins it on the window thread.
    // The question must therefore be answered without the loop, or the join would never return.
    std::jthread worker;
    std::atomic<int> answer{0};
    window.SetCloseHandler(
        [&]
        {
            worker = std::jthread(
                [&]
                {
                    sMessageRequest request;
                    request.type = kBoxOk;
                    answer = window.AskMessage(request);
                });
            worker.join();
        });
    window.PostClose();
    window.RunModal();
    // The headless back end answers an Ok box with kAnswerOk.
    EXPECT_EQ(answer.load(), kAnswerOk);
}

TEST(WindowModel, PressesAndChanges)
{
    auto backend = std::make_shared<CGatedBackend>();
    CWindow window(backend);
    ASSERT_TRUE(window.AddControl(Make(1, eControlKind::Button)));
    ASSERT_TRUE(window.AddControl(Make(2, eControlKind::CheckBox)));
    ASSERT_TRUE(window.AddControl(Make(3, eControlKind::ProgressBar)));
    // A second control with id 3 is refused even though its kind differs.
    EXPECT_FALSE(window.AddControl(Make(3, eControlKind::Text)));

    std::vector<std::pair<int, bool>> seen; // id, check state when the handler ran
    // The handler reads control 2's check state when it runs, which shows whether the toggle came
    // first.
    window.SetCommandHandler([&](int id) { seen.emplace_back(id, window.IsChecked(2)); });
    window.SetEnabled(1, false);
    window.PostCommand(1); // disabled: nobody can press it
    window.PostCommand(2); // toggles before the handler hears of it
    window.SetEnabled(1, true);
    window.SetVisible(1, false);
    window.PostCommand(1); // hidden
    window.PostClose();
    window.RunModal();
    // Only the check box press gets through, and it is already checked by then. The disabled and
    // hidden presses of button 1 are dropped.
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{2, true}}));

    backend->changes.clear();
    // 150 clamps to 100, and a second 100 changes nothing, so no notice. -5 clamps to 0, and
    // unknown id 99 is ignored, which leaves two notices.
    window.SetPosition(3, 150);
    window.SetPosition(3, 100); // unchanged after clamping: no notice
    window.SetPosition(3, -5);
    window.SetText(99, L"unknown");
    ASSERT_EQ(backend->changes.size(), 2u);
    EXPECT_EQ(backend->changes[0].position, 100);
    EXPECT_EQ(backend->changes[1].position, 0);
}

TEST(WindowModel, TypedTextReachesTheModelThenItsHandler)
{
    CWindow window(std::make_shared<CGatedBackend>());
    ASSERT_TRUE(window.AddControl(Make(1, eControlKind::Edit)));
    ASSERT_TRUE(window.AddControl(Make(2, eControlKind::Text)));
    std::vector<std::wstring> seen; // the handler's text and the model's text when it ran
    window.SetEditHandler(
        [&](int id, const std::wstring& text)
        {
            // Each entry holds the id, the text the handler got, and the model's text at that
            // moment; the two match, so the model was updated first.
            seen.push_back(std::to_wstring(id) + L":" + text + L"|" + window.GetControl(id)->text);
            // The handler may overwrite the model's text from inside; the last edit ends as
            // "kept".
            if (text.find(L'*') != std::wstring::npos) window.SetText(id, L"kept");
        });
    window.PostTextEdited(1, L"D:\\Games");
    // Text typed into a label is dropped: the handler is not called and the label stays empty.
    window.PostTextEdited(2, L"labels are not typed into");
    window.PostTextEdited(1, L"D:\\G*");
    window.PostClose();
    window.RunModal();
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"1:D:\\Games|D:\\Games", L"1:D:\\G*|D:\\G*"}));
    EXPECT_EQ(window.GetControl(1)->text, L"kept");
    EXPECT_EQ(window.GetControl(2)->text, L"");
}

TEST(HeadlessBackend, PrintsStatusBarsAndMessages)
{
    // The value 6 stands for the yes answer used below.
    testsupport::ScopedEnv answer("VELMORA_HEADLESS_ANSWER", "6");
    // Each pass runs the same steps in line mode, then in terminal mode.
    for (bool terminal : {false, true})
    {
        std::FILE* out = std::tmpfile();
        CWindow window(std::make_shared<CHeadlessBackend>(out, terminal));
        window.AddControl(Make(1, eControlKind::Text, eControlRole::StatusText));
        window.AddControl(Make(2, eControlKind::Text, eControlRole::CurrentFileText));
        window.AddControl(Make(3, eControlKind::ProgressBar, eControlRole::TotalBar));
        window.AddControl(Make(4, eControlKind::ProgressBar, eControlRole::FileBar));
        window.SetText(1, L"Checking");
        window.SetText(2, L"a.pak");
        window.SetPosition(3, 5);
        // Going from 5 to 10 on the total bar crosses a tenth and prints a line; 5 does not. In
        // line mode the file bar at 40 prints nothing.
        window.SetPosition(3, 10);
        window.SetPosition(4, 40);
        sMessageRequest request;
        request.text = L"Done?";
        request.type = kBoxYesNo;
        EXPECT_EQ(window.AskMessage(request), kAnswerYes);
        const std::string text = ReadAll(out);
        std::fclose(out);
        if (!terminal)
        {
            // A line for each tenth of the total bar, none for the file bar.
            EXPECT_EQ(text, "[total   0%] [file   0%] \nChecking\n[total  10%] [file   0%] a.pak\n"
                            "[message] Done? -> 6\n");
            continue;
        }
        // One line redrawn in place; the status line and the message end it first.
        EXPECT_NE(text.find("\nChecking\n"), std::string::npos) << text;
        const size_t last = text.rfind('\r');
        ASSERT_NE(last, std::string::npos);
        // The 31 characters from the last carriage return are the last redrawn line, showing total
        // 10% and file 40% with the current file name.
        EXPECT_EQ(text.compare(last, 31, "\r[total  10%] [file  40%] a.pak"), 0) << text;
        // A space and newline after the last redraw end the in-place line before the message is
        // printed.
        EXPECT_NE(text.find(" \n[message] Done? -> 6\n", last), std::string::npos) << text;
    }
}

TEST(HeadlessBackend, AnswersByBoxType)
{
    {
        // With the variable unset, a yes/no box gets No.
        testsupport::ScopedEnv unset("VELMORA_HEADLESS_ANSWER", static_cast<const char*>(nullptr));
        EXPECT_EQ(CHeadlessBackend::HeadlessAnswer(kBoxYesNo), kAnswerNo);
    }
    testsupport::ScopedEnv yes("VELMORA_HEADLESS_ANSWER", "6");
    EXPECT_EQ(CHeadlessBackend::HeadlessAnswer(kBoxYesNo), kAnswerYes);
    EXPECT_EQ(CHeadlessBackend::HeadlessAnswer(kBoxOk), kAnswerOk);
    // With 6 set, only the yes/no box takes it. Ok gets Ok, and the boxes with a cancel button get
    // Cancel.
    EXPECT_EQ(CHeadlessBackend::HeadlessAnswer(kBoxOkCancel), kAnswerCancel);
    EXPECT_EQ(CHeadlessBackend::HeadlessAnswer(kBoxRetryCancel), kAnswerCancel);
}

TEST(HeadlessBackend, ActsForTheUserWhenTheWorkEnds)
{
    // A successful result and a failing one are each tried.
    for (int result : {kWorkOk, 14003})
    {
        std::FILE* out = std::tmpfile();
        CWindow window(std::make_shared<CHeadlessBackend>(out, false));
        window.AddControl(Make(10, eControlKind::Button, eControlRole::ProceedButton));
        window.AddControl(Make(11, eControlKind::Button, eControlRole::CloseButton));
        std::vector<int> pressed;
        window.SetCommandHandler(
            [&](int id)
            {
                pressed.push_back(id);
                // The handler closes the window; otherwise RunModal would not return.
                window.PostClose();
            });
        std::jthread worker([&] { window.NotifyWorkFinished(result); });
        window.RunModal();
        worker.join();
        // On success the proceed button is pressed; on failure the close button is pressed and the
        // result code is printed.
        EXPECT_EQ(pressed, std::vector<int>{result == kWorkOk ? 10 : 11});
        EXPECT_EQ(ReadAll(out).find("result 14003") != std::string::npos, result != kWorkOk);
        std::fclose(out);
    }
}

namespace
{
class CFolderBackend : public IWindowBackend
{
public:
    void OnControlChanged(CWindow&, const sControl&) override {}
    int AnswerMessage(CWindow*, const sMessageRequest&) override { return kAnswerOk; }
    // Returns the first folder with "/picked" appended, and notes the thread and the owner asked.
    std::wstring PickFolder(CWindow* owner, const sFolderRequest& request) override
    {
        pickedOn = std::this_thread::get_id();
        askedOwner = owner;
        return request.initialFolder + L"/picked";
    }
    std::thread::id pickedOn;
    CWindow* askedOwner = nullptr;
};
} // namespace

TEST(WindowModel, DialogOnAWorkerAsksThroughItsOwnerAndClosesWithIt)
{
    auto backend = std::make_shared<CFolderBackend>();
    CWindow owner(backend);
    CWindow dialog(backend);
    std::jthread worker, closer;
    std::promise<std::wstring> picked;
    std::atomic<bool> dialogEnded{false};
    // The owner's close waits for the worker, as the launcher window waits for its updater.
    owner.SetCloseHandler(
        [&]
        {
            // The close handler joins the worker. That only returns if the owner's close has
            // already ended the dialog's RunModal.
            if (worker.joinable()) worker.join();
        });
    owner.RunModal(
        [&]
        {
            worker = std::jthread(
                [&]
                {
                    // The owner is set on the worker before the dialog runs and cleared after it
                    // ends.
                    dialog.SetOwner(&owner);
                    dialog.RunModal(
                        [&]
                        {
                            sFolderRequest request;
                            request.initialFolder = L"/start";
                            // The dialog asks through its owner, so the owner's thread answers
                            // while the dialog runs on the worker.
                            picked.set_value(owner.AskFolder(request));
                        });
                    dialog.SetOwner(nullptr);
                    dialogEnded = true;
                });
            closer = std::jthread(
                [&]
                {
                    // The closer waits until a folder is picked, then closes the owner from a
                    // third thread.
                    picked.get_future().wait();
                    owner.PostClose();
                });
        });
    // By now owner.RunModal has returned on the test thread, and its close handler has joined the
    // worker.
    closer.join();
    EXPECT_TRUE(dialogEnded) << "the owner's close reached the dialog before the owner waited for it";
    EXPECT_TRUE(dialog.IsClosed());
    EXPECT_EQ(backend->pickedOn, std::this_thread::get_id()) << "the owner's thread answers";
    EXPECT_EQ(backend->askedOwner, &owner);
    EXPECT_EQ(dialog.GetOwner(), nullptr);
}

TEST(HeadlessBackend, AnswersADialogAndAFolderPickerFromTheEnvironment)
{
    const struct
    {
        const char* answer;
        const char* folder;
        bool pressed;
    } cases[] = {{nullptr, nullptr, false}, {"7", "/games", false}, {"6", "/games", true}};
    for (const auto& c : cases)
    {
        testsupport::ScopedEnv answer("VELMORA_HEADLESS_ANSWER", c.answer);
        testsupport::ScopedEnv folder("VELMORA_HEADLESS_FOLDER", c.folder);
        std::FILE* out = std::tmpfile();
        CWindow window(std::make_shared<CHeadlessBackend>(out, false));
        window.AddControl(Make(10, eControlKind::Button, eControlRole::ProceedButton));
        window.AddControl(Make(11, eControlKind::Button, eControlRole::CloseButton));
        std::vector<int> pressed;
        // A proceed button that refuses (the dialog stays open) must not leave the run waiting.
        window.SetCommandHandler([&](int id) { pressed.push_back(id); });
        std::wstring chosen;
        window.RunModal(
            [&]
            {
                // With a default request, AskFolder returns the folder variable as wide text, or
                // empty when it is unset.
                chosen = window.AskFolder(sFolderRequest{});
                // The headless back end presses proceed only for a yes answer. The window still
                // ends closed in every case, even though the handler never closes it.
                window.NotifyAwaitingUser();
            });
        EXPECT_EQ(pressed, c.pressed ? std::vector<int>{10} : std::vector<int>{});
        EXPECT_TRUE(window.IsClosed());
        EXPECT_EQ(chosen, c.folder ? platform::text::Utf8ToWide(c.folder) : L"");
        std::fclose(out);
    }
}

// Without a display the choice is always headless, and "headless" forces it. With a display, an
// empty or other setting gives the drawn back end.
TEST(Backend, ChoiceFollowsTheSettingAndTheDisplay)
{
    EXPECT_EQ(ChooseBackend(nullptr, false), eBackendKind::Headless);
    EXPECT_EQ(ChooseBackend("gtk", false), eBackendKind::Headless);
    EXPECT_EQ(ChooseBackend("headless", true), eBackendKind::Headless);
    EXPECT_EQ(ChooseBackend("gtk", true), eBackendKind::Drawn);
    EXPECT_EQ(ChooseBackend(nullptr, true), eBackendKind::Drawn);
}
