#pragma once
// Browser native messaging frames: a 32-bit length in the machine's byte order, then that many
// bytes of UTF-8 JSON. The streams behind the frames are the caller's.
#include "control/ControlLimits.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace control
{

// Requests larger than this are refused (the portal's requests are a few hundred bytes). Browsers
// accept answers of at most 1 MiB.
using limits::kMaxAnswerBytes;
using limits::kMaxRequestBytes;

enum class eFrame
{
    Message,   // a whole request is in the buffer
    End,       // the stream ended between frames
    Truncated, // the stream ended inside a frame
    Oversize,  // the length is above the limit; its bytes have not been read
};

// Reads up to size bytes; returns how many (0 only at the end of the stream).
using ByteReader = std::function<size_t(char* buffer, size_t size)>;
// Writes all bytes; false when the stream is gone.
using ByteWriter = std::function<bool(const char* data, size_t size)>;

class CFrameReader
{
public:
    explicit CFrameReader(ByteReader read, uint32_t limit = kMaxRequestBytes)
        : m_read(std::move(read)), m_limit(limit)
    {
    }

    // declaredBytes receives the frame's length field (also for Oversize).
    eFrame Next(std::string& message, uint32_t& declaredBytes);
    // Reads and drops count bytes; false when the stream ended first.
    bool Skip(uint64_t count);

private:
    size_t ReadFully(char* buffer, size_t size);

    ByteReader m_read;
    uint32_t m_limit;
};

// False when the message is above kMaxAnswerBytes or the stream is gone.
bool WriteFrame(const ByteWriter& write, std::string_view message);

} // namespace control
