#pragma once
// printf-style formatting with the launcher's conventions: in a wide format "%s" and "%c" take
// wide arguments ("%hs"/"%hc" or "%S"/"%C" take narrow ones), in a narrow format they take narrow
// ones. The result is cut to the given number of characters, never written past it.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// Lets the compiler check a narrow printf-style call's arguments against its format. The wide
// functions cannot use it: the compiler knows no wide printf, and the launcher's "%s" differs anyway.
#if defined(__GNUC__)
#define ZP_PRINTF_FORMAT(formatIndex, firstArgIndex)                                                         \
    __attribute__((format(printf, formatIndex, firstArgIndex)))
#else
#define ZP_PRINTF_FORMAT(formatIndex, firstArgIndex)
#endif

namespace ZP
{

namespace format_detail
{

// What a variadic argument of one type can stand for; a value passed through "..." is promoted,
// so the size is the promoted one.
struct sArgShape
{
    bool integral = false;
    bool floating = false;
    bool longDouble = false;
    bool pointer = false;
    bool narrowText = false; // points to char
    bool wideText = false;   // points to wchar_t
    size_t size = 0;
};

template <typename T> consteval sArgShape ShapeOf()
{
    using U = std::remove_cv_t<T>;
    sArgShape shape;
    if constexpr (std::is_integral_v<U> || (std::is_enum_v<U> && std::is_convertible_v<U, int>))
    {
        shape.integral = true;
        shape.size = sizeof(U) < sizeof(int) ? sizeof(int) : sizeof(U);
    }
    else if constexpr (std::is_floating_point_v<U>)
    {
        shape.floating = true;
        shape.longDouble = std::is_same_v<U, long double>;
    }
    else if constexpr (std::is_pointer_v<U> || std::is_null_pointer_v<U>)
    {
        shape.pointer = true;
        if constexpr (std::is_pointer_v<U>)
        {
            using P = std::remove_cv_t<std::remove_pointer_t<U>>;
            shape.narrowText =
                std::is_same_v<P, char> || std::is_same_v<P, signed char> || std::is_same_v<P, unsigned char>;
            shape.wideText = std::is_same_v<P, wchar_t>;
        }
    }
    return shape;
}

consteval bool IsIn(wchar_t c, const wchar_t* set)
{
    for (; *set; ++set)
        if (*set == c) return true;
    return false;
}

// Reads the format the way the formatter does (flags, width and precision, then the length
// modifier, then the conversion) and matches each conversion, and each "*", against the next
// argument. Anything the formatter would not understand fails.
consteval bool FormatFits(const wchar_t* format, size_t length, const sArgShape* shapes, size_t count)
{
    if (!format) return count == 0;
    size_t next = 0;
    const wchar_t* end = format + length;
    for (const wchar_t* p = format; p < end && *p; ++p)
    {
        if (*p != L'%') continue;
        ++p;
        if (p >= end || !*p) return false;
        if (*p == L'%') continue;
        for (; p < end && *p && IsIn(*p, L"-+ #0123456789.*'"); ++p)
        {
            if (*p != L'*') continue;
            if (next >= count || !shapes[next].integral || shapes[next].size != sizeof(int)) return false;
            ++next;
        }
        const wchar_t* modifier = p;
        for (; p < end && *p && IsIn(*p, L"hlLqjztwI0123456789"); ++p)
        {
        }
        if (p >= end || !*p) return false;
        std::wstring_view mod(modifier, static_cast<size_t>(p - modifier));
        wchar_t conv = *p;
        if (next >= count) return false;
        const sArgShape& arg = shapes[next++];
        if (IsIn(conv, L"diouxX"))
        {
            size_t size = 0;
            if (mod.empty() || mod == L"h" || mod == L"hh")
                size = sizeof(int);
            else if (mod == L"l")
                size = sizeof(long);
            else if (mod == L"ll" || mod == L"q" || mod == L"I64")
                size = sizeof(long long);
            else if (mod == L"I32")
                size = 4;
            else if (mod == L"z" || mod == L"I")
                size = sizeof(size_t);
            else if (mod == L"j")
                size = sizeof(intmax_t);
            else if (mod == L"t")
                size = sizeof(ptrdiff_t);
            else
                return false;
            if (!arg.integral || arg.size != size) return false;
        }
        else if (IsIn(conv, L"fFeEgGaA"))
        {
            if (!(mod.empty() || mod == L"l" || mod == L"L")) return false;
            if (!arg.floating || arg.longDouble != (mod == L"L")) return false;
        }
        else if (conv == L'c' || conv == L'C')
        {
            if (!(mod.empty() || mod == L"h" || mod == L"l" || mod == L"w")) return false;
            if (!arg.integral || arg.size != sizeof(int)) return false;
        }
        else if (conv == L's')
        {
            // A plain "%s" is wide here; "%hs" is narrow.
            if (mod == L"h")
            {
                if (!arg.narrowText) return false;
            }
            else if (mod.empty() || mod == L"l" || mod == L"w")
            {
                if (!arg.wideText) return false;
            }
            else
                return false;
        }
        else if (conv == L'S')
        {
            if (!mod.empty() || !arg.narrowText) return false;
        }
        else if (conv == L'p')
        {
            if (!mod.empty() || !arg.pointer) return false;
        }
        else
            return false;
    }
    return next == count;
}

template <typename... Args> consteval bool FormatFitsArgs(const wchar_t* format, size_t length)
{
    const sArgShape shapes[sizeof...(Args) + 1] = {ShapeOf<Args>()..., sArgShape()};
    return FormatFits(format, length, shapes, sizeof...(Args));
}

} // namespace format_detail

// A wide format literal whose conversions were matched against the argument types when the call
// was compiled: a mismatch does not compile. A null format passes (the formatter answers it with
// nothing).
template <typename... Args> class CheckedWideFormat
{
public:
    template <size_t N> consteval CheckedWideFormat(const wchar_t (&format)[N]) : m_format(format)
    {
        if (!format_detail::FormatFitsArgs<Args...>(format, N)) throw "the format does not fit its arguments";
    }
    consteval CheckedWideFormat(std::nullptr_t) : m_format(nullptr) {}

    const wchar_t* Get() const { return m_format; }

private:
    const wchar_t* m_format;
};

// The format parameter of a checked wide call: the argument types come from the other parameters.
template <typename... Args> using WideFormat = CheckedWideFormat<std::type_identity_t<Args>...>;

template <typename... Args, size_t N> consteval bool IsValidWideFormat(const wchar_t (&format)[N])
{
    return format_detail::FormatFitsArgs<std::decay_t<Args>...>(format, N);
}

std::wstring FormatWideV(size_t maxChars, const wchar_t* format, va_list args);
// For a format that is not a literal at the call; prefer FormatWide.
std::wstring FormatWideUnchecked(size_t maxChars, const wchar_t* format, ...);

template <typename... Args> std::wstring FormatWide(size_t maxChars, WideFormat<Args...> format, Args... args)
{
    return FormatWideUnchecked(maxChars, format.Get(), args...);
}
std::string FormatNarrowV(size_t maxChars, const char* format, va_list args) ZP_PRINTF_FORMAT(2, 0);
std::string FormatNarrow(size_t maxChars, const char* format, ...) ZP_PRINTF_FORMAT(2, 3);

} // namespace ZP
