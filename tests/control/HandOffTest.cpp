#include "control/HandOff.h"
#include "control/SchemeUrl.h"
#include "platform/text/TextCodec.h"

#include <gtest/gtest.h>

namespace
{
const std::wstring kGood = L"GameId=VELMORA|InstallUrl=http://127.0.0.1:8080/i/Setup|SiteCode=kr|MemberNo=7|"
                           L"AuthCode=a1b2|";
}

TEST(HandOff, OnlyTheLaunchersItemsInPlainTextPass)
{
    struct
    {
        std::wstring text;
        bool accepted;
    } cases[] = {
        {kGood, true},
        {L"InstallUrl=https://h/x.exe|GameId=g|", true},
        {L"GameId=g|InstallUrl=http://h/x?a=b|", true},
        {L"GameId=g|InstallUrl=HTTPS://h/x|", true},                              // the scheme in any case
        {L"GameId=g|InstallUrl=http://h/x|SiteCode=|MemberNo=|AuthCode=|", true}, // optional items empty
        {L"GameId=g|InstallUrl=|SiteCode=s|", false},                             // empty installer
        {L"GameId=g|InstallUrl=http://h/" + std::wstring(255 - 30, L'x') + L"|", true},
        {L"GameId=g|InstallUrl=http://h/" + std::wstring(256 - 30, L'x') + L"|", false},
        {L"", false},
        {L"GameId=g|", false},                                          // no InstallUrl
        {L"InstallUrl=http://h/x|", false},                             // no GameId
        {L"GameId=g|InstallUrl=http://h/x", false},                     // last item not ended
        {L"GameId=g|InstallUrl=ftp://h/x|", false},                     // not http(s)
        {L"GameId=g|InstallUrl=h/x|", false},                           // no scheme
        {L"GameId=g g|InstallUrl=http://h/x|", false},                  // space
        {L"GameId=g|InstallUrl=http://h/x|\n", false},                  // control character
        {L"GameId=g\t|InstallUrl=http://h/x|", false},                  // tab
        {L"GameId=\"g\"|InstallUrl=http://h/x|", false},                // quotes change the splitting
        {L"GameId=g\\|InstallUrl=http://h/x|", false},                  // backslash
        {L"GameId=g|InstallUrl=http://h/x|Extra=1|", false},            // unknown item
        {L"GameId=g|GameId=h|InstallUrl=http://h/x|", false},           // repeated
        {L"GameId=|InstallUrl=http://h/x|", false},                     // empty value
        {L"GameId=g||InstallUrl=http://h/x|", false},                   // empty item
        {L"SiteCode=xGameId=e|GameId=g|InstallUrl=http://h/x|", false}, // key inside a value
        {L"GameId=게임|InstallUrl=http://h/x|", false},                 // not ASCII
        {L"--help", false},
    };
    for (const auto& c : cases)
    {
        std::wstring reason;
        // The failing text is printed as UTF-8 so the non-ASCII case shows readably.
        EXPECT_EQ(control::IsWellFormedHandOff(c.text, reason), c.accepted)
            << platform::text::WideToUtf8(c.text);
        // A refusal must give a reason, and an acceptance must leave the reason empty.
        EXPECT_EQ(reason.empty(), c.accepted);
    }
}

TEST(HandOff, SchemeAddressesDecodeToTheHandOff)
{
    // This is kGood with each =, |, : and / written as its percent escape.
    const std::wstring encoded =
        L"GameId%3DVELMORA%7CInstallUrl%3Dhttp%3A%2F%2F127.0.0.1%3A8080%2Fi%2FSetup%7C"
        L"SiteCode%3Dkr%7CMemberNo%3D7%7CAuthCode%3Da1b2%7C";
    struct
    {
        std::wstring url;
        // Accepted are the scheme in any case, a leading "//" with a trailing "/", and text
        // needing no decoding. Refused are the bare scheme, another scheme, escapes decoding to a
        // space or a line feed, and escapes that are cut short or not hex.
        bool accepted;
    } cases[] = {
        {L"velmora-launch:" + encoded, true},
        {L"VELMORA-LAUNCH:" + encoded, true},
        {L"velmora-launch://" + encoded + L"/", true},
        {L"velmora-launch:" + kGood, true}, // unencoded is the same text
        {L"velmora-launch:", false},
        {L"http://example.com/" + encoded, false},
        {L"velmora-launch:GameId%3Dg%20x%7CInstallUrl%3Dhttp%3A%2F%2Fh%2Fx%7C", false}, // space
        {L"velmora-launch:GameId%3Dg%0A%7CInstallUrl%3Dhttp%3A%2F%2Fh%2Fx%7C", false},  // line feed
        {L"velmora-launch:GameId%3Dg%7CInstallUrl%3Dhttp%3A%2F%2Fh%2Fx%7", false},      // broken escape
        {L"velmora-launch:GameId%3Dg%7CInstallUrl%3Dhttp%3A%2F%2Fh%2Fx%ZZ", false},
    };
    for (const auto& c : cases)
    {
        std::wstring handOff;
        std::wstring reason;
        EXPECT_EQ(control::HandOffFromUrl(c.url, {{L"127.0.0.1", 0}}, handOff, reason), c.accepted)
            << platform::text::WideToUtf8(c.url);
        // On refusal handOff must stay empty, so no partly decoded text is handed on.
        if (c.accepted)
            EXPECT_EQ(handOff, kGood);
        else
            EXPECT_TRUE(handOff.empty());
    }
}
