/*
 * Opens a pak set for a command after taking the folder lock, and prints on stderr what each
 * volume's open found damaged. OpenPakSet acquires the lock into the caller's CPakLock before
 * opening, so the lock lasts as long as the caller keeps that object. When a writable open finds
 * the set broken, it opens a second, read-only manager just to report the damage through
 * ReportDamage, which prints through Explain for each damaged volume.
 */
#include "tools/zpak/PakAccess.h"

#include "platform/text/TextCodec.h"
#include "tools/zpak/Printable.h"
#include "zpak/message/ResultCodes.h"

#include <cstdio>

namespace zpak_cli
{
namespace
{
void Explain(const ZP::CPak& pak)
{
    // Each damage flag prints its own line, so one pak can produce several.
    const ZP::sPakDamage& d = pak.Damage();
    const std::string path = PrintableName(pak.Path());
    if (d.notAPak) std::fprintf(stderr, "zpak: %s: no pak header\n", path.c_str());
    if (d.tableUnreadable)
        std::fprintf(stderr, "zpak: %s: the info table cannot be read to its end\n", path.c_str());
    if (d.dropped)
        std::fprintf(stderr, "zpak: %s: %u record(s) unreadable or with data past the end of the file\n",
                     path.c_str(), d.dropped);
    if (d.overlapping)
        std::fprintf(stderr, "zpak: %s: %u record(s) whose data overlap\n", path.c_str(), d.overlapping);
}
} // namespace

int OpenPakSet(ZP::CPakMgr& set, ZP::CPakLock& lock, const std::string& pak, bool write, bool wait)
{
    std::wstring path = platform::text::Utf8ToWide(pak);
    int r = lock.Acquire({ZP::CPakLock::FolderOfPak(path)}, write, wait);
    // A held lock gets this hint before the generic error line that follows.
    if (r == ZP::kErrorPakLocked)
        std::fprintf(stderr, "zpak: %s is in use by another run (try --wait)\n", pak.c_str());
    // When the lock fails the set is never opened.
    if (r != ZP::kResultOk) return PrintError(r, "lock the folder of", path);
    r = set.OpenSet(path, write, false);
    // The read-only manager exists only in this block; r stays the broken code, so the error below
    // is still printed.
    if (r == ZP::kErrorPakBroken)
    {
        // The set was closed again: open it for reading only to say what is wrong.
        ZP::CPakMgr look;
        if (look.OpenSet(path, false) == ZP::kResultOk) ReportDamage(look);
        std::fprintf(stderr, "zpak: %s: damaged, left as it is (a patch run rebuilds it)\n", pak.c_str());
    }
    return r == ZP::kResultOk ? 0 : PrintError(r, "open", path);
}

int ReportDamage(const ZP::CPakMgr& set)
{
    int problems = 0;
    // The loop ends at the first volume index for which VolumeAt returns null.
    for (size_t v = 0; const ZP::CPak* pak = set.VolumeAt(v); ++v)
        if (pak->Damage().Any())
        {
            Explain(*pak);
            ++problems;
        }
    return problems;
}

} // namespace zpak_cli
