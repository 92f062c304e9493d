/*
 * Tests the worker thread CThread and CDefaultLauncherUpdater, which runs the launcher's workflow
 * steps. A CBlockingRunnable delegate spins until its stop flag is set, CResultListener catches
 * the completion callback with its value, thread and call count, and WaitFor polls a flag for
 * about five seconds. The updater tests hand the updater a CUpdaterApp connector serving a
 * CStepsImplement, whose four steps record their order and can force a stop after a chosen step.
 * Because ZP::CStopper's stop flag is global, tests that may set it clear it before ending.
 */
#include "launcher/workflow/LauncherImplement.h"
#include "launcher/workflow/LauncherUpdater.h"
#include "tests/support/StubConnector.h"
#include "zpak/common/Stopper.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// Hands the worker's result over to the test, with the thread it arrived on.
class CResultListener : public IThreadProcessCall
{
public:
    // Runs on the worker thread; calls lets a test confirm the callback never ran, which the
    // promise alone cannot show.
    void OnThreadProcessEnd(int result) override
    {
        thread = std::this_thread::get_id();
        calls.fetch_add(1);
        done.set_value(result);
    }
    std::promise<int> done;
    std::thread::id thread;
    std::atomic<int> calls{0};
};

// Runs until it is told to stop (or for ever), then answers `result`.
class CBlockingRunnable : public IRunnable
{
public:
    // Sets started first so a test can wait until the worker is inside Run; a stop set before
    // Start makes Run return result at once.
    int Run() override
    {
        started.store(true);
        while (!stop.load())
            std::this_thread::sleep_for(1ms);
        return result;
    }
    void ForceTerminate() override { stop.store(true); }
    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    int result = ZP::kResultOk;
};

bool WaitFor(const std::atomic<bool>& flag)
{
    // At most 5000 sleeps of 1 ms, so a flag that is never set fails the test after at least five
    // seconds instead of hanging it.
    for (int i = 0; i < 5000 && !flag.load(); ++i)
        std::this_thread::sleep_for(1ms);
    return flag.load();
}
} // namespace

TEST(WorkerThread, ListenerGetsTheResultOnTheWorker)
{
    CBlockingRunnable work;
    work.result = 14054;
    // With stop already set, Run returns 14054 straight away and the listener fires.
    work.stop = true;
    CResultListener listener;
    CThread thread;
    thread.SetDelegate(&work);
    thread.SetCompletionListener(&listener);
    ASSERT_EQ(thread.Start(), ZP::kResultOk);
    auto result = listener.done.get_future();
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(result.get(), 14054);
    // The callback arrives on the worker, not on the test's thread.
    EXPECT_NE(listener.thread, std::this_thread::get_id());

    CThread empty;
    EXPECT_EQ(empty.Run(), 0) << "no delegate, nothing done";
}

TEST(WorkerThread, ForceTerminateStopsBothFlagsWaitsAndSilencesTheListener)
{
    // The global stop is raised first to show that constructing a CThread clears it.
    ZP::CStopper::SetStopRequested(true);
    CThread thread;
    EXPECT_FALSE(ZP::CStopper::IsStopRequested()) << "a new worker starts unstopped";

    CBlockingRunnable work;
    CResultListener listener;
    thread.SetDelegate(&work);
    thread.SetCompletionListener(&listener);
    ASSERT_EQ(thread.Start(), ZP::kResultOk);
    ASSERT_TRUE(WaitFor(work.started));
    EXPECT_EQ(thread.Start(), ZP::kErrorThreadCreate) << "one run at a time";

    thread.ForceTerminate();
    EXPECT_FALSE(thread.IsRunning()) << "ForceTerminate returns only once the worker has ended";
    EXPECT_TRUE(thread.IsStopRequested());
    EXPECT_TRUE(ZP::CStopper::IsStopRequested());
    EXPECT_TRUE(work.stop.load()) << "the delegate was asked to stop";
    EXPECT_EQ(listener.calls.load(), 0) << "a stopped run reports nothing";
    ZP::CStopper::SetStopRequested(false);
}

// A listener that ends everything from the worker itself must not wait for its own thread.
TEST(WorkerThread, ForceTerminateFromTheWorkerDoesNotWaitForItself)
{
    class CClosingListener : public IThreadProcessCall
    {
    public:
        explicit CClosingListener(CThread& t) : thread(t) {}
        void OnThreadProcessEnd(int) override
        {
            // Called on the worker itself, so ForceTerminate must not wait for its own thread;
            // returned being set shows the call came back.
            thread.ForceTerminate();
            returned.store(true);
        }
        CThread& thread;
        std::atomic<bool> returned{false};
    };
    CBlockingRunnable work;
    work.stop = true;
    CThread thread;
    CClosingListener listener(thread);
    thread.SetDelegate(&work);
    thread.SetCompletionListener(&listener);
    ASSERT_EQ(thread.Start(), ZP::kResultOk);
    EXPECT_TRUE(WaitFor(listener.returned));
    thread.Finalize();
    ZP::CStopper::SetStopRequested(false);
}

namespace
{
// The workflow's four steps, recording their order; step i answers answers[i].
class CStepsImplement : public CDefaultLauncherImplement
{
public:
    int Initialize() override { return ZP::kResultOk; }
    void Finalize() override {}
    void SetConnector(CObjectConnector*) override {}

    // Steps 0 to 3 are the self-update, VM install, distribution package and patch steps, the
    // order the updater is expected to call.
    int CheckLauncherUpdateAndRestart() override { return Step(0); }
    int CheckInstallVM() override { return Step(1); }
    int UpdateDistPackages() override { return Step(2); }
    int ProcessPatchSystem() override { return Step(3); }

    int Step(int i)
    {
        calls.push_back(i);
        // The tests run the updater on their own thread: there is no worker to wait for.
        if (stopAfter == i && updater) updater->ForceTerminate();
        return answers[i];
    }

    // Every step answers 1 by default, and the all-1 case ends with kResultOk, so 1 lets the run
    // go on.
    int answers[4] = {1, 1, 1, 1};
    int stopAfter = -1;
    CDefaultLauncherUpdater* updater = nullptr;
    std::vector<int> calls;
};

class CUpdaterApp : public testsupport::CStubConnector
{
public:
    CLauncherImplement* GetImplement() override { return implement; }
    CLauncherImplement* implement = nullptr;
};
} // namespace

TEST(LauncherUpdater, RunsTheStepsInOrderAndStopsAtTheFirstFailureOrStop)
{
    struct
    {
        int failing;   // step answering 14054 (-1: none)
        int stopAfter; // step after which a stop is asked (-1: none)
        int result;
        std::vector<int> calls;
    } cases[] = {
        {-1, -1, ZP::kResultOk, {0, 1, 2, 3}},
        {0, -1, 14054, {0}},
        {1, -1, 14054, {0, 1}},
        {2, -1, 14054, {0, 1, 2}},
        {3, -1, 14054, {0, 1, 2, 3}},
        {-1, 0, ZP::kResultOk, {0}},
        {-1, 1, ZP::kResultOk, {0, 1}},
        // The patch run looks at the stop byte itself.
        {-1, 2, ZP::kResultOk, {0, 1, 2, 3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "failing " << c.failing << ", stop after " << c.stopAfter);
        CStepsImplement implement;
        // A failing step's 14054 is returned at once and no later step runs. A stop after step 0
        // or 1 ends the run with kResultOk, but a stop after step 2 still lets step 3 run.
        if (c.failing >= 0) implement.answers[c.failing] = 14054;
        CDefaultLauncherUpdater updater;
        implement.stopAfter = c.stopAfter;
        implement.updater = &updater;
        CUpdaterApp app;
        app.implement = &implement;
        updater.SetConnector(&app);
        EXPECT_EQ(updater.Run(), c.result);
        EXPECT_EQ(implement.calls, c.calls);
    }
    ZP::CStopper::SetStopRequested(false);
}

TEST(LauncherUpdater, WithoutAnImplementationOrAfterAStopNothingRuns)
{
    CUpdaterApp app;
    CDefaultLauncherUpdater updater;
    updater.SetConnector(&app);
    // A connector with no implementation gives kErrorInvalidPointer before any step.
    EXPECT_EQ(updater.Run(), ZP::kErrorInvalidPointer);

    CStepsImplement implement;
    app.implement = &implement;
    // A stop raised before Run makes it return kResultOk without calling any step.
    updater.ForceTerminate();
    EXPECT_EQ(updater.Run(), ZP::kResultOk);
    EXPECT_TRUE(implement.calls.empty());
    ZP::CStopper::SetStopRequested(false);
}
