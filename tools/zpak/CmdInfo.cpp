// "info": dumps a ".info" list file.
#include "platform/text/TextCodec.h"
#include "tools/zpak/Commands.h"
#include "tools/zpak/Printable.h"
#include "zpak/file/File.h"
#include "zpak/info/FileInfoUtil.h"
#include "zpak/message/PatchSystemMessage.h"

#include <cstdio>

namespace zpak_cli
{

// Opens the list file in Operand(0), loads every record through CFileInfoUtil::LoadFileList and
// prints the header's three lengths, then one tab-separated row per record.
int CmdInfo(const CCommandLine& line)
{
    std::wstring path = platform::text::Utf8ToWide(line.Operand(0));
    ZP::CFile file;
    int r = file.Open(path.c_str(), ZP::kModeRead, 0);
    if (r != ZP::kResultOk) return PrintError(r, "open", path);
    ZP::vFileInfo list;
    ZP::sFileListSaveLoad header;
    // LoadFileList fills the records through header.list, so it has to point at the vector before
    // the call.
    header.list = &list;
    r = ZP::CFileInfoUtil::LoadFileList(&file, &header);
    if (r != ZP::kResultOk) return PrintError(r, "read", path);
    std::printf("len1 %u\nlen2 %u\nlen3 %u\n", header.sizes.len1, header.sizes.len2, header.sizes.len3);
    // The column names match the printf fields below in order; the split literal joins back into
    // "OrgCrc".
    std::printf("Name\tLoc\tdeleted\tFilePos\tsize\tOrgSize\tzip\tenc\tunzipsize\tFileTime\tDate\tTime\tOrgCr"
                "c\tZipCrc\t"
                "CrcSign\n");
    for (const ZP::CFileInfo* rec : list)
    {
        const ZP::sFileInfoBase& b = rec->base;
        // Date and Time print as zero-padded decimals of 8 and 6 digits and the CRCs as 8 hex
        // digits; the last column reads "CRC2" only for records with HasCrc.
        std::printf("%s\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%08u\t%06u\t%08x\t%08x\t%s\n",
                    PrintableName(rec->Name()).c_str(), b.Loc, b.deleted, b.FilePos, b.size, b.OrgSize, b.zip,
                    b.enc, b.unzipsize, b.FileTime, b.Date, b.Time, b.OrgCrc, b.ZipCrc,
                    rec->HasCrc() ? "CRC2" : "");
    }
    return 0;
}

} // namespace zpak_cli
