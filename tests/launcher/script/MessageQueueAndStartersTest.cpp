// The message queue's record and its system queue, the process starters and the registry key
// objects.
#include "launcher/process/StartProcess.h"
#include "launcher/script/InterMessageQueue.h"
#include "launcher/script/RegistryProcess.h"
#include "platform/text/TextCodec.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScriptTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wine.h"

#include <boost/interprocess/ipc/message_queue.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

using testsupport::CScriptTestApp;

namespace
{
// Wine reuses process ids and keeps a removed queue: the time makes the name new on every run.
std::string UniqueQueueName(const char* what)
{
    // The process id plus the clock's count since the epoch; the caller's label keeps the queues
    // of different tests apart.
    return std::string("velmora_test_") + what + "_" + std::to_string(::getpid()) + "_" +
           std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
}

std::string RecordBytes(const CInterMessageQueue& q)
{
    // Copies the whole fixed-size record, zero padding included, so comparisons also catch stray
    // bytes after the data.
    return std::string(reinterpret_cast<const char*>(q.GetRecord()), CInterMessageQueue::kRecordSize);
}

std::string ExampleRecord()
{
    // The record the tests expect once type 7, number 1 and text 'ab' are set: these head bytes
    // followed by zeros up to kRecordSize.
    std::string r(CInterMessageQueue::kRecordSize, '\0');
    const char head[] = "\x07\x00\x00\x00\x0B\x00\x00\x00"
                        "\x01\x00\x00\x00\x03\x00\x00\x00\x61\x62\x00";
    // sizeof(head) - 1 leaves out the array's terminating zero. The explicit length matters
    // because the head itself contains zero bytes.
    r.replace(0, sizeof(head) - 1, head, sizeof(head) - 1);
    return r;
}
} // namespace

TEST(InterMessageQueue, ScriptBuildsAndSendsThePackedRecord)
{
    std::string name = UniqueQueueName("send");
    CScriptTestApp app;
    // The chunk's gf comes from the prelude; the script builds the whole message through the queue
    // object.
    app.Run(std::string(testsupport::kGlobalFunctionPrelude) +
            "q = gf:GetNewInterMessageQueue()\n"
            "created = q:CreateMessageQueue('" +
            name +
            "')\n"
            "q:SetMessageType(7)\n"
            "q:SetNumber(1)\n"
            "q:SetText('ab')\n"
            "sent = q:SendPackedMessage()\n");
    EXPECT_EQ(app.Global("created"), "true");
    EXPECT_EQ(app.Global("sent"), "true");

    // Opens the script's queue as an independent receiver. The queue allows 20 messages of 1032
    // bytes, and the one sent fills the full size.
    boost::interprocess::message_queue receiver(boost::interprocess::open_only, name.c_str());
    EXPECT_EQ(receiver.get_max_msg(), 20u);
    EXPECT_EQ(receiver.get_max_msg_size(), 1032u);
    // Prefilled with 0xFF, so any zero byte in the comparison can only come from the received
    // message.
    std::string received(1032, '\xFF');
    size_t size = 0;
    // Starts at a non-zero priority so the check proves the send used priority 0.
    unsigned priority = 9;
    ASSERT_TRUE(receiver.try_receive(received.data(), received.size(), size, priority));
    EXPECT_EQ(size, 1032u);
    EXPECT_EQ(priority, 0u);
    EXPECT_TRUE(received == ExampleRecord()) << "the record bytes differ";
    // Removes the system queue so it does not outlive the test.
    boost::interprocess::message_queue::remove(name.c_str());
}

TEST(InterMessageQueue, MessageIsKeptUntilItCanBeSentAndClearedAfter)
{
    std::string name = UniqueQueueName("keep");
    CInterMessageQueue q;
    q.SetNumber(1);
    q.SetText("ab");
    EXPECT_FALSE(q.SendPackedMessage()) << "no type yet";
    q.SetMessageType(7);
    EXPECT_FALSE(q.SendPackedMessage()) << "no queue";
    EXPECT_TRUE(RecordBytes(q) == ExampleRecord()) << "a refused message is kept";

    ASSERT_TRUE(q.CreateMessageQueue(name.c_str()));
    EXPECT_STREQ(q.GetQueueName(), name.c_str());
    EXPECT_TRUE(RecordBytes(q) == std::string(CInterMessageQueue::kRecordSize, '\0'))
        << "a new queue, a new message";
    q.SetNumber(1);
    q.SetText("ab");
    EXPECT_FALSE(q.SendPackedMessage());
    q.SetMessageType(7);
    // Setting the type after the number and text still produces the expected record.
    EXPECT_TRUE(RecordBytes(q) == ExampleRecord());
    EXPECT_TRUE(q.SendPackedMessage()) << "the data kept from before goes out with the type";
    EXPECT_TRUE(RecordBytes(q) == std::string(CInterMessageQueue::kRecordSize, '\0'))
        << "cleared after sending";

    // The queue holds 20 messages; the 21st is refused and lost.
    for (int i = 1; i < 20; ++i)
    {
        // The message already sent plus these nineteen fill all 20 slots, since nothing receives.
        q.SetMessageType(1);
        q.SetNumber(i);
        EXPECT_TRUE(q.SendPackedMessage()) << i;
    }
    q.SetMessageType(1);
    q.SetNumber(21);
    EXPECT_FALSE(q.SendPackedMessage());
    // A data length of 0 shows that the refused 21st message was dropped, unlike the refusals
    // before a type or a queue existed.
    EXPECT_EQ(q.GetDataLength(), 0);

    // Creating again removes what is left of the old queue.
    if (testsupport::UnderWine())
        GTEST_SKIP() << "Wine keeps a removed message queue: creating it again fails there";
    // A second object creating the same name gets an empty queue, so the 20 pending messages are
    // gone.
    CInterMessageQueue again;
    ASSERT_TRUE(again.CreateMessageQueue(name.c_str()));
    boost::interprocess::message_queue receiver(boost::interprocess::open_only, name.c_str());
    EXPECT_EQ(receiver.get_num_msg(), 0u);
    again.RemoveMessageQueue(name.c_str());
    // After removal, opening by name throws, so the name no longer exists in the system.
    EXPECT_THROW(boost::interprocess::message_queue(boost::interprocess::open_only, name.c_str()),
                 boost::interprocess::interprocess_exception);
}

TEST(InterMessageQueue, ItemsThatDoNotFitAreRefusedAndTheMessageStays)
{
    CInterMessageQueue q;
    q.SetMessageType(3);
    q.SetText(std::string(1019, 'x').c_str()); // 4 + 1020 = 1024 bytes: exactly full
    EXPECT_EQ(q.GetDataLength(), 1024);
    std::string before = RecordBytes(q);
    // With the record full, a number and even an empty text are refused, and the bytes stay
    // exactly as before.
    q.SetNumber(5);
    q.SetText("");
    EXPECT_TRUE(RecordBytes(q) == before);

    CInterMessageQueue nearlyFull;
    // 254 numbers of 4 bytes take 1016 of the 1024 bytes, leaving 8.
    for (int i = 0; i < 254; ++i)
        nearlyFull.SetNumber(i);
    nearlyFull.SetText("abc"); // 4 + 4 bytes into 8 free: fits
    EXPECT_EQ(nearlyFull.GetDataLength(), 1024);
    CInterMessageQueue one;
    // 255 numbers take 1020 bytes and leave 4.
    for (int i = 0; i < 255; ++i)
        one.SetNumber(i);
    before = RecordBytes(one);
    one.SetText("a"); // 4 + 2 bytes into 4 free: refused whole, length item included
    EXPECT_TRUE(RecordBytes(one) == before);

    CInterMessageQueue badName;
    // A name with slashes and a null name both fail, and no queue is held afterwards.
    EXPECT_FALSE(badName.CreateMessageQueue("a/b/c"));
    EXPECT_FALSE(badName.CreateMessageQueue(nullptr));
    EXPECT_FALSE(badName.HasQueue());
}

TEST(Starters, StartOnceWaitAndReadTheExitCode)
{
    CScriptTestApp app; // for the log lines
    const std::wstring child = platform::text::Utf8ToWide(testsupport::TestChild());
    IStartProcess starter;
    // Waiting before any start reports a failure rather than waiting.
    EXPECT_EQ(starter.WaitWithMessages(0), kWaitFailed) << "nothing started";
    ASSERT_EQ(starter.CreateCurrentProcess(child.c_str(), L"--exit 3"), ZP::kResultOk);
    uint32_t id = starter.GetProcessId();
    EXPECT_NE(id, 0u);
    // A second start on the same starter answers 0 and logs the refusal with its function name.
    EXPECT_EQ(starter.CreateCurrentProcess(child.c_str(), L"--exit 0"), 0) << "already started";
    EXPECT_TRUE(app.Logged(L"Function : IStartProcess::CreateCurrentProcess, Line : 103"));
    // Waits for the child to end, so the timed wait after it reports the end at once and the exit
    // code is the child's 3.
    EXPECT_TRUE(starter.WaitForEndWithMessages());
    EXPECT_EQ(starter.WaitWithMessages(100), kWaitProcessEnded);
    EXPECT_EQ(starter.GetExitCode(), 3u);
    starter.CloseProcessHandles();
    EXPECT_EQ(starter.GetProcessId(), id) << "the id stays readable";

    IStartProcess sleeper;
    ASSERT_EQ(sleeper.CreateCurrentProcess(child.c_str(), L"--sleep 1000"), ZP::kResultOk);
    // The timed wait expires before the sleeping child ends, and the exit code reads 259 while the
    // child still runs.
    EXPECT_EQ(sleeper.WaitWithMessages(50), kWaitTimedOut);
    EXPECT_EQ(sleeper.GetExitCode(), 259u) << "still running";

    IShellExecute shell;
    // A missing program is refused as a missing file, and both the shell starter and the shared
    // base log the failure.
    EXPECT_EQ(shell.StartNewProcess(L"/nonexistent/program", L""), ZP::kErrorFileMissing);
    EXPECT_TRUE(app.Logged(L"Function : IShellExecute::CreateCurrentProcess, Line : 148"));
    EXPECT_TRUE(app.Logged(L"Function : IStartProcessBase::StartNewProcess, Line : 52"));
    // A null argument is accepted; after starting, the shell starter no longer holds the process
    // but keeps its id.
    EXPECT_EQ(shell.StartNewProcess(child.c_str(), nullptr), ZP::kResultOk);
    EXPECT_FALSE(shell.IsStarted()) << "let go after the start";
    EXPECT_NE(shell.GetProcessId(), 0u);
}

TEST(RegistryKeyObject, TypedReadsAndMisuse)
{
    // The sandbox gives the test a registry of its own to create and delete keys in.
    testsupport::RegistrySandbox sandbox;
    CScriptTestApp app; // for the log lines
    IRegistryProcess_CurrentUser registry;
    EXPECT_EQ(registry.OpenForRead(L"Software\\Game"), 0) << "no such key yet";
    ASSERT_EQ(registry.CreateKey(L"Software\\Game"), ZP::kResultOk);
    EXPECT_EQ(registry.CanOpen(), 0);
    // While a key is open, creating or opening another answers 0 and logs the refusal.
    EXPECT_EQ(registry.CreateKey(L"Software\\Other"), 0) << "one key at a time";
    EXPECT_TRUE(app.Logged(L"Function : IRegistryProcess::CreateRegistry, Line : 39"));
    EXPECT_EQ(registry.OpenForWrite(L"Software\\Game"), 0);
    EXPECT_TRUE(app.Logged(L"Function : IRegistryProcess::OpenRegistry, Line : 52"));

    ASSERT_EQ(registry.SetTextValue(L"Path", L"/opt/game"), ZP::kResultOk);
    ASSERT_EQ(registry.SetNumberValue(L"Version", 12), ZP::kResultOk);
    // Reads check the stored type. A number read of a text value, or of a missing value, gives
    // 65535, and a text read of a number gives an empty text. Value names match without regard to
    // case.
    EXPECT_EQ(registry.GetNumberValue(L"Path"), 65535u);
    EXPECT_EQ(registry.GetTextValue(L"Version"), L"");
    EXPECT_EQ(registry.GetTextValue(L"PATH"), L"/opt/game");
    EXPECT_EQ(registry.GetNumberValue(L"version"), 12u);
    EXPECT_EQ(registry.GetNumberValue(L"Missing"), 65535u);

    // The size protocol: ask for the size, then a buffer too small, then one that fits.
    uint32_t type = 0;
    uint32_t size = 0;
    // With a null buffer the call reports the type and the byte size: '/opt/game' is 9 characters
    // plus the terminator, so 10 wide characters.
    ASSERT_EQ(registry.QueryValue(L"Path", &type, nullptr, &size), ZP::kResultOk);
    EXPECT_EQ(type, kRegTypeSz);
    EXPECT_EQ(size, 10 * sizeof(wchar_t));
    wchar_t small[4];
    uint32_t room = sizeof(small);
    // A four-character buffer is too small, so the call answers 0 and writes the needed size back
    // into room.
    EXPECT_EQ(registry.QueryValue(L"Path", &type, small, &room), 0);
    EXPECT_EQ(room, size);

    EXPECT_EQ(registry.DeleteValue(L"Version"), ZP::kResultOk);
    // Deleting a value that is already gone answers 0.
    EXPECT_EQ(registry.DeleteValue(L"Version"), 0);
    registry.CloseKey();
    EXPECT_EQ(registry.IsOpen(), 0);
    // Once the key is closed, every value operation answers 0 and logs its failure.
    EXPECT_EQ(registry.QueryValue(L"Path", &type, nullptr, &size), 0);
    EXPECT_EQ(registry.SetNumberValue(L"Path", 1), 0);
    EXPECT_EQ(registry.DeleteValue(L"Path"), 0);
    EXPECT_TRUE(app.Logged(L"Function : IRegistryProcess::QueryValue, Line : 84"));
    EXPECT_TRUE(app.Logged(L"Function : IRegistryProcess::SetValue, Line : 146"));
    EXPECT_TRUE(app.Logged(L"Function : IRegistryProcess::DeleteValue, Line : 157"));

    IRegistryProcess_LocalMachine machine;
    // A key created under the current user is not visible from the local machine root.
    EXPECT_EQ(machine.OpenForRead(L"Software\\Game"), 0) << "the roots are separate";
}
