#pragma once
// Decoding a zlib stream as its bytes arrive, into one reused output buffer. When the caller checks
// a CRC-32 of both the stream and its output anyway, the stream's own Adler-32 adds nothing but
// time: the raw form skips it (the two-byte header is still checked, the four-byte trailer only
// counted).
#include <cstdint>
#include <memory>

namespace ZP
{

// Receives each decoded piece; false stops the decoding as a failure.
using InflateSink = bool (*)(void* context, const char* data, uint32_t count);

class CInflateStream
{
public:
    CInflateStream();
    ~CInflateStream();
    CInflateStream(const CInflateStream&) = delete;
    CInflateStream& operator=(const CInflateStream&) = delete;

    // Starts a new stream; withAdler keeps zlib's own check of the output.
    bool Reset(bool withAdler);
    // Decodes count more stream bytes, handing the output to sink. False for a damaged stream,
    // bytes after its end, or a sink that refused.
    bool Feed(const char* data, uint32_t count, InflateSink sink, void* context);
    // The stream ended, its trailer complete.
    bool Complete() const;
    uint64_t Produced() const { return m_produced; }

private:
    bool FeedHeader(const char*& data, uint32_t& count);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_raw = false;
    bool m_ended = false;
    bool m_failed = false;
    uint32_t m_headerSeen = 0;
    unsigned char m_header[2] = {};
    uint32_t m_trailerSeen = 0;
    uint64_t m_produced = 0;
};

} // namespace ZP
