// Pak set commands: add, ls, extract, compact, rm.
#include "platform/text/TextCodec.h"
#include "tools/zpak/Commands.h"
#include "tools/zpak/PakAccess.h"
#include "tools/zpak/Printable.h"
#include "tools/zpak/Progress.h"
#include "zpak/codec/ZipMgr.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/NotifyHooks.h"
#include "zpak/file/File.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/pak/PakMgr.h"
#include "zpak/scan/LocalFile.h"

#include <cstdio>
#include <cstring>

namespace zpak_cli
{
namespace
{
std::wstring Wide(const std::string& s)
{
    return platform::text::Utf8ToWide(s);
}

// Reports one item and drops PrintError's result, so the caller counts the failure and decides the
// exit code.
void Warn(std::string_view operation, const std::wstring& name, int code)
{
    PrintError(code, operation, name);
}
} // namespace

// Scans the folder in Operand(1) and adds each file to the pak set in Operand(0), opened for
// writing; a file that cannot be added is reported and counted while the rest still go in, and any
// failure makes the exit code 1.
int CmdAdd(const CCommandLine& line)
{
    const bool wait = line.Has("--wait");
    uint32_t method = ZP::kZipNone;
    if (auto name = line.Value("--method"))
    {
        if (*name == "zlib")
            method = ZP::kZipZlib;
        else if (*name == "lzma")
            method = ZP::kZipLzma;
        else if (*name != "none")
            return UsageError("--method " + *name + ": not none, zlib or lzma");
    }
    std::wstring folder = Wide(line.Operand(1));
    ZP::CLocalFile scan;
    // The folder is scanned before the set is opened, so a folder that cannot be scanned is
    // reported without touching the set.
    if (!scan.Scan(folder, true, false, nullptr, true))
        return PrintError(ZP::kErrorFileSearch, "scan", folder);
    ZP::CPakLock lock;
    ZP::CPakMgr set;
    if (OpenPakSet(set, lock, line.Operand(0), true, wait) != 0) return 1;

    int r;
    uint64_t total = 0, done = 0;
    for (uint64_t size : scan.Sizes())
        total += size;
    CProgressLine progress;
    int failures = 0;
    for (size_t i = 0; i < scan.Count(); ++i)
    {
        const std::wstring& name = scan.Paths()[i];
        // The record's size fields are 32-bit: a file of 4294967296 bytes would be cast to a size
        // of 0, so anything larger than 0xFFFFFFFF is refused.
        if (scan.Sizes()[i] > 0xFFFFFFFFULL || !ZP::CFileInfo::FitsName(name))
        {
            // A cut name would file this file under another one's name.
            Warn("add", name, scan.Sizes()[i] > 0xFFFFFFFFULL ? ZP::kErrorFileSize : ZP::kErrorNameTooLong);
            ++failures;
            continue;
        }
        ZP::CFile source;
        // The folder is normalised to forward slashes without a trailing separator before the
        // scanned relative name is joined to it.
        std::wstring full = ZP::JoinPath(ZP::RemoveTrailingSeparator(ZP::BackslashToSlash(folder)), name);
        if ((r = source.Open(full.c_str(), ZP::kModeRead, 0)) != ZP::kResultOk)
        {
            Warn("open", full, r);
            ++failures;
            continue;
        }
        ZP::CFileInfo record;
        record.SetName(name);
        record.base.Loc = ZP::kLocPak;
        record.base.size = record.base.OrgSize = static_cast<uint32_t>(scan.Sizes()[i]);
        record.base.FileTime = static_cast<uint32_t>(scan.LastWriteTimes()[i]);
        // An empty file stays at kZipNone whatever --method asked for.
        record.base.zip = scan.Sizes()[i] > 0 ? method : ZP::kZipNone;
        record.FillDateTimeIfEmpty();
        if (record.base.size == 0)
        {
            // Nothing to store: an empty file is remembered by its record alone.
            r = set.VolumeAt(0)->AddRecord(new ZP::CFileInfo(record), true);
            // A failed AddRecord is reported as kErrorNoRecord, whatever code it gave.
            if (r != ZP::kResultOk) r = ZP::kErrorNoRecord;
        }
        else
            r = set.AddFile(&source, &record, false);
        if (r != ZP::kResultOk)
        {
            Warn("add", name, r);
            ++failures;
        }
        // Files skipped by the checks above never add to done, so the progress line can finish
        // short of total.
        done += scan.Sizes()[i];
        progress.Update(done, total);
    }
    progress.Finish();
    set.CloseAll();
    return failures ? 1 : 0;
}

// Opens the set read-only and prints one tab-separated row per record of the merged index, with
// the number of the volume holding it.
int CmdLs(const CCommandLine& line)
{
    ZP::CPakLock lock;
    ZP::CPakMgr set;
    if (OpenPakSet(set, lock, line.Operand(0), false, line.Has("--wait")) != 0) return 1;
    std::printf("Name\tVolume\tFilePos\tsize\tOrgSize\tzip\tenc\tdeleted\tLoc\tOrgCrc\n");
    for (const ZP::CFileInfo* rec : set.MergedIndex())
    {
        const ZP::sFileInfoBase& b = rec->base;
        std::printf("%s\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%08x\n", PrintableName(rec->Name()).c_str(),
                    rec->Volume, b.FilePos, b.size, b.OrgSize, b.zip, b.enc, b.deleted, b.Loc, b.OrgCrc);
    }
    // What could be read is listed; a set that could not be read in full is still a failure.
    return ReportDamage(set) ? PrintError(ZP::kErrorPakBroken, "read", Wide(line.Operand(0))) : 0;
}

namespace
{
std::wstring g_extracting;
// Called at the start of each extracted file; a null name clears the remembered one.
void OnExtractFile(const wchar_t* name)
{
    g_extracting = name ? name : L"";
}
} // namespace

// Unpacks the set in Operand(0) into the folder in Operand(1). The lock is declared outside the
// block, so it covers both the damage check and the Unpack, while the first CPakMgr is closed
// before Unpack opens the set again by path.
int CmdExtract(const CCommandLine& line)
{
    const std::wstring pak = Wide(line.Operand(0));
    const std::wstring target = Wide(line.Operand(1));
    ZP::CPakLock lock;
    {
        // A set that cannot be read in full is not extracted in part.
        ZP::CPakMgr set;
        if (OpenPakSet(set, lock, line.Operand(0), false, line.Has("--wait")) != 0) return 1;
        if (ReportDamage(set)) return PrintError(ZP::kErrorPakBroken, "read", pak);
    }
    CProgressLine progress("bytes of the current file");
    ZP::sNotifyHooks& hooks = ZP::GetNotifyHooks();
    hooks.extractFileBegin = OnExtractFile;
    g_extracting.clear();
    ZP::CPakMgr set;
    int r = set.Unpack(pak, target);
    // The hook is removed right after Unpack, so it does not stay installed once this command
    // returns.
    hooks.extractFileBegin = nullptr;
    if (r == ZP::kResultOk) return 0;
    progress.Finish();
    // A result of 0 carries no error code of its own and is reported as kErrorUnpack.
    r = r == 0 ? ZP::kErrorUnpack : r;
    // When a file had begun extracting, the error names that file instead of the pak.
    if (!g_extracting.empty())
    {
        Warn("extract", g_extracting, r);
        return 1;
    }
    return PrintError(r, "extract", pak);
}

int CmdCompact(const CCommandLine& line)
{
    ZP::CPakLock lock;
    ZP::CPakMgr set;
    if (OpenPakSet(set, lock, line.Operand(0), true, line.Has("--wait")) != 0) return 1;
    // A CompactAll that returns false is reported as kErrorStopped.
    return set.CompactAll(true) ? 0 : PrintError(ZP::kErrorStopped, "compact", Wide(line.Operand(0)));
}

// Removes each path given after Operand(0); a path that is not found is reported and counted, the
// others are still removed, and any missing path makes the exit code 1.
int CmdRm(const CCommandLine& line)
{
    ZP::CPakLock lock;
    ZP::CPakMgr set;
    if (OpenPakSet(set, lock, line.Operand(0), true, line.Has("--wait")) != 0) return 1;
    int missing = 0;
    for (size_t i = 1; i < line.OperandCount(); ++i)
    {
        std::wstring name = Wide(line.Operand(i));
        ZP::CFileInfo* record = set.FindByPathAll(name);
        // The record's Volume index picks the volume, so a missing record and a missing volume are
        // both reported as not found.
        ZP::CPak* volume = record ? set.VolumeAt(record->Volume) : nullptr;
        if (!volume)
        {
            Warn("remove", name, ZP::kErrorFileSearch);
            ++missing;
            continue;
        }
        volume->DeleteRecord(ZP::DefaultFolder(L""), record);
    }
    set.CloseAll();
    return missing ? 1 : 0;
}

} // namespace zpak_cli
