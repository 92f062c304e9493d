/*
 * Converts text between wide strings, UTF-8 and UTF-16, reading wide text as UTF-16 when wchar_t
 * has two bytes and as UTF-32 otherwise. Wide to UTF-8 walks code points with NextCodePoint and
 * encodes each with AppendUtf8; UTF-8 to wide decodes in place and stores through AppendWide,
 * which splits code points above U+FFFF into surrogate pairs only for 16-bit wchar_t. A malformed
 * piece never stops a conversion: it becomes U+FFFD. The case functions upper-case unit by unit
 * with the single-character ToUpper.
 */
#include "platform/text/TextCodec.h"

namespace platform::text
{
namespace
{
// wchar_t holds UTF-32 on Linux and UTF-16 on Windows; the conversions below serve both.
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

// Expects c at most 0x10FFFF, which NextCodePoint ensures. U+00E9 gives C3 A9; U+1F600 gives F0 9F
// 98 80.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
        out.push_back(static_cast<char>(c));
    else if (c < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The code point at text[i], advancing i past it; a lone surrogate gives U+FFFD.
char32_t NextCodePoint(std::wstring_view text, size_t& i)
{
    char32_t c = static_cast<char32_t>(text[i++]);
    if (kWideIsUtf16)
    {
        c &= 0xFFFF;
        if (c >= 0xD800 && c <= 0xDBFF && i < text.size())
        {
            char32_t low = static_cast<char32_t>(text[i]) & 0xFFFF;
            if (low >= 0xDC00 && low <= 0xDFFF)
            {
                ++i;
                // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            }
        }
    }
    // Reached with a high surrogate at the end or without a low one after it, a lone low
    // surrogate, or, for 32-bit wchar_t, any value outside Unicode.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
    return c;
}

// Only 16-bit wchar_t needs pairs: U+1F600 becomes D83D DE00.
void AppendWide(std::wstring& out, char32_t c)
{
    if (kWideIsUtf16 && c >= 0x10000)
    {
        c -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    }
    else
        out.push_back(static_cast<wchar_t>(c));
}
} // namespace

std::string WideToUtf8(std::wstring_view text)
{
    std::string out;
    // A lower bound: ASCII text needs exactly one byte per unit.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
        AppendUtf8(out, NextCodePoint(text, i));
    return out;
}

std::wstring Utf8ToWide(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n)
    {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80)
        {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b == 0xC0 || b == 0xC1 || b >= 0xF5)
            extra = -1; // can only start an overlong or out-of-range form
        else if ((b & 0xE0) == 0xC0)
            extra = 1, c = b & 0x1F, min = 0x80;
        else if ((b & 0xF0) == 0xE0)
            extra = 2, c = b & 0x0F, min = 0x800;
        else if ((b & 0xF8) == 0xF0)
            extra = 3, c = b & 0x07, min = 0x10000;
        else
            extra = -1;
        // Stray continuation bytes 80 to BF fall to the last else and, like the refused lead
        // bytes, cost one U+FFFD each.
        if (extra < 0)
        {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        size_t j = 1;
        for (; j <= static_cast<size_t>(extra); ++j)
        {
            // The loop stops at the end of the input or at the first byte that is not 10xxxxxx; j
            // is then the number of bytes read, the lead included.
            if (i + j >= n) break;
            unsigned char cb = static_cast<unsigned char>(bytes[i + j]);
            if ((cb & 0xC0) != 0x80) break;
            c = (c << 6) | (cb & 0x3F);
        }
        // A short sequence skips only its lead and its good continuation bytes, so the byte that
        // broke it is read again as a new start: E2 82 41 gives U+FFFD then 'A'. A complete but
        // overlong or surrogate form such as E0 80 80 gives one U+FFFD for all its bytes.
        if (j <= static_cast<size_t>(extra) || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        {
            out.push_back(0xFFFD);
            i += j;
            continue;
        }
        AppendWide(out, c);
        i += extra + 1;
    }
    return out;
}

std::u16string WideToUtf16(std::wstring_view text)
{
    // With 16-bit wchar_t the units are the same and are copied unchanged, lone surrogates
    // included.
    if constexpr (kWideIsUtf16) return std::u16string(text.begin(), text.end());
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text)
    {
        char32_t c = static_cast<char32_t>(wc);
        // Values above U+FFFF are split into a pair, values beyond Unicode become U+FFFD, and all
        // others, surrogate values among them, are copied as they are.
        if (c >= 0x10000 && c <= 0x10FFFF)
        {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
        else if (c > 0x10FFFF)
            out.push_back(0xFFFD);
        else
            out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

std::wstring Utf16ToWide(std::u16string_view units)
{
    if constexpr (kWideIsUtf16) return std::wstring(units.begin(), units.end());
    std::wstring out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i)
    {
        char16_t u = units[i];
        // A high surrogate is joined only when a low one follows; any other unit, a lone surrogate
        // too, is copied as it is.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
        {
            out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        }
        else
            out.push_back(static_cast<wchar_t>(u));
    }
    return out;
}

std::wstring ToUpper(std::wstring_view text)
{
    std::wstring out(text);
    for (wchar_t& c : out)
        c = ToUpper(c);
    return out;
}

// Compares the upper-cased units one by one, and a text that is a prefix of the other sorts first:
// ("ab", "ABC") gives -1, ("abc", "ABD") gives -1, ("Abc", "aBC") gives 0.
int CompareNoCase(std::wstring_view a, std::wstring_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
    {
        wchar_t ca = ToUpper(a[i]);
        wchar_t cb = ToUpper(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace platform::text
