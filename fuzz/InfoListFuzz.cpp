// ".info" list files and the list version record, as they come from the patch server: the same
// bytes are read as both, from memory (the patcher reads them through the same file interface).
#include "fuzz/FuzzSupport.h"
#include "zpak/file/FileMemory.h"
#include "zpak/info/FileInfoUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(fuzzsupport::Bytes(data, size));
    {
        ZP::vFileInfo list;
        ZP::sFileListSaveLoad header;
        header.list = &list;
        ZP::CFileMemory file(bytes);
        if (ZP::CFileInfoUtil::LoadFileList(&file, &header) == ZP::kResultOk)
        {
            // What the patcher does next with a list: totals and the lookup by path.
            uint64_t plain = 0, stored = 0;
            ZP::CFileInfoUtil::SumSizes(&list, &plain, &stored);
            ZP::mapFileInfo byPath(false);
            list.BuildPathMap(byPath);
            for (const ZP::CFileInfo* record : list)
                if (record) byPath.FindByName(record->Name(), ZP::kFindFileName);
        }
    }
    {
        ZP::CFileMemory file(bytes);
        ZP::sListVersion version;
        uint32_t read = 0;
        ZP::CFileInfoUtil::ReadVersionRecord(&file, &version, &read);
    }
    fuzzsupport::EndRun();
    return 0;
}
