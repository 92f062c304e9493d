/*
 * Builds and reads sValue's byte forms: texts as UTF-8, numbers as four little-endian bytes.
 */
#include "platform/registry/RegistryStore.h"

#include "platform/text/TextCodec.h"

namespace platform::registry
{

sValue sValue::Text(std::wstring_view text, uint32_t type)
{
    sValue v;
    v.type = type;
    v.data = text::WideToUtf8(text);
    return v;
}

sValue sValue::Number(uint32_t value)
{
    sValue v;
    v.type = kTypeDword;
    for (int i = 0; i < 4; ++i)
        v.data.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return v;
}

std::wstring sValue::AsText() const
{
    return type == kTypeSz || type == kTypeExpandSz ? text::Utf8ToWide(data) : std::wstring();
}

bool sValue::AsNumber(uint32_t& out) const
{
    if (type != kTypeDword || data.size() != 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i)
        out |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    return true;
}

} // namespace platform::registry
