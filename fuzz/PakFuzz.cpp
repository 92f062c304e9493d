// A pak from outside (a damaged game folder, a pak handed around by players): the input is written
// as the main pak of a set in the private folder, opened read-only (header, info table, every live
// record listed and read back), then opened for writing and put through the repair step (verify
// every record, apply the repair list it wrote, compact).
//
// A pak keeps its info table at 500 KB and its data from 15 MiB on, so the input holds only the
// three parts and they are written to their places in a sparse file:
//   bytes 0-43   the header
//   bytes 44-47  the length of the table part (little-endian; cut to what the input holds)
//   then         the table part, written at the table's offset
//   the rest     the data part, written at the data's offset
#include "fuzz/FuzzSupport.h"
#include "zpak/pak/PakMgr.h"
#include "zpak/repair/PakRepairUtil.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr size_t kHeaderPart = 44;

std::wstring WritePak(const std::wstring& path, std::string_view input)
{
    std::string_view header = input.substr(0, std::min(input.size(), kHeaderPart));
    fuzzsupport::InputReader lengths(reinterpret_cast<const uint8_t*>(input.data()) + header.size(),
                                     input.size() - header.size());
    uint32_t tableLength = lengths.U32();
    std::string_view rest = lengths.Rest();
    std::string_view table = rest.substr(0, std::min<size_t>(tableLength, rest.size()));
    std::string_view dataPart = rest.substr(table.size());
    platform::fs::File file;
    bool written =
        file.Open(path, platform::fs::eOpenMode::CreateAlways) && file.WriteAll(header.data(), header.size());
    if (written && !table.empty())
        written = file.Seek(ZP::CPak::kTableOffset, platform::fs::eSeekOrigin::Begin) &&
                  file.WriteAll(table.data(), table.size());
    if (written && !dataPart.empty())
        written = file.Seek(ZP::CPak::kDataOffset, platform::fs::eSeekOrigin::Begin) &&
                  file.WriteAll(dataPart.data(), dataPart.size());
    if (!written) fuzzsupport::PrivateFolder::Fail("cannot write the pak");
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::PrivateFolder& folder = fuzzsupport::PrivateFolder::Get();
    std::wstring game = folder.Fresh(L"game");
    std::wstring pakPath = WritePak(folder.Join(L"game/res.pak"), fuzzsupport::Bytes(data, size));
    {
        ZP::CPakMgr set;
        if (set.OpenSet(pakPath, false) == ZP::kResultOk)
        {
            std::vector<std::wstring> names;
            set.ListAllNames(names);
            set.ListDirAll(L"", names);
            for (const ZP::CFileInfo* record : set.MergedIndex())
            {
                if (!record || record->base.Loc != ZP::kLocPak || record->base.deleted == 1) continue;
                if (ZP::CPak* pak = set.VolumeAt(record->Volume)) pak->CheckRecord(*record, false);
            }
        }
    }
    {
        ZP::CPakMgr set;
        if (set.OpenSet(pakPath, true, false) == ZP::kResultOk)
        {
            ZP::CPakRepairUtil repair;
            repair.SetVerifyAlways(true);
            repair.Run(&set, L"res.pak", game, true);
        }
    }
    fuzzsupport::EndRun();
    return 0;
}
