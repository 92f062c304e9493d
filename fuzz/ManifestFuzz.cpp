// The signed manifest and the deltas it names, as a player reads them from a server. Input:
//   byte 0      0: the rest is a manifest; 1: a delta applied to a base
//   for a delta: bytes 1-4 the length of the base (little-endian, cut to what follows), bytes 5-8
//               the result size the manifest states (cut to 1 MiB, as a run must end), then the
//               base, then the delta
// A manifest that reads must write back to one that reads the same; a delta that applies must give
// exactly the stated size.
#include "fuzz/FuzzSupport.h"
#include "zpak/delta/Delta.h"
#include "zpak/info/Manifest.h"
#include "zpak/message/ResultCodes.h"

namespace
{
uint32_t U32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] == 0)
    {
        ZP::sManifest manifest;
        if (ZP::ReadManifest(rest, manifest) != ZP::kResultOk) return 0;
        std::string again;
        ZP::sManifest reread;
        if (ZP::WriteManifest(manifest, again) != ZP::kResultOk ||
            ZP::ReadManifest(again, reread) != ZP::kResultOk || !(reread == manifest))
            fuzzsupport::PrivateFolder::Fail("a manifest that reads does not write back the same");
        return 0;
    }
    if (size < 9) return 0;
    const size_t baseLength = std::min<size_t>(U32(data + 1), size - 9);
    const uint64_t stated = U32(data + 5) % (1u << 20);
    const std::string_view base(reinterpret_cast<const char*>(data + 9), baseLength);
    const std::string_view delta(reinterpret_cast<const char*>(data + 9 + baseLength), size - 9 - baseLength);
    std::string out;
    if (ZP::ApplyDelta(base, delta, stated, out) == ZP::kResultOk && out.size() != stated)
        fuzzsupport::PrivateFolder::Fail("a delta gave another size than the one stated");
    return 0;
}
