/*
 * Turns a velmora-launch: address into a hand-off string. The scheme is matched in any case, one
 * leading "//" and one trailing "/" are stripped, and percent-escapes are decoded. The result is
 * then checked with IsAcceptableHandOff against the allowed hosts.
 */
#include "control/SchemeUrl.h"

#include "control/ControlIdentity.h"
#include "control/HandOff.h"
#include "platform/text/TextCodec.h"

namespace control
{
namespace
{

int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

} // namespace

bool IsSchemeUrl(std::wstring_view text)
{
    const std::wstring prefix = std::wstring(kUrlScheme) + L":";
    return text.size() >= prefix.size() &&
           platform::text::CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

bool HandOffFromUrl(std::wstring_view url, const std::vector<platform::net::sAllowedHost>& allowedHosts,
                    std::wstring& handOff, std::wstring& reason)
{
    const std::wstring prefix = std::wstring(kUrlScheme) + L":";
    if (!IsSchemeUrl(url))
    {
        reason = L"the address is not a " + prefix + L" address";
        return false;
    }
    std::wstring_view rest = url.substr(prefix.size());
    // Some browsers hand over "scheme://text/" for "scheme:text".
    if (rest.rfind(L"//", 0) == 0) rest.remove_prefix(2);
    if (!rest.empty() && rest.back() == L'/') rest.remove_suffix(1);

    std::wstring decoded;
    for (size_t i = 0; i < rest.size(); ++i)
    {
        if (rest[i] != L'%')
        {
            decoded += rest[i];
            continue;
        }
        // Both hex digits must exist and be valid: "%4" at the end or "%G1" fails the whole
        // address instead of being kept literally.
        int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
        int low = high >= 0 ? HexValue(rest[i + 2]) : -1;
        if (low < 0)
        {
            reason = L"the address has a broken %-escape";
            return false;
        }
        // Each escape becomes a single character of value 0 to 255, for example "%3D" gives '='
        // and "%7C" gives '|'.
        decoded += wchar_t(high * 16 + low);
        i += 2;
    }
    if (!IsAcceptableHandOff(decoded, allowedHosts, reason)) return false;
    handOff = std::move(decoded);
    return true;
}

} // namespace control
