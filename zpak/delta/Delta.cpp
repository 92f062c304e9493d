/*
 * Makes and applies zstd deltas: the base is referenced as a prefix, so the target is compressed
 * against the old content. Both directions refuse sides above kDeltaLargestFile. Both size the
 * window from base plus result, so the decoder's window limit equals what the encoder used.
 * ApplyDelta checks the frame's stated size and its single-frame length before decoding into
 * exactly targetSize bytes.
 */
#include "zpak/delta/Delta.h"

#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"

#include <zstd.h>

#include <memory>

namespace ZP
{
namespace
{
struct sCCtxFree
{
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct sDCtxFree
{
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// The window must reach from the end of the result back to the start of the base, or matches in
// the base's far part are lost; long-distance matching finds them in large files.
int WindowLogFor(uint64_t span)
{
    // This finds the smallest log within the library's bounds with 2^log at least span. Example: a
    // span of 3 MiB gives 22 (4 MiB). A span beyond the upper bound gets the upper bound.
    const ZSTD_bounds bounds = ZSTD_cParam_getBounds(ZSTD_c_windowLog);
    int log = bounds.lowerBound;
    while (log < bounds.upperBound && (uint64_t{1} << log) < span)
        ++log;
    return log;
}

// 16 MiB of base plus target.
constexpr uint64_t kLongMatchingFrom = 16ull << 20;
} // namespace

int MakeDelta(std::string_view base, std::string_view target, const sDeltaOptions& options, std::string& out)
{
    static const char* const kWhere = "MakeDelta";
    if (base.size() > kDeltaLargestFile || target.size() > kDeltaLargestFile)
    {
        ZP_LOG_ERROR(kErrorDeltaTooLarge, kWhere);
        return kErrorDeltaTooLarge;
    }
    std::unique_ptr<ZSTD_CCtx, sCCtxFree> cctx(ZSTD_createCCtx());
    if (!cctx)
    {
        ZP_LOG_ERROR(kErrorDeltaBad, kWhere);
        return kErrorDeltaBad;
    }
    // Each setting runs only if every earlier one succeeded, so the first failure reaches the
    // single check below.
    const uint64_t span = base.size() + target.size();
    const int windowLog = WindowLogFor(span);
    size_t status = ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, options.level);
    if (!ZSTD_isError(status)) status = ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_windowLog, windowLog);
    if (!ZSTD_isError(status) && span >= kLongMatchingFrom)
        status = ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_enableLongDistanceMatching, 1);
    if (!ZSTD_isError(status)) status = ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_contentSizeFlag, 1);
    if (!ZSTD_isError(status)) status = ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1);
    // A library built without threads refuses workers; the delta is the same without them.
    if (!ZSTD_isError(status) && options.workers > 0)
        (void)ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_nbWorkers, options.workers);
    // The prefix is set last and applies to the one compression that follows.
    if (!ZSTD_isError(status)) status = ZSTD_CCtx_refPrefix(cctx.get(), base.data(), base.size());
    if (ZSTD_isError(status))
    {
        ZP_LOG_ERROR(kErrorDeltaBad, kWhere);
        return kErrorDeltaBad;
    }
    // The buffer is sized to the worst case for the target, then shrunk to the bytes actually
    // written.
    out.resize(ZSTD_compressBound(target.size()));
    const size_t written = ZSTD_compress2(cctx.get(), out.data(), out.size(), target.data(), target.size());
    if (ZSTD_isError(written))
    {
        out.clear();
        ZP_LOG_ERROR(kErrorDeltaBad, kWhere);
        return kErrorDeltaBad;
    }
    out.resize(written);
    return kResultOk;
}

int ApplyDelta(std::string_view base, std::string_view delta, uint64_t targetSize, std::string& out)
{
    static const char* const kWhere = "ApplyDelta";
    out.clear();
    if (base.size() > kDeltaLargestFile || targetSize > kDeltaLargestFile)
    {
        ZP_LOG_ERROR(kErrorDeltaTooLarge, kWhere);
        return kErrorDeltaTooLarge;
    }
    // The frame states its size: it must be the size the manifest states, before anything is held.
    const unsigned long long stated = ZSTD_getFrameContentSize(delta.data(), delta.size());
    // Comparing the stated size with targetSize refuses a frame that would need more than the
    // caller planned for. It also refuses a frame made without a stated size.
    if (stated == ZSTD_CONTENTSIZE_ERROR || stated == ZSTD_CONTENTSIZE_UNKNOWN || stated != targetSize)
    {
        ZP_LOG_ERROR(kErrorDeltaBad, kWhere);
        return kErrorDeltaBad;
    }
    std::unique_ptr<ZSTD_DCtx, sDCtxFree> dctx(ZSTD_createDCtx());
    if (!dctx)
    {
        ZP_LOG_ERROR(kErrorDeltaBad, kWhere);
        return kErrorDeltaBad;
    }
    size_t status =
        ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, WindowLogFor(base.size() + targetSize));
    if (!ZSTD_isError(status)) status = ZSTD_DCtx_refPrefix(dctx.get(), base.data(), base.size());
    if (ZSTD_isError(status))
    {
        ZP_LOG_ERROR(kErrorDeltaBad, kWhere);
        return kErrorDeltaBad;
    }
    out.resize(static_cast<size_t>(targetSize));
    // One frame only: bytes after it would be data the manifest's size does not cover.
    const size_t frame = ZSTD_findFrameCompressedSize(delta.data(), delta.size());
    if (ZSTD_isError(frame) || frame != delta.size())
    {
        out.clear();
        ZP_LOG_ERROR(kErrorDeltaBad, kWhere);
        return kErrorDeltaBad;
    }
    const size_t made = ZSTD_decompressDCtx(dctx.get(), out.data(), out.size(), delta.data(), delta.size());
    // The decoded count must equal targetSize even though the buffer already has that size, so a
    // short result is also refused.
    if (ZSTD_isError(made) || made != targetSize)
    {
        out.clear();
        ZP_LOG_ERROR(kErrorDeltaBad, kWhere);
        return kErrorDeltaBad;
    }
    return kResultOk;
}
} // namespace ZP
