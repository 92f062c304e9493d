/*
 * Writes one file of a served tree: identical content is left untouched, an existing file is
 * swapped through ReplaceFileContents, and a new one is written directly.
 */
#include "tools/zpak/ServedFile.h"

#include "platform/fs/FileReplace.h"
#include "tools/zpak/Commands.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/message/ResultCodes.h"

namespace zpak_cli
{

int PutServedFile(const std::wstring& path, std::string_view bytes)
{
    std::string present;
    const bool exists = ZP::FileExists(path);
    // An existing file that cannot be read falls through to replacement rather than failing.
    if (exists && ZP::ReadWholeFile(path, present) && present == bytes) return 1;
    ZP::CreateParentFolders(path);
    const bool done = exists ? platform::fs::ReplaceFileContents(path, bytes.data(), bytes.size()) ==
                                   platform::fs::eReplaceResult::Done
                             : ZP::WriteWholeFile(path, bytes);
    if (!done) return PrintError(ZP::kErrorFileWrite, "write", path), ZP::kErrorFileWrite;
    return 1;
}

} // namespace zpak_cli
