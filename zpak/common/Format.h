#pragma once
// printf-style formatting with the launcher's conventions: in a wide format "%s" and "%c" take
// wide arguments ("%hs"/"%hc" or "%S"/"%C" take narrow ones), in a narrow format they take narrow
// ones. The result is cut to the given number of characters, never written past it.
#include <cstdarg>
#include <string>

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

std::wstring FormatWideV(size_t maxChars, const wchar_t* format, va_list args);
std::wstring FormatWide(size_t maxChars, const wchar_t* format, ...);
std::string FormatNarrowV(size_t maxChars, const char* format, va_list args) ZP_PRINTF_FORMAT(2, 0);
std::string FormatNarrow(size_t maxChars, const char* format, ...) ZP_PRINTF_FORMAT(2, 3);

} // namespace ZP
