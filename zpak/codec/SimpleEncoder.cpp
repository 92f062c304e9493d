/*
 * Both directions copy the data into a new CCodecBuffer, XOR the kSpan bytes right after the
 * prefix with the key, and pass ownership of the buffer out through output. XOR undoes itself, so
 * the two differ only in their length checks and in when they test the span for all zeros: Encrypt
 * tests it after the XOR, Decrypt before it.
 */
#include "zpak/codec/SimpleEncoder.h"

#include "zpak/codec/CodecBuffer.h"

#include <cstring>

namespace ZP
{

void CSimpleEncoder::XorSpan(unsigned char* data) const
{
    for (unsigned i = 0; i < kSpan; ++i)
        data[i] ^= KeyByte(i);
}

bool CSimpleEncoder::IsZeroSpan(const unsigned char* data)
{
    for (unsigned i = 0; i < kSpan; ++i)
        if (data[i] != 0) return false;
    return true;
}

bool CSimpleEncoder::Encrypt(char** output, uint32_t* outputLength, const void* input, uint32_t inputLength,
                             uint32_t prefix)
{
    if (!IsEmptyOutputSlot(output) || outputLength == nullptr ||
        !IsValidCodecInput(input, inputLength, prefix))
        return false;
    // At least kSpan bytes must follow the prefix; with a prefix of 4, the input needs 20 bytes or
    // more.
    if (inputLength - prefix < kSpan) return false;
    CCodecBuffer buffer(inputLength);
    if (!buffer) return false;
    std::memcpy(buffer.Get(), input, inputLength);
    XorSpan(buffer.Bytes() + prefix);
    // Decrypt refuses an all-zero span: data that equals the key there (with the zero key: 16 zero
    // bytes, as many binary files start) would make a record that can never be read back.
    if (IsZeroSpan(buffer.Bytes() + prefix)) return false;
    *outputLength = inputLength;
    *output = buffer.Release();
    return true;
}

bool CSimpleEncoder::Decrypt(char** output, uint32_t expectedLength, const void* input, uint32_t inputLength,
                             uint32_t prefix)
{
    if (!IsEmptyOutputSlot(output) || !IsValidCodecInput(input, inputLength, prefix) ||
        prefix > expectedLength)
        return false;
    // prefix was already checked against expectedLength, so this subtraction cannot wrap; input
    // bytes past expectedLength are never copied.
    if (expectedLength - prefix < kSpan || inputLength < expectedLength) return false;
    // Testing the input before the XOR mirrors Encrypt's test of its own output, so every record
    // Encrypt accepts passes here.
    if (IsZeroSpan(static_cast<const unsigned char*>(input) + prefix)) return false;
    CCodecBuffer buffer(expectedLength);
    if (!buffer) return false;
    std::memcpy(buffer.Get(), input, expectedLength);
    XorSpan(buffer.Bytes() + prefix);
    *output = buffer.Release();
    return true;
}

} // namespace ZP
