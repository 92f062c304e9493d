#include "zpak/codec/InflateStream.h"

#include "zpak/common/ZpakLimits.h"

#include <zlib.h>

#include <cstring>

namespace ZP
{
namespace
{
constexpr uint32_t kOutputBytes = limits::kInflateOutputBytes;
constexpr int kWindowBits = 15;
constexpr uint32_t kHeaderBytes = 2;
constexpr uint32_t kTrailerBytes = 4;
} // namespace

struct CInflateStream::Impl
{
    z_stream z{};
    bool ready = false;
    std::unique_ptr<char[]> out{new char[kOutputBytes]};

    ~Impl()
    {
        if (ready) inflateEnd(&z);
    }
};

CInflateStream::CInflateStream() : m_impl(std::make_unique<Impl>()) {}
CInflateStream::~CInflateStream() = default;

bool CInflateStream::Reset(bool withAdler)
{
    m_raw = !withAdler;
    m_ended = m_failed = false;
    m_headerSeen = m_trailerSeen = 0;
    m_produced = 0;
    const int bits = m_raw ? -kWindowBits : kWindowBits;
    z_stream& z = m_impl->z;
    // The state and window of the previous stream are reused: no allocation per file.
    if (m_impl->ready) return inflateReset2(&z, bits) == Z_OK;
    std::memset(&z, 0, sizeof(z));
    m_impl->ready = inflateInit2(&z, bits) == Z_OK;
    return m_impl->ready;
}

bool CInflateStream::Complete() const
{
    return !m_failed && m_ended && (!m_raw || m_trailerSeen == kTrailerBytes);
}

bool CInflateStream::FeedHeader(const char*& data, uint32_t& count)
{
    while (m_headerSeen < kHeaderBytes && count > 0)
    {
        m_header[m_headerSeen++] = static_cast<unsigned char>(*data++);
        --count;
    }
    if (m_headerSeen < kHeaderBytes) return true;
    const unsigned cmf = m_header[0], flg = m_header[1];
    // Deflate with a window zlib can hold, a header check that adds up, no preset dictionary.
    return (cmf & 0x0F) == Z_DEFLATED && (cmf >> 4) + 8 <= kWindowBits && (cmf * 256 + flg) % 31 == 0 &&
           (flg & 0x20) == 0;
}

bool CInflateStream::Feed(const char* data, uint32_t count, InflateSink sink, void* context)
{
    if (m_failed || !m_impl->ready) return false;
    if (m_raw && m_headerSeen < kHeaderBytes)
    {
        if (!FeedHeader(data, count)) return !(m_failed = true);
        if (m_headerSeen < kHeaderBytes) return true;
    }
    if (m_ended)
    {
        // Only the trailer of the raw form may follow the end; a zlib stream checks its own.
        if (!m_raw || count > kTrailerBytes - m_trailerSeen) return !(m_failed = true);
        m_trailerSeen += count;
        return true;
    }
    z_stream& z = m_impl->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = count;
    for (;;)
    {
        z.next_out = reinterpret_cast<Bytef*>(m_impl->out.get());
        z.avail_out = kOutputBytes;
        const int r = inflate(&z, Z_NO_FLUSH);
        const uint32_t made = kOutputBytes - z.avail_out;
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return !(m_failed = true);
        if (made > 0)
        {
            m_produced += made;
            if (!sink(context, m_impl->out.get(), made)) return !(m_failed = true);
        }
        if (r == Z_STREAM_END)
        {
            m_ended = true;
            break;
        }
        // A full output buffer may leave more inside zlib, even with no input left.
        if (z.avail_out != 0 && z.avail_in == 0) break;
        if (made == 0 && r == Z_BUF_ERROR) return !(m_failed = true);
    }
    if (z.avail_in > 0)
    {
        if (!m_raw || z.avail_in > kTrailerBytes - m_trailerSeen) return !(m_failed = true);
        m_trailerSeen += z.avail_in;
    }
    return true;
}

} // namespace ZP
