// The patch settings a player or an installer leaves under the game's install key.
#include "launcher/patch/PatchSettings.h"
#include "platform/registry/RegistryStore.h"
#include "tests/support/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <optional>

namespace reg = platform::registry;

// Each case writes only the values it lists, then reads them back: a missing, zero, 17 or text
// connection count gives 4 connections, and a missing or text rate gives a rate limit of 0.
TEST(PatchSettings, ReadFromTheInstallKeyWithDefaultsForWhatIsMissingOrWrong)
{
    testsupport::RegistrySandbox sandbox;
    const std::wstring key = L"SOFTWARE\\Quillmark\\velmora";
    struct
    {
        const char* what;
        std::optional<reg::sValue> connections, rate;
        int wantConnections;
        int64_t wantRate;
    } cases[] = {
        {"nothing set", std::nullopt, std::nullopt, 4, 0},
        {"both set", reg::sValue::Number(8), reg::sValue::Number(500000), 8, 500000},
        {"connections out of range", reg::sValue::Number(17), std::nullopt, 4, 0},
        {"no connections at all", reg::sValue::Number(0), std::nullopt, 4, 0},
        {"texts instead of numbers", reg::sValue::Text(L"8"), reg::sValue::Text(L"100"), 4, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        {
            // The key is closed at the end of this block, before ReadPatchSettings reads it.
            reg::Key k;
            ASSERT_TRUE(k.Create(reg::eRoot::LocalMachine, key));
            // Both values are deleted first so that no case inherits one from the case before;
            // without this, the "both set" rate of 500000 would still be there for "connections
            // out of range", which expects 0.
            k.DeleteValue(kValuePatchConnections);
            k.DeleteValue(kValuePatchRateLimit);
            if (c.connections)
            {
                ASSERT_TRUE(k.SetValue(kValuePatchConnections, *c.connections));
            }
            if (c.rate)
            {
                ASSERT_TRUE(k.SetValue(kValuePatchRateLimit, *c.rate));
            }
        }
        sPatchSettings s = ReadPatchSettings(key);
        EXPECT_EQ(s.connections, c.wantConnections);
        EXPECT_EQ(s.rateLimit, c.wantRate);
    }
    // This key is never created, so every setting takes its default.
    EXPECT_EQ(ReadPatchSettings(L"SOFTWARE\\Quillmark\\other").connections, 4) << "a key that does not exist";
}
