// The repair list in a game folder (a text file anything on the computer may have written): the input
// is the list, applied to a small pak set as the next patch run applies it, and also read as a
// damaged record's backup file with its trailer.
#include "fuzz/FuzzSupport.h"
#include "zpak/file/FileMemory.h"
#include "zpak/pak/PakMgr.h"
#include "zpak/repair/PakRepair.h"
#include "zpak/repair/PakRepairUtil.h"

namespace
{
// A set whose records the seeds name, built once per process.
const std::wstring& SamplePak()
{
    static const std::wstring path = []
    {
        fuzzsupport::PrivateFolder& folder = fuzzsupport::PrivateFolder::Get();
        folder.Fresh(L"set");
        std::wstring pakPath = folder.Join(L"set/res.pak");
        ZP::CPakMgr set;
        if (set.OpenSet(pakPath, true) != ZP::kResultOk)
            fuzzsupport::PrivateFolder::Fail("cannot create the sample pak");
        const wchar_t* names[] = {L"KVGame/CookedPC/Map0/Package000.upk", L"Binaries/VelmoraGame.ini",
                                  L"KVGame/Localization/KOR/게임문자열.int", L"readme.txt"};
        for (const wchar_t* name : names)
        {
            std::string content = platform::text::WideToUtf8(name) + " content";
            ZP::CFileMemory source(content);
            ZP::CFileInfo record;
            record.SetName(name);
            record.base.Loc = ZP::kLocPak;
            record.base.size = record.base.OrgSize = static_cast<uint32_t>(content.size());
            record.base.FileTime = 1700000000;
            record.FillDateTimeIfEmpty();
            if (set.AddFile(&source, &record, false) != ZP::kResultOk)
                fuzzsupport::PrivateFolder::Fail("cannot fill the sample pak");
        }
        return pakPath;
    }();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring& pakPath = SamplePak();
    fuzzsupport::PrivateFolder& folder = fuzzsupport::PrivateFolder::Get();
    std::wstring list = folder.Write(L"set/repair.info", fuzzsupport::Bytes(data, size));
    {
        // Read-only: the flags stay in memory, so every run starts from the same set.
        ZP::CPakMgr set;
        if (set.OpenSet(pakPath, false) != ZP::kResultOk)
            fuzzsupport::PrivateFolder::Fail("cannot open the sample pak");
        ZP::CPakRepairUtil repair;
        repair.ApplyList(&set, list);
        if (repair.Counter() > set.MergedIndex().Count())
            fuzzsupport::PrivateFolder::Fail("more records marked than the set holds");
    }
    {
        ZP::CFileInfo record;
        int code = 0;
        ZP::CPakRepair::Get().ReadTrailer(&record, list, &code);
    }
    fuzzsupport::EndRun();
    return 0;
}
