// The browser extension's manifest is written for the portal origins it is given, and only those:
// the shipped one names the build's portal, the demo and the browser test their own port.
#include "control/Json.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The match patterns of each content script entry; empty when the manifest cannot be read.
std::vector<std::vector<std::string>> ContentScriptMatches(const std::string& manifestPath)
{
    std::vector<std::vector<std::string>> all;
    control::sJsonValue manifest;
    std::string reason;
    if (!control::ParseJson(ReadText(manifestPath), manifest, reason)) return all;
    const control::sJsonValue* scripts = manifest.Member("content_scripts");
    if (!scripts) return all;
    for (const control::sJsonValue& entry : scripts->items)
    {
        std::vector<std::string> matches;
        if (const control::sJsonValue* list = entry.Member("matches"))
            for (const control::sJsonValue& pattern : list->items)
                matches.push_back(pattern.text);
        all.push_back(matches);
    }
    return all;
}
} // namespace

TEST(ExtensionManifest, ListsExactlyTheGivenPortalOriginsInBothContentScripts)
{
#ifdef _WIN32
    GTEST_SKIP() << "the build's generator runs on the build machine; the Windows suites run under Wine";
#endif
    struct
    {
        std::string origins;
        std::vector<std::string> matches; // empty: refused
    } cases[] = {
        {"http://127.0.0.1:8765", {"http://127.0.0.1:8765/*"}},
        {"https://portal.example.com, https://b.example.com:444",
         {"https://portal.example.com/*", "https://b.example.com:444/*"}},
        {"http://127.0.0.1", {}}, // a loopback origin without its port is every local service
        {"http://localhost", {}},
        {"https://*.example.com", {}},
        {"https://portal.example.com/*", {}},
        {"file:///tmp", {}},
        {"", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.origins);
        testsupport::TempDir out;
        const std::string folder = out.NativePath() + "/extension";
        std::string printed;
        int status =
            testsupport::RunCommand("cmake '-DORIGINS=" + c.origins + "' '-DOUTPUT=" + folder + "' -P '" +
                                        testsupport::SourceDir() + "/control/extension/MakeExtension.cmake'",
                                    &printed, &printed);
        if (c.matches.empty())
        {
            EXPECT_NE(status, 0) << printed;
            EXPECT_FALSE(std::filesystem::exists(folder + "/manifest.json"));
            continue;
        }
        ASSERT_EQ(status, 0) << printed;
        EXPECT_EQ(ContentScriptMatches(folder + "/manifest.json"),
                  (std::vector<std::vector<std::string>>{c.matches, c.matches}));
        for (const char* script : {"background.js", "bridge.js", "page-api.js"})
            EXPECT_TRUE(std::filesystem::exists(folder + "/" + script)) << script;
    }

    // What the build ships names its portal alone.
    const auto shipped = ContentScriptMatches(testsupport::BinaryDir() + "/../extension/manifest.json");
    ASSERT_EQ(shipped.size(), 2u);
    for (const auto& matches : shipped)
        for (const std::string& pattern : matches)
            EXPECT_EQ(pattern.find("127.0.0.1"), std::string::npos) << pattern;
}
