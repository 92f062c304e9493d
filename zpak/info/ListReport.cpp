// Size totals and the human-readable list report.
#include "platform/text/TextCodec.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Format.h"
#include "zpak/common/NotifyHooks.h"
#include "zpak/common/Stopper.h"
#include "zpak/common/ZpakLimits.h"
#include "zpak/info/FileInfoUtil.h"
#include "zpak/info/ReportOpener.h"
#include "zpak/log/ZpakLog.h"

namespace ZP
{

namespace
{
// The list's records as a read-only view.
std::span<const CFileInfo* const> RecordsOf(const vFileInfo& list)
{
    // A view over the list's storage with no copy; it is valid only while the list is unchanged.
    return {list.Raw().data(), list.Raw().size()};
}
} // namespace

int CFileInfoUtil::SumSizes(const vFileInfo* list, uint64_t* plainTotal, uint64_t* storedTotal)
{
    if (!list) return kErrorInvalidPointer;
    return SumSizes(RecordsOf(*list), plainTotal, storedTotal);
}

// The totals are reset first, so after a stop they hold partial sums. Null records and kLocNoList
// records are skipped. An empty span returns 0, not 1, with both totals at zero.
int CFileInfoUtil::SumSizes(std::span<const CFileInfo* const> records, uint64_t* plainTotal,
                            uint64_t* storedTotal)
{
    if (!plainTotal || !storedTotal) return kErrorInvalidPointer;
    *plainTotal = 0;
    *storedTotal = 0;
    if (records.empty()) return 0;
    for (const CFileInfo* r : records)
    {
        if (CStopper::IsStopRequested()) return kErrorStopped;
        if (!r || r->base.Loc == kLocNoList) continue;
        *plainTotal += r->base.OrgSize;
        *storedTotal += r->base.size;
    }
    return 1;
}

std::wstring CFileInfoUtil::WriteListReport(const std::wstring& stem, const vFileInfo* list,
                                            uint32_t elapsedMs, bool open, IReportOpener* opener)
{
    if (!list) return std::wstring();
    return WriteListReport(stem, RecordsOf(*list), elapsedMs, open, opener);
}

// Returns the path it wrote, or an empty string when there are no records or the write fails. The
// file name is stem followed by _YYYYMMDD_HHMMSS.txt in local time.
std::wstring CFileInfoUtil::WriteListReport(const std::wstring& stem,
                                            std::span<const CFileInfo* const> records, uint32_t elapsedMs,
                                            bool open, IReportOpener* opener)
{
    if (records.empty()) return std::wstring();
    sSystemTime now = LocalNow();
    std::wstring path = FormatWide(limits::kLineChars, L"%s_%04d%02d%02d_%02d%02d%02d.txt", stem.c_str(),
                                   now.year, now.month, now.day, now.hour, now.minute, now.second);
    CreateParentFolders(path);

    std::wstring text;
    text += FormatWide(limits::kLineChars, L"File Count : %d\r\n", static_cast<int>(records.size()));
    // Hours are taken from the milliseconds directly, minutes and seconds from the remainder; for
    // example, 3723000 ms gives 01:02:03.
    uint32_t seconds = elapsedMs / 1000;
    text += FormatWide(limits::kLineChars, L"Time - %02d:%02d:%02d\r\n", elapsedMs / 3600000,
                       (seconds % 3600) / 60, (seconds % 3600) % 60);
    uint64_t plain = 0, stored = 0;
    // The totals appear only when SumSizes returns kResultOk; a stop during the sum leaves them
    // out.
    if (SumSizes(records, &plain, &stored) == kResultOk)
    {
        text += FormatWide(limits::kLineChars, L"\r\nOrgTotalSize : %s\r\n", ByteSizeText(plain).c_str());
        text += FormatWide(1023, L"ZipTotalSize : %s\r\n\r\n", ByteSizeText(stored).c_str());
    }
    sNotifyHooks& hooks = GetNotifyHooks();
    Notify(hooks.listStart, static_cast<uint32_t>(records.size()));
    bool stopped = false;
    uint32_t index = 0;
    for (const CFileInfo* r : records)
    {
        // A stop ends the listing, but the partial report is still written and its path returned;
        // only opening it is skipped.
        if (CStopper::IsStopRequested())
        {
            stopped = true;
            break;
        }
        // Counts skipped records too, so progress reaches records.size().
        ++index;
        if (!r || r->base.Loc == kLocNoList) continue;
        const sFileInfoBase& b = r->base;
        text += FormatWide(
            2047,
            L"%s - %08d_%06d - InfoPos:%d - FilePos:%d - size:%d - unzipsize:%d - zip:%d - enc:%d - "
            L"deleted:%d - Loc:%d\r\n",
            r->Name().c_str(), b.Date, b.Time, b.InfoPos, b.FilePos, b.size, b.unzipsize, b.zip, b.enc,
            b.deleted, b.Loc);
        Notify(hooks.recordName, r->Name().c_str());
        Notify(hooks.listIndexProgress, static_cast<uint32_t>(records.size()), index);
    }
    Notify(hooks.listEnd);
    // Report files are read on Korean systems as ANSI text.
    if (!WriteWholeFile(path, platform::text::WideToMultiByte(text, platform::text::kCodePageKorean)))
    {
        ZP_LOG_ERROR(kErrorFileCreate, "CFileInfoUtil::WriteListReport");
        return std::wstring();
    }
    // Without an opener, ShellReportOpener() opens the report.
    if (open && !stopped) (opener ? opener : ShellReportOpener())->Open(path);
    return path;
}

} // namespace ZP
