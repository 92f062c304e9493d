/*
 * Converts between wide strings and byte strings in legacy code pages through iconv, and maps
 * characters to upper or lower case. Each thread caches one pair of converters for the last code
 * page it used. A code page missing from the table, or one iconv cannot open, falls back to ASCII,
 * with '?' or U+FFFD for everything else. UTF-8 never goes through iconv.
 */
#include "platform/text/TextCodec.h"

#include <cerrno>
#include <clocale>
#include <cwctype>
#include <iconv.h>
#include <locale.h>
#include <mutex>

namespace platform::text
{
namespace
{
const char* IconvName(unsigned codePage)
{
    switch (codePage)
    {
    // The ANSI code page is converted as the Korean one.
    case kCodePageAnsi:
    case kCodePageKorean:
        return "CP949";
    case 1252:
        return "CP1252";
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 950:
        return "CP950";
    default:
        return nullptr;
    }
}

// iconv descriptors are not thread-safe; each thread keeps its own pair per code page.
struct sIconvPair
{
    unsigned codePage = ~0u;
    iconv_t toBytes = reinterpret_cast<iconv_t>(-1);
    iconv_t toWide = reinterpret_cast<iconv_t>(-1);
    void Close()
    {
        if (toBytes != reinterpret_cast<iconv_t>(-1)) iconv_close(toBytes);
        if (toWide != reinterpret_cast<iconv_t>(-1)) iconv_close(toWide);
        toBytes = toWide = reinterpret_cast<iconv_t>(-1);
    }
    ~sIconvPair() { Close(); }
};

sIconvPair& IconvFor(unsigned codePage)
{
    thread_local sIconvPair pair;
    // Only the last code page is kept, so alternating between two pages closes and reopens both
    // converters at each switch. A failed iconv_open leaves a handle at -1, which the callers take
    // as the ASCII fallback.
    if (pair.codePage != codePage)
    {
        pair.Close();
        pair.codePage = codePage;
        if (const char* name = IconvName(codePage))
        {
            pair.toBytes = iconv_open(name, "WCHAR_T");
            pair.toWide = iconv_open("WCHAR_T", name);
        }
    }
    return pair;
}

locale_t UnicodeLocale()
{
    // Built once, on first use; where the C.UTF-8 locale is not installed, the plain C locale is
    // used instead.
    static locale_t loc = []
    {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return loc;
}

} // namespace

std::string WideToMultiByte(std::wstring_view text, unsigned codePage)
{
    if (codePage == kCodePageUtf8) return WideToUtf8(text);
    sIconvPair& pair = IconvFor(codePage);
    std::string out;
    if (pair.toBytes == reinterpret_cast<iconv_t>(-1))
    {
        for (wchar_t c : text)
            out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        return out;
    }
    // Clears any shift state left from this thread's previous conversion.
    iconv(pair.toBytes, nullptr, nullptr, nullptr, nullptr);
    // Two bytes per character plus eight is a first guess; on E2BIG the buffer doubles and the
    // loop resumes where it stopped.
    out.resize(text.size() * 2 + 8);
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text.data()));
    size_t inLeft = text.size() * sizeof(wchar_t);
    char* outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0)
    {
        size_t r = iconv(pair.toBytes, &in, &inLeft, &outPtr, &outLeft);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG)
        {
            size_t used = static_cast<size_t>(outPtr - out.data());
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // Unmappable or invalid character: one '?' in its place, as the ANSI conversion does.
        if (outLeft == 0)
        {
            // The '?' needs one byte of room, so a full buffer is doubled first.
            size_t used = static_cast<size_t>(outPtr - out.data());
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
        }
        *outPtr++ = '?';
        --outLeft;
        in += sizeof(wchar_t);
        inLeft -= sizeof(wchar_t);
    }
    out.resize(static_cast<size_t>(outPtr - out.data()));
    return out;
}

std::wstring MultiByteToWide(std::string_view bytes, unsigned codePage)
{
    if (codePage == kCodePageUtf8) return Utf8ToWide(bytes);
    sIconvPair& pair = IconvFor(codePage);
    std::wstring out;
    if (pair.toWide == reinterpret_cast<iconv_t>(-1))
    {
        for (char c : bytes)
            out.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c) : 0xFFFD);
        return out;
    }
    iconv(pair.toWide, nullptr, nullptr, nullptr, nullptr);
    // One wide character per input byte, plus one, is the first size; it doubles on E2BIG.
    out.resize(bytes.size() + 1);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outPtr = reinterpret_cast<char*>(out.data());
    size_t outLeft = out.size() * sizeof(wchar_t);
    while (inLeft > 0)
    {
        size_t r = iconv(pair.toWide, &in, &inLeft, &outPtr, &outLeft);
        if (r != static_cast<size_t>(-1)) break;
        size_t used = static_cast<size_t>(outPtr - reinterpret_cast<char*>(out.data())) / sizeof(wchar_t);
        // A replacement also needs room for one wide character, so a nearly full buffer grows too;
        // only E2BIG retries the conversion, while other errors go on to the replacement.
        if (errno == E2BIG || outLeft < sizeof(wchar_t))
        {
            out.resize(out.size() * 2);
            outPtr = reinterpret_cast<char*>(out.data() + used);
            outLeft = (out.size() - used) * sizeof(wchar_t);
            if (errno == E2BIG) continue;
        }
        // Invalid or truncated sequence: replace one byte and go on.
        out[used] = 0xFFFD;
        outPtr += sizeof(wchar_t);
        outLeft -= sizeof(wchar_t);
        // Only one byte is skipped, so a bad two-byte sequence can yield two U+FFFD characters, as
        // conversion restarts at its second byte.
        ++in;
        --inLeft;
    }
    out.resize(static_cast<size_t>(outPtr - reinterpret_cast<char*>(out.data())) / sizeof(wchar_t));
    return out;
}

wchar_t ToUpper(wchar_t c)
{
    // ASCII is mapped directly; other characters follow the fixed locale's case rules, whatever
    // locale the process uses.
    if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
    return static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), UnicodeLocale()));
}

wchar_t ToLower(wchar_t c)
{
    if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
    return static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), UnicodeLocale()));
}

} // namespace platform::text
