#include "control/HandOff.h"

#include "platform/text/TextCodec.h"

#include <array>

namespace control
{
namespace
{

constexpr std::array<std::wstring_view, 5> kKeys = {L"GameId", L"InstallUrl", L"SiteCode", L"MemberNo",
                                                    L"AuthCode"};

// Spaces would split the text into several arguments, quotes and backslashes change how it is
// split; none of them occurs in an item the launcher understands.
bool IsAllowedCharacter(wchar_t c)
{
    return c > 0x20 && c < 0x7F && c != L'"' && c != L'\'' && c != L'\\' && c != L'`';
}

bool Refuse(std::wstring& reason, std::wstring text)
{
    reason = std::move(text);
    return false;
}

// The scheme's letters in any case: the launcher reads the address case-insensitively too.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() &&
           platform::text::CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// The checks of IsWellFormedHandOff; installUrl is the InstallUrl item's value when they pass.
bool CheckHandOff(std::wstring_view text, std::wstring_view& installUrl, std::wstring& reason)
{
    if (text.empty()) return Refuse(reason, L"the hand-off is empty");
    if (text.size() > kMaxHandOffChars) return Refuse(reason, L"the hand-off is longer than 255 characters");
    for (wchar_t c : text)
        if (!IsAllowedCharacter(c))
            return Refuse(
                reason,
                L"the hand-off holds a character other than printable ASCII without spaces or quotes");
    if (text.back() != L'|') return Refuse(reason, L"the hand-off does not end with \"|\"");

    std::array<bool, kKeys.size()> seen{};
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(L'|', start);
        std::wstring_view item = text.substr(start, end - start);
        size_t equals = item.find(L'=');
        if (equals == std::wstring_view::npos) return Refuse(reason, L"an item of the hand-off has no \"=\"");
        std::wstring_view key = item.substr(0, equals);
        std::wstring_view value = item.substr(equals + 1);
        size_t index = 0;
        while (index < kKeys.size() && kKeys[index] != key)
            ++index;
        if (index == kKeys.size())
            return Refuse(reason, L"the hand-off has an unknown item \"" + std::wstring(key) + L"\"");
        if (seen[index]) return Refuse(reason, L"the hand-off repeats \"" + std::wstring(key) + L"\"");
        // A portal may write every item; only the game and the installer cannot be left blank.
        if (value.empty() && (key == L"GameId" || key == L"InstallUrl"))
            return Refuse(reason, L"the hand-off item \"" + std::wstring(key) + L"\" is empty");
        // The launcher finds each key by its first occurrence anywhere in the text.
        for (std::wstring_view other : kKeys)
            if (value.find(std::wstring(other) + L"=") != std::wstring_view::npos)
                return Refuse(reason, L"a value of the hand-off contains an item key");
        seen[index] = true;
        if (key == L"InstallUrl") installUrl = value;
        start = end + 1;
    }
    if (!seen[0]) return Refuse(reason, L"the hand-off has no GameId");
    if (!seen[1]) return Refuse(reason, L"the hand-off has no InstallUrl");
    if (!StartsWithNoCase(installUrl, L"http://") && !StartsWithNoCase(installUrl, L"https://"))
        return Refuse(reason, L"the hand-off's InstallUrl is not an http or https address");
    return true;
}

} // namespace

bool IsWellFormedHandOff(std::wstring_view text, std::wstring& reason)
{
    std::wstring_view installUrl;
    return CheckHandOff(text, installUrl, reason);
}

bool IsAcceptableHandOff(std::wstring_view text, const std::vector<platform::net::sAllowedHost>& allowed,
                         std::wstring& reason)
{
    std::wstring_view installUrl;
    std::wstring why;
    if (CheckHandOff(text, installUrl, why) && platform::net::IsAllowedInstallUrl(installUrl, allowed, why))
        return true;
    // The launcher's own words for a hand-off it cannot prepare.
    return Refuse(reason, why + L" (E:90003)");
}

} // namespace control
