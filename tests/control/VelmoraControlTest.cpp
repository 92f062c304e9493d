/*
 * Tests CVelmoraControl against CFakeControlServices, which records every program start, message
 * box, window search and fact read, and offers switches for the launcher being present, the shell
 * result, whether facts can be read, and a clock. The run methods join their elements into one
 * parameter string and start the launcher; start failures show boxes, limited per time window on
 * the fake clock. GetSystemInfo reads facts once and keeps them until UPDATEALL, and a failed read
 * is tried again on the next call. The memory and disk formatters are tested on their own at the
 * end.
 */
#include "control/VelmoraControl.h"
#include "platform/text/TextCodec.h"
#include "tests/control/FakeControlServices.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace
{
// The launcher's file as the system names it.
const std::wstring kLauncher = L"VelmoraLauncher" + platform::text::Utf8ToWide(testsupport::ExeSuffix());
} // namespace

using control::CVelmoraControl;
using testsupport::CFakeControlServices;

namespace
{

// displayMemory is empty, so its field stays empty. The first sound entry is empty and is skipped:
// the expected text shows "HDA Intel PCH". The 0-of-0 disk is dropped from the disk text.
platform::sysinfo::sMachineFacts SampleFacts()
{
    platform::sysinfo::sMachineFacts facts;
    facts.processor = L"Test CPU (4 CPUs)";
    facts.operatingSystem = L"Debian (Linux 6.1)";
    facts.memory = L"8192MB RAM";
    facts.graphicsApi = L"Vulkan 1.3.250";
    facts.hasDisplayDevice = true;
    facts.displayDescription = L"Intel [8086:3e9b] (i915)";
    facts.displayMemory = L"";
    facts.displayMode = L"1920 x 1080";
    facts.soundDevices = {L"", L"HDA Intel PCH", L"USB Audio"};
    facts.disks = {
        {L"/", 120ull << 30, 238ull << 30}, {L"/media/card", 0, 0}, {L"/data", 500ull << 20, 900ull << 20}};
    return facts;
}

} // namespace

TEST(VelmoraControl, RunJoinsEveryElementWithATrailingSpaceAndStartsTheLauncherBesideTheControl)
{
    // Each element is followed by one space, the last one too; an empty list gives an empty
    // string; elements with spaces or '|' pass unquoted.
    struct sCase
    {
        std::vector<std::wstring> elements;
        std::wstring parameters;
    } cases[] = {
        {{L"a", L"b"}, L"a b "},
        {{}, L""},
        {{L"GameId=g|InstallUrl=http://h/x|"}, L"GameId=g|InstallUrl=http://h/x| "},
        {{L"two words"}, L"two words "},
    };
    for (const sCase& c : cases)
    {
        // The three run methods are one.
        for (int method = 0; method < 3; ++method)
        {
            CFakeControlServices services;
            CVelmoraControl velmoraLx(services);
            // The same cases go through Run, RunExt and Runs_Variable in turn, and each must give
            // the same start.
            control::sControlAnswer answer = method == 0   ? velmoraLx.Run(c.elements)
                                             : method == 1 ? velmoraLx.RunExt(c.elements)
                                                           : velmoraLx.Runs_Variable(c.elements);
            // A run gives no text, and on success it shows no message.
            EXPECT_FALSE(answer.hasText);
            EXPECT_TRUE(answer.shownMessage.empty());
            ASSERT_EQ(services.starts.size(), 1u);
            // The launcher's expected path is kLauncher under /opt/velmora/.
            EXPECT_EQ(services.starts[0].path, L"/opt/velmora/" + kLauncher);
            EXPECT_EQ(services.starts[0].parameters, c.parameters);
            EXPECT_TRUE(services.boxes.empty());
        }
    }
}

TEST(VelmoraControl, RunShowsTheMissingFileAndStartFailureTexts)
{
    CFakeControlServices missing;
    missing.launcherPresent = false;
    CVelmoraControl first(missing);
    control::sControlAnswer answer = first.Run({L"x"});
    // The missing-file text (E:80003) ends with the path that was searched. The box shows it with
    // the title "VELMORA Launcher" before '|', and nothing is started.
    const std::wstring e80003 = L"# 벨모라 런처 파일이 존재 하지 않습니다 ! (E:80003) (/opt/velmora/" +
                                kLauncher + L" search failed)";
    EXPECT_EQ(answer.shownMessage, e80003);
    EXPECT_TRUE(missing.starts.empty());
    ASSERT_EQ(missing.boxes.size(), 1u);
    EXPECT_EQ(missing.boxes[0], L"VELMORA Launcher|" + e80003);

    CFakeControlServices failing;
    failing.shellResult = 2;
    CVelmoraControl second(failing);
    answer = second.Run({L"x"});
    // The shell's result, 2, appears in brackets after E:80004. The start was tried once and one
    // box was shown.
    EXPECT_EQ(answer.shownMessage,
              L"# 벨모라 런처 실행 실패를 하였습니다 !\n다시 게임 스타트 버튼을 클릭해주세요. (E:80004 [2])");
    EXPECT_EQ(failing.starts.size(), 1u);
    EXPECT_EQ(failing.boxes.size(), 1u);
}

// A failed start asks the player to click again, so it does not hold the hand-off back; but calls
// in a loop show no more boxes than the bound lets through.
TEST(VelmoraControl, AFailedStartMayBeRetriedAndItsBoxesAreBounded)
{
    for (bool present : {false, true})
    {
        SCOPED_TRACE(present ? "start fails" : "launcher missing");
        CFakeControlServices services;
        services.launcherPresent = present;
        services.shellResult = 2;
        CVelmoraControl velmoraLx(services);
        for (size_t i = 0; i < 10; ++i)
        {
            control::sControlAnswer answer = velmoraLx.Run({L"GameId=g|"});
            // The first kMaxStartsPerWindow calls show a message and carry no refusal; every later
            // call in the window shows none and is refused.
            EXPECT_EQ(answer.shownMessage.empty(), i >= control::kMaxStartsPerWindow) << i;
            EXPECT_EQ(answer.refusal.empty(), i < control::kMaxStartsPerWindow) << i;
        }
        EXPECT_EQ(services.boxes.size(), control::kMaxStartsPerWindow);
        // Starts are only tried when the launcher file exists; the missing case counts none.
        EXPECT_EQ(services.starts.size(), present ? control::kMaxStartsPerWindow : 0u);
        // Moving the fake clock on by kStartWindow opens a new window, and the next run is let
        // through.
        services.now += control::kStartWindow;
        EXPECT_TRUE(velmoraLx.Run({L"GameId=g|"}).refusal.empty());
    }
}

TEST(VelmoraControl, GetInfoIsEmptyAndProcessCheckLooksForAnExactTitle)
{
    CFakeControlServices services;
    services.windowTitles = {L"VELMORA"};
    CVelmoraControl velmoraLx(services);
    for (const wchar_t* name : {L"", L"version", L"PC"})
    {
        // Any name, empty included, answers with text, and the text is empty.
        control::sControlAnswer info = velmoraLx.GetInfo(name);
        EXPECT_TRUE(info.hasText);
        EXPECT_EQ(info.text, L"");
    }
    // An empty title answers "0" without searching any window.
    EXPECT_EQ(velmoraLx.ProcessCheck(L"").text, L"0");
    EXPECT_EQ(services.windowSearches, 0);
    EXPECT_EQ(velmoraLx.ProcessCheck(L"VELMORA").text, L"1");
    // Case and a trailing space both make the match fail.
    EXPECT_EQ(velmoraLx.ProcessCheck(L"velmora").text, L"0");
    EXPECT_EQ(velmoraLx.ProcessCheck(L"VELMORA ").text, L"0");
}

TEST(VelmoraControl, SystemInfoIsCollectedOnceAndAgainOnUpdateAll)
{
    CFakeControlServices services;
    services.facts = SampleFacts();
    CVelmoraControl velmoraLx(services);

    EXPECT_EQ(velmoraLx.GetSystemInfo(L"CPU").text, L"Test CPU (4 CPUs)");
    EXPECT_EQ(services.factReads, 1);
    const std::wstring pc =
        L"Test CPU (4 CPUs)^Debian (Linux 6.1)^8 GB^Vulkan 1.3.250^Intel [8086:3e9b] (i915)^^"
        L"1920 x 1080^/ (120GB/238GB)/data (500MB/900MB)^HDA Intel PCH";
    // The 8192 MB memory becomes "8 GB", the empty video memory leaves an empty field, and the
    // 0-of-0 disk and the empty sound entry are left out.
    EXPECT_EQ(velmoraLx.GetSystemInfo(L"PC").text, pc);
    EXPECT_EQ(velmoraLx.GetSystemInfo(L"cpu").text, L"");
    EXPECT_TRUE(velmoraLx.GetSystemInfo(L"cpu").hasText);
    EXPECT_EQ(velmoraLx.GetSystemInfo(L"HDD").text, L"/ (120GB/238GB)/data (500MB/900MB)");
    // Four queries, one read.
    EXPECT_EQ(services.factReads, 1);

    services.facts.disks.clear();
    services.facts.soundDevices.clear();
    services.facts.memory = L"512MB RAM";
    // UPDATEALL reads the facts again and answers with the whole PC text: the memory is replaced,
    // the disks become empty, and the sound field keeps "HDA Intel PCH".
    std::wstring updated = velmoraLx.GetSystemInfo(L"UPDATEALL").text;
    EXPECT_EQ(services.factReads, 2);
    // HDD is rebuilt from nothing; a missing sound card leaves the text as it was.
    EXPECT_EQ(updated, L"Test CPU (4 CPUs)^Debian (Linux 6.1)^512MB RAM^Vulkan 1.3.250^Intel [8086:3e9b] "
                       L"(i915)^^1920 x 1080^^HDA Intel PCH");
}

// A failed read answers without text and shows one box whose text starts "Error|". The next query
// reads again, so factReads counts both the failed read and the good one.
TEST(VelmoraControl, AFailedCollectionShowsABoxGivesNoTextAndIsTriedAgain)
{
    CFakeControlServices services;
    services.factsReadable = false;
    CVelmoraControl velmoraLx(services);
    control::sControlAnswer answer = velmoraLx.GetSystemInfo(L"PC");
    EXPECT_FALSE(answer.hasText);
    EXPECT_FALSE(answer.shownMessage.empty());
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].rfind(L"Error|", 0), 0u);

    services.factsReadable = true;
    services.facts = SampleFacts();
    EXPECT_EQ(velmoraLx.GetSystemInfo(L"RAM").text, L"8 GB");
    EXPECT_EQ(services.factReads, 2);

    // A later failure keeps what was collected.
    services.factsReadable = false;
    EXPECT_FALSE(velmoraLx.GetSystemInfo(L"UPDATEALL").hasText);
    EXPECT_EQ(velmoraLx.GetSystemInfo(L"RAM").text, L"8 GB");
}

TEST(SystemInfoFormat, MemoryAndDiskTexts)
{
    struct
    {
        const wchar_t* memory;
        const wchar_t* expected;
    } memory[] = {
        {L"8192MB RAM", L"8 GB"}, {L"512MB RAM", L"512MB RAM"},
        {L"1023MB", L"1023MB"},   {L"16384 MB RAM", L"16 GB"},
        {L"RAM", L"RAM"},         {L"", L""},
    };
    for (const auto& c : memory)
        EXPECT_EQ(control::FormatMemoryText(c.memory), c.expected) << c.memory;

    using platform::sysinfo::sDiskFacts;
    // Each disk is "mount (free/total)", with no separator between disks. Bytes of at least 1 GiB
    // are shown in GB, smaller amounts in MB.
    EXPECT_EQ(
        control::FormatDisks({{L"C:", 120ull << 30, 238ull << 30}, {L"D:", 500ull << 20, 900ull << 20}}),
        L"C: (120GB/238GB)D: (500MB/900MB)");
    // One byte under 1 GiB is 1023.99 MB, shown as "1023MB". The disk with a total of 0 is
    // dropped.
    EXPECT_EQ(control::FormatDisks({{L"/", (1ull << 30) - 1, 1ull << 30}, {L"/empty", 0, 0}}),
              L"/ (1023MB/1GB)");
}
