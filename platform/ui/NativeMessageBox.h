#pragma once
// The system's own message box, beneath SystemMessageBox's handler and headless policy.
#include <string_view>

namespace platform::ui
{

// The answer of the box the system showed, or 0 when it shows none (no such box, a headless run,
// no desktop): the caller then writes the text out and answers by its headless policy.
int NativeMessageBox(std::wstring_view text, std::wstring_view caption, unsigned style);

} // namespace platform::ui
