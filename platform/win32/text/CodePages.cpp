#include "platform/text/TextCodec.h"

#include "platform/win32/Win32.h"

#include <algorithm>
#include <mutex>

namespace platform::text
{
namespace
{
// The "ANSI" page is the Korean one whatever the machine's own page is: the launcher's files are
// written in it.
unsigned SystemCodePage(unsigned codePage)
{
    return codePage == kCodePageAnsi ? kCodePageKorean : codePage;
}

// Case mapping of the basic plane, taken once from the system's invariant tables: the launcher
// compares names in tight loops and a call into the system per character would dominate.
struct sCaseTables
{
    std::wstring upper;
    std::wstring lower;
};

const sCaseTables& CaseTables()
{
    static const sCaseTables tables = []
    {
        sCaseTables t;
        t.upper.resize(0x10000);
        t.lower.resize(0x10000);
        for (unsigned c = 0; c < 0x10000; ++c)
        {
            t.upper[c] = t.lower[c] = static_cast<wchar_t>(c);
        }
        // Surrogates have no case and are not characters on their own: map only the rest.
        auto map = [](std::wstring& table, DWORD flags)
        {
            for (unsigned start : {0u, 0xE000u})
            {
                unsigned end = start == 0 ? 0xD800u : 0x10000u;
                std::wstring in(table.begin() + start, table.begin() + end);
                std::wstring out(in.size(), L'\0');
                int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, flags, in.data(), static_cast<int>(in.size()),
                                        out.data(), static_cast<int>(out.size()), nullptr, nullptr, 0);
                if (n == static_cast<int>(in.size()))
                    std::copy(out.begin(), out.end(), table.begin() + start);
            }
        };
        map(t.upper, LCMAP_UPPERCASE);
        map(t.lower, LCMAP_LOWERCASE);
        // U+0000 ends the system's strings; it maps to itself.
        t.upper[0] = t.lower[0] = L'\0';
        return t;
    }();
    return tables;
}
} // namespace

std::string WideToMultiByte(std::wstring_view text, unsigned codePage)
{
    if (codePage == kCodePageUtf8) return WideToUtf8(text);
    if (text.empty()) return std::string();
    const UINT page = SystemCodePage(codePage);
    const int inLength = static_cast<int>(text.size());
    int n = ::WideCharToMultiByte(page, 0, text.data(), inLength, nullptr, 0, "?", nullptr);
    if (n <= 0)
    {
        std::string out;
        for (wchar_t c : text)
            out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        return out;
    }
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(page, 0, text.data(), inLength, out.data(), n, "?", nullptr);
    return out;
}

std::wstring MultiByteToWide(std::string_view bytes, unsigned codePage)
{
    if (codePage == kCodePageUtf8) return Utf8ToWide(bytes);
    if (bytes.empty()) return std::wstring();
    const UINT page = SystemCodePage(codePage);
    const int inLength = static_cast<int>(bytes.size());
    int n = ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), inLength, nullptr, 0);
    if (n > 0)
    {
        std::wstring out(static_cast<size_t>(n), L'\0');
        ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), inLength, out.data(), n);
        return out;
    }
    // Invalid or truncated sequences: character by character, each bad one becoming U+FFFD, so that
    // a broken lead byte does not swallow what follows it (the system would put its default
    // character there).
    std::wstring out;
    size_t i = 0;
    while (i < bytes.size())
    {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        size_t length = ::IsDBCSLeadByteEx(page, b) && i + 1 < bytes.size() ? 2 : 1;
        wchar_t one[2];
        int got = ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data() + i,
                                        static_cast<int>(length), one, 2);
        if (got > 0)
        {
            out.append(one, static_cast<size_t>(got));
            i += length;
        }
        else
        {
            out.push_back(b < 0x80 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(0xFFFD));
            ++i;
        }
    }
    return out;
}

wchar_t ToUpper(wchar_t c)
{
    if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
    return CaseTables().upper[static_cast<uint16_t>(c)];
}

wchar_t ToLower(wchar_t c)
{
    if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
    return CaseTables().lower[static_cast<uint16_t>(c)];
}

} // namespace platform::text
