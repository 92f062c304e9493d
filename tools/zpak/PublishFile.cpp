/*
 * Holds the glob test that picks files by the operator's patterns, and the step that turns a
 * file's plain bytes into the bytes it is served as. Matches is a greedy wildcard matcher with a
 * single backtrack point. TransportForm reads the record's location and zip method, so both must
 * be set before the call. It writes the plain content's check values first, then picks the served
 * form, then writes that form's check values and size. sBuffer frees the encoder's output on every
 * exit.
 */
#include "tools/zpak/PublishFile.h"

#include "platform/text/TextCodec.h"
#include "zpak/codec/ZipMgr.h"
#include "zpak/crc/Crc32.h"
#include "zpak/file/FileBase.h"

namespace zpak_cli
{
namespace
{
// "*" matches any run of characters (also across "/"), case ignored.
bool Matches(const std::wstring& pattern, const std::wstring& text)
{
    // star is the last '*' seen and mark the text position it was tried from; on a mismatch the
    // star swallows one more character. For "a*c" against "abbc": 'a' matches, '*' sets mark 1,
    // 'c' fails on 'b' twice (t goes to 2, then 3), then 'c' matches and the pattern is used up.
    size_t p = 0, t = 0, star = std::wstring::npos, mark = 0;
    while (t < text.size())
    {
        if (p < pattern.size() && pattern[p] == L'*')
            star = p++, mark = t;
        else if (p < pattern.size() &&
                 platform::text::ToUpper(pattern[p]) == platform::text::ToUpper(text[t]))
            ++p, ++t;
        else if (star != std::wstring::npos)
            p = star + 1, t = ++mark;
        else
            return false;
    }
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    // An empty pattern matches only empty text.
    return p == pattern.size();
}

struct sBuffer
{
    char* data = nullptr;
    uint32_t size = 0;
    ~sBuffer() { ZP::FreeBuffer(data); }
};

} // namespace

// An empty pattern list matches no name.
bool MatchesAny(const std::vector<std::wstring>& patterns, const std::wstring& name)
{
    for (const auto& p : patterns)
        if (Matches(p, name)) return true;
    return false;
}

bool TransportForm(const std::string& plain, ZP::CFileInfo& record, std::string& out)
{
    ZP::CCrc32& crc = ZP::CCrc32::Get();
    int32_t sum = 0;
    // The plain content's CRC and signed byte sum are taken before any encoding, so they describe
    // the file whatever form it travels in.
    record.base.OrgCrc = crc.Update(plain.data(), plain.size(), 0, &sum);
    record.base.OrgSum = static_cast<uint32_t>(sum);
    record.base.CrcSign = ZP::CRC_SIGN;
    const bool loose = record.base.Loc == ZP::kLocLoose;
    const bool large = plain.size() >= ZP::kLargeFileBytes;
    out.clear();
    // A loose record never takes LZMA, even when its method asks for it.
    if (!loose && record.base.zip == ZP::kZipLzma)
    {
        sBuffer packed;
        if (!ZP::Compress(ZP::kZipLzma, &packed.data, &packed.size, plain.data(),
                          static_cast<uint32_t>(plain.size())))
            return false;
        out.assign(packed.data, packed.size);
        record.base.unzipsize = static_cast<uint32_t>(plain.size());
    }
    else if (!loose && large)
        out = plain; // moved byte for byte, stored as it is
    else
    {
        // A loose file is deflated first; only if the deflated stream still reaches
        // kLargeFileBytes is it sent raw instead.
        sBuffer stream;
        if (!ZP::Compress(ZP::kZipZlib, &stream.data, &stream.size, plain.data(),
                          static_cast<uint32_t>(plain.size())))
            return false;
        if (loose && stream.size >= ZP::kLargeFileBytes)
            out = plain; // a large loose file travels raw
        else
        {
            out.assign(stream.data, stream.size);
            record.base.unzipsize = static_cast<uint32_t>(plain.size());
        }
    }
    // The sum restarts at 0 so the served form's sum covers out alone.
    sum = 0;
    record.base.ZipCrc = crc.Update(out.data(), out.size(), 0, &sum);
    record.base.ZipSum = static_cast<uint32_t>(sum);
    // size is the served length; unzipsize, set only in the encoded branches, is the plain length.
    record.base.size = static_cast<uint32_t>(out.size());
    return true;
}

} // namespace zpak_cli
