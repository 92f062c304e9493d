#pragma once
// Header names, schemes and tokens of HTTP compare without regard to ASCII case; the text is bytes,
// never a locale's letters.
#include <string_view>

namespace platform::net
{

bool EqualsNoCase(std::string_view a, std::string_view b);

} // namespace platform::net
