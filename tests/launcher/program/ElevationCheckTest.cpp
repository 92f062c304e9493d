// The start-up's elevation check over the system's answers: where a prompt exists and the launcher
// runs without an administrator's rights it starts itself again through the prompt and must end;
// everywhere else it goes on.
#include "launcher/program/ElevationCheck.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>

#include <optional>

namespace proc = platform::process;

namespace
{

// The version fields and elevation facts one fake system reports to CheckElevation.
struct sSystem
{
    bool ntFamily;
    uint32_t major;
    uint8_t productType;
    std::optional<proc::sElevationFacts> facts; // none: the system has no prompt
};

// One table row: the name shown on failure, the fake system, and the result CheckElevation must
// return for it.
struct sCase
{
    const char* name;
    sSystem system;
    int result;
};

constexpr uint8_t kWorkstation = 1;
constexpr uint8_t kServer = 3;
// Each pair is an elevation type and whether the user is an administrator; the table expects a
// restart only for a non-administrator whose type is not full.
constexpr proc::sElevationFacts kLimitedUser{proc::kElevationLimited, false};
constexpr proc::sElevationFacts kDefaultUser{proc::kElevationDefault, false};
constexpr proc::sElevationFacts kUnreadUser{proc::kElevationUnknown, false};
constexpr proc::sElevationFacts kFullToken{proc::kElevationFull, false};
constexpr proc::sElevationFacts kLimitedAdmin{proc::kElevationLimited, true};
constexpr proc::sElevationFacts kDefaultAdmin{proc::kElevationDefault, true};

// The three restart rows are NT family, major 6 or above, workstation, with facts present, no
// administrator and a non-full token; each other row breaks one of these and must go on.
const sCase kCases[] = {
    {"limited token, not an administrator", {true, 6, kWorkstation, kLimitedUser}, ZP::kRestartNeeded},
    {"default token, not an administrator", {true, 10, kWorkstation, kDefaultUser}, ZP::kRestartNeeded},
    {"token unreadable, not an administrator", {true, 10, kWorkstation, kUnreadUser}, ZP::kRestartNeeded},
    {"full token", {true, 10, kWorkstation, kFullToken}, ZP::kResultOk},
    {"limited token of an administrator", {true, 6, kWorkstation, kLimitedAdmin}, ZP::kResultOk},
    {"default token of an administrator", {true, 10, kWorkstation, kDefaultAdmin}, ZP::kResultOk},
    {"version 5 has no prompt", {true, 5, kWorkstation, kLimitedUser}, ZP::kResultOk},
    {"server product", {true, 10, kServer, kLimitedUser}, ZP::kResultOk},
    {"not the NT family", {false, 6, kWorkstation, kLimitedUser}, ZP::kResultOk},
    {"no elevation on this system", {true, 10, kWorkstation, std::nullopt}, ZP::kResultOk},
};

} // namespace

TEST(ElevationCheck, RestartsThroughThePromptOnlyWithoutAnAdministratorsRights)
{
    for (const sCase& c : kCases)
    {
        // Tags every failure inside the loop with the row's name, since all rows share one test.
        SCOPED_TRACE(c.name);
        // Collects each call to the starter, so a restart must show exactly one call and going on
        // must show none.
        std::vector<std::pair<std::wstring, std::wstring>> started;
        bool factsAsked = false;
        // The probe takes its three callbacks in the order version reader, facts reader, starter;
        // all of them capture the current row by reference.
        sElevationProbe probe{[&](platform::sysinfo::sSystemVersion& v)
                              {
                                  v.ntFamily = c.system.ntFamily;
                                  v.major = c.system.major;
                                  v.productType = c.system.productType;
                                  // Here the version read always succeeds; a failing read has its
                                  // own test below.
                                  return true;
                              },
                              [&](proc::sElevationFacts& f)
                              {
                                  factsAsked = true;
                                  // With no facts the output is left untouched and false is
                                  // returned, so the check is told there is no prompt. The last
                                  // row still asks for facts on an NT 10 workstation, which is why
                                  // the expectation below holds for it.
                                  if (c.system.facts) f = *c.system.facts;
                                  return c.system.facts.has_value();
                              },
                              [&](const std::wstring& path, const std::wstring& parameters)
                              { started.emplace_back(path, parameters); }};

        // The trailing space in the argument string lets the starter's expectation prove the
        // arguments are passed on unchanged.
        EXPECT_EQ(CheckElevation(probe, L"C:\\Games\\VelmoraLauncher.exe", L"-game g -fast "), c.result);
        if (c.result == ZP::kRestartNeeded)
        {
            // The same program with the same argument string, trailing space and all.
            ASSERT_EQ(started.size(), 1u);
            EXPECT_EQ(started[0].first, L"C:\\Games\\VelmoraLauncher.exe");
            EXPECT_EQ(started[0].second, L"-game g -fast ");
        }
        else
            EXPECT_TRUE(started.empty());
        // The token is only asked about where a prompt can exist.
        EXPECT_EQ(factsAsked,
                  c.system.ntFamily && c.system.major >= 6 && c.system.productType == kWorkstation);
    }
}

TEST(ElevationCheck, AnUnreadableVersionStopsTheStartUp)
{
    // One flag is shared by the facts reader and the starter: after a failed version read neither
    // may be called.
    bool asked = false;
    sElevationProbe probe{[](platform::sysinfo::sSystemVersion&) { return false; },
                          [&](proc::sElevationFacts&)
                          {
                              asked = true;
                              return true;
                          },
                          [&](const std::wstring&, const std::wstring&) { asked = true; }};
    // Only the version read fails here, and the result is compared with 0 rather than with either
    // code used in the table.
    EXPECT_EQ(CheckElevation(probe, L"/opt/VelmoraLauncher", L""), 0);
    EXPECT_FALSE(asked);
}

TEST(ElevationCheck, TheRunningSystemAgreesWithItsOwnAnswers)
{
    // Linux never needs the prompt; under Wine the process is normally an administrator, so the
    // real restart cannot be seen here, only that the system's answers lead to going on.
    proc::sElevationFacts facts;
    // These are the real system's answers, with no fake probe.
    const bool prompt = proc::ReadElevationFacts(facts);
#ifdef _WIN32
    EXPECT_TRUE(prompt);
#else
    EXPECT_FALSE(prompt);
#endif
    platform::sysinfo::sSystemVersion version;
    ASSERT_TRUE(platform::sysinfo::ReadSystemVersion(version));
    // This follows the table's own rule: no prompt, a full token, or an administrator means
    // CheckElevation must go on.
    const bool elevated = !prompt || facts.elevationType == proc::kElevationFull || facts.administrator;
    // Without elevation the real check would ask for a restart, so the kResultOk expectation below
    // could not hold.
    if (!elevated) GTEST_SKIP() << "this test runs without an administrator's rights; starting would prompt";
    bool started = false;
    sElevationProbe probe = SystemElevationProbe();
    // Only the starter is swapped out: the real version and facts readers still answer, but
    // nothing can actually be started.
    probe.runAs = [&](const std::wstring&, const std::wstring&) { started = true; };
    EXPECT_EQ(CheckElevation(probe, L"VelmoraLauncher", L""), ZP::kResultOk);
    EXPECT_FALSE(started);
}
