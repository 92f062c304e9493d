// The codecs of pak records and downloads: zlib and LZMA (whole buffers), the zlib stream the
// downloads decode piece by piece, and the encryptions (TEA, AES, the XOR method, XTEA), each with
// the output length a record promises. Input:
//   byte 0      the method (low 3 bits: zlib, LZMA, TEA, AES, XOR, XTEA, zlib stream, raw zlib
//               stream); 0x08 codes the data first and decodes the result (a round trip that must
//               give the data back; not for LZMA); 0x10 takes a key from the next 16 bytes (else no
//               key is set)
//   bytes 1-4   the length the decoder is asked for (little-endian), including the prefix
//   byte 5      the prefix (bytes in front that pass unchanged)
//   the rest    the data
#include "fuzz/FuzzSupport.h"
#include "zpak/codec/EncodeMgr.h"
#include "zpak/codec/InflateStream.h"
#include "zpak/codec/ZipMgr.h"
#include "zpak/file/FileBase.h"

#include <cstring>

namespace
{
constexpr int kZlibStream = 6;
constexpr int kRawZlibStream = 7;
// How much a stream may produce here: a download's record bounds it the same way.
constexpr uint64_t kStreamLimit = 64u << 20;

struct sCodec
{
    bool compression;
    int method;
};
constexpr sCodec kCodecs[6] = {
    {true, ZP::kZipZlib}, {true, ZP::kZipLzma},    {false, ZP::kEncTea},
    {false, ZP::kEncAes}, {false, ZP::kEncSimple}, {false, ZP::kEncXTea},
};

bool Encode(const sCodec& c, char** out, uint32_t* outLength, std::string_view in, uint32_t prefix)
{
    auto length = static_cast<uint32_t>(in.size());
    return c.compression ? ZP::Compress(c.method, out, outLength, in.data(), length, prefix)
                         : ZP::Encrypt(c.method, out, outLength, in.data(), length, prefix);
}

bool Decode(const sCodec& c, char** out, uint32_t expected, std::string_view in, uint32_t prefix)
{
    auto length = static_cast<uint32_t>(in.size());
    return c.compression ? ZP::Decompress(c.method, out, expected, in.data(), length, prefix)
                         : ZP::Decrypt(c.method, out, expected, in.data(), length, prefix);
}

void RunStream(bool withAdler, uint32_t pieceSeed, std::string_view stream)
{
    ZP::CInflateStream inflate;
    if (!inflate.Reset(withAdler)) return;
    uint64_t produced = 0;
    auto sink = [](void* context, const char* data, uint32_t count)
    {
        uint64_t& total = *static_cast<uint64_t*>(context);
        total += count;
        // Touches the bytes, so a piece pointing at freed or foreign memory shows.
        volatile char sum = 0;
        for (uint32_t i = 0; i < count; ++i)
            sum = static_cast<char>(sum + data[i]);
        return total <= kStreamLimit;
    };
    // Pieces of varying size, as the network hands them over.
    size_t at = 0;
    uint32_t piece = (pieceSeed & 0xFFF) + 1;
    while (at < stream.size())
    {
        size_t count = std::min<size_t>(piece, stream.size() - at);
        if (!inflate.Feed(stream.data() + at, static_cast<uint32_t>(count), sink, &produced)) return;
        at += count;
        piece = piece * 7 % 4093 + 1;
    }
    if (inflate.Complete() && inflate.Produced() != produced)
        fuzzsupport::PrivateFolder::Fail("the stream counted other bytes than it handed over");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::InputReader input(data, size);
    const uint8_t selector = input.Byte();
    const uint32_t expected = input.U32();
    const uint32_t prefix = input.Byte();
    const int which = selector & 7;
    const bool roundTrip = (selector & 0x08) != 0;
    uint8_t key[16] = {};
    const bool withKey = (selector & 0x10) != 0;
    if (withKey)
        for (uint8_t& k : key)
            k = input.Byte();
    std::string_view rest = input.Rest();

    if (which == kZlibStream || which == kRawZlibStream)
    {
        RunStream(which == kZlibStream, expected, rest);
        fuzzsupport::EndRun();
        return 0;
    }
    const sCodec& codec = kCodecs[which];
    if (!codec.compression)
    {
        // Keys are process-wide: every run starts from the state its input names.
        ZP::IEncoder* encoder = ZP::GetEncodeMgr().GetEncoder(codec.method);
        encoder->ClearKey();
        if (withKey) encoder->SetKey(key, sizeof(key));
    }
    // The LZMA encoder sets up its 16 MiB dictionary for every call (a fifth of a second here): its
    // round trips would take most of the run's time, and it only ever codes the publisher's own files.
    const bool lzmaEncoder = codec.compression && codec.method == ZP::kZipLzma;
    if (roundTrip)
    {
        char* coded = nullptr;
        uint32_t codedLength = 0;
        if (!lzmaEncoder && Encode(codec, &coded, &codedLength, rest, prefix))
        {
            char* back = nullptr;
            if (!Decode(codec, &back, static_cast<uint32_t>(rest.size()),
                        std::string_view(coded, codedLength), prefix))
                fuzzsupport::PrivateFolder::Fail("coded data does not decode");
            if (!rest.empty() && std::memcmp(back, rest.data(), rest.size()) != 0)
                fuzzsupport::PrivateFolder::Fail("coded data decodes to other bytes");
            ZP::FreeBuffer(back);
            ZP::FreeBuffer(coded);
        }
    }
    else
    {
        char* out = nullptr;
        if (Decode(codec, &out, expected, rest, prefix))
        {
            // A decoder that says yes has produced exactly the promised bytes, the prefix unchanged.
            volatile char sum = 0;
            for (uint32_t i = 0; i < expected; ++i)
                sum = static_cast<char>(sum + out[i]);
            if (prefix > 0 && std::memcmp(out, rest.data(), prefix) != 0)
                fuzzsupport::PrivateFolder::Fail("the prefix did not pass unchanged");
            ZP::FreeBuffer(out);
        }
    }
    fuzzsupport::EndRun();
    return 0;
}
