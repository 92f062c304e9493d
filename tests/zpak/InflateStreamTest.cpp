// Decoding a zlib stream piece by piece, with and without zlib's own Adler-32.
#include "zpak/codec/InflateStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

using ZP::CInflateStream;

namespace
{
std::string Plain(size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size)
        s += (rng() % 3 == 0) ? std::string(1, static_cast<char>(rng())) : std::string("velmora record ");
    s.resize(size);
    return s;
}

std::string Deflate(const std::string& plain)
{
    uLongf length = compressBound(static_cast<uLong>(plain.size()));
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(plain.data()),
              static_cast<uLong>(plain.size()), 9);
    out.resize(length);
    return out;
}

bool Append(void* context, const char* data, uint32_t count)
{
    static_cast<std::string*>(context)->append(data, count);
    return true;
}

// Feeds stream in pieces of piece bytes; false as soon as a piece is refused.
bool FeedAll(CInflateStream& inflater, const std::string& stream, size_t piece, std::string& out)
{
    for (size_t at = 0; at < stream.size(); at += piece)
    {
        size_t n = std::min(piece, stream.size() - at);
        if (!inflater.Feed(stream.data() + at, static_cast<uint32_t>(n), &Append, &out)) return false;
    }
    return true;
}
} // namespace

TEST(InflateStream, DecodesWhateverThePiecesWithOneReusedDecoder)
{
    // Larger than the decoder's output buffer many times over, and a tiny one.
    const std::string plains[] = {Plain(1 << 20, 1), Plain(100, 2), std::string()};
    CInflateStream inflater;
    for (bool withAdler : {true, false})
        for (const std::string& plain : plains)
            for (size_t piece : {size_t(1), size_t(4093), size_t(1) << 30})
            {
                if (piece == 1 && plain.size() > 100) continue; // byte by byte is slow, not different
                SCOPED_TRACE(testing::Message()
                             << "adler " << withAdler << " size " << plain.size() << " piece " << piece);
                const std::string stream = Deflate(plain);
                std::string out;
                ASSERT_TRUE(inflater.Reset(withAdler));
                EXPECT_TRUE(FeedAll(inflater, stream, piece, out));
                EXPECT_TRUE(inflater.Complete());
                EXPECT_EQ(inflater.Produced(), plain.size());
                EXPECT_TRUE(out == plain);
            }
}

TEST(InflateStream, DamagedStreamsFail)
{
    const std::string plain = Plain(200'000, 3);
    const std::string stream = Deflate(plain);
    std::string badAdler = stream;
    badAdler.back() ^= 1;
    std::string badHeader = stream;
    badHeader[1] ^= 1;
    std::string badBody = stream;
    badBody[stream.size() / 2] ^= 0x55;
    struct
    {
        const char* what;
        std::string bytes;
        bool withAdler;
        bool passes; // Complete() with every piece taken
    } cases[] = {
        {"truncated", stream.substr(0, stream.size() - 10), false, false},
        {"trailer cut short", stream.substr(0, stream.size() - 1), false, false},
        {"bytes after the trailer", stream + "x", false, false},
        {"bytes after the end, zlib checking", stream + "x", true, false},
        {"header check fails", badHeader, false, false},
        {"Adler-32 wrong, zlib checking", badAdler, true, false},
        // The raw form leaves this to the caller's CRC-32 of the output.
        {"Adler-32 wrong, raw", badAdler, false, true},
    };
    CInflateStream inflater;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(inflater.Reset(c.withAdler));
        std::string out;
        bool fed = FeedAll(inflater, c.bytes, 7000, out);
        EXPECT_EQ(fed && inflater.Complete(), c.passes);
    }
    // A damaged body either fails or decodes to something else; it never passes as the file.
    ASSERT_TRUE(inflater.Reset(false));
    std::string out;
    bool fed = FeedAll(inflater, badBody, 7000, out);
    EXPECT_FALSE(fed && inflater.Complete() && out == plain);

    // A sink that refuses ends the decoding.
    ASSERT_TRUE(inflater.Reset(false));
    auto refuse = [](void*, const char*, uint32_t) { return false; };
    EXPECT_FALSE(inflater.Feed(stream.data(), static_cast<uint32_t>(stream.size()), refuse, nullptr));
    EXPECT_FALSE(inflater.Complete());
}
