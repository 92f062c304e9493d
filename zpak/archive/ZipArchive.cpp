/*
 * Reads and writes zip archives through the minizip-style unz and zip calls behind the platform's
 * open helpers. ExtractZip walks the entries in order and stops at the first problem. It refuses
 * symlinks and names that lead outside the target, and makes folders for names ending in a slash.
 * ReadZipEntry reads one named entry into memory under a byte cap. WriteZip deflates whole source
 * files into a new archive. Each function returns 1 on success or an error code.
 */
#include "zpak/archive/ZipArchive.h"

#include "platform/fs/FileSystem.h"
#include "platform/fs/ZipOpen.h"
#include "platform/text/TextCodec.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/PathSafety.h"
#include "zpak/common/Stopper.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"

#include <vector>

namespace ZP
{
namespace
{
// Unix file type bits kept in the high half of an entry's external attributes by unix tools.
bool IsSymlinkEntry(const unz_file_info64& info)
{
    // A made-by host of 3 is Unix, and 0120000 under the 0170000 type mask is a symlink. For
    // example, external_fa 0xA1FF0000 gives mode 0xA1FF, which is octal 0120777, a symlink.
    unsigned madeBy = (info.version >> 8) & 0xFF;
    unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
    return madeBy == 3 && (mode & 0170000) == 0120000;
}
} // namespace

int ExtractZip(const std::wstring& archivePath, const std::wstring& targetFolder)
{
    static const char* const kWhere = "ZP::ExtractZip";
    unzFile zip = platform::fs::OpenZipForReading(archivePath);
    if (!zip) return ZP_LOG_ERROR(kErrorFileOpen, kWhere), kErrorFileOpen;
    int result = 1;
    int step = unzGoToFirstFile(zip);
    std::vector<char> piece(4096);
    while (step == UNZ_OK)
    {
        if (CStopper::IsStopRequested())
        {
            result = kErrorStopped;
            break;
        }
        // A name that is empty, or too long for the 1024-byte buffer, stops extraction rather than
        // being cut to a different path.
        char nameBytes[1024];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nameBytes, sizeof(nameBytes), nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            info.size_filename == 0 || info.size_filename >= sizeof(nameBytes))
        {
            result = kErrorInvalidData;
            break;
        }
        std::wstring name = platform::text::Utf8ToWide(std::string(nameBytes, info.size_filename));
        // An empty target, from a symlink or from a name PathInside rejects, ends the whole
        // extraction with kErrorInvalidData.
        std::wstring target = IsSymlinkEntry(info) ? std::wstring() : PathInside(targetFolder, name);
        if (target.empty())
        {
            LogWarnF(L"refused archive entry : %s", name.c_str());
            result = kErrorInvalidData;
            break;
        }
        // A name ending in '/' or '\\' is a folder entry: the folder is created and nothing is
        // read.
        if (!name.empty() && (name.back() == L'/' || name.back() == L'\\'))
        {
            CreateFolderTree(target);
            step = unzGoToNextFile(zip);
            continue;
        }
        CreateParentFolders(target);
        platform::fs::File out;
        // CreateAlways truncates any file already at the target.
        if (!out.Open(target, platform::fs::eOpenMode::CreateAlways))
        {
            result = kErrorFileCreate;
            break;
        }
        if (unzOpenCurrentFile(zip) != UNZ_OK)
        {
            result = kErrorInvalidData;
            break;
        }
        int got;
        // A failed write sets got to -1, so the check below treats it like a read error; the entry
        // is still closed first.
        while ((got = unzReadCurrentFile(zip, piece.data(), static_cast<unsigned>(piece.size()))) > 0)
            if (!out.WriteAll(piece.data(), static_cast<size_t>(got)))
            {
                got = -1;
                break;
            }
        // A bad CRC shows up when the entry is closed.
        if (unzCloseCurrentFile(zip) != UNZ_OK || got < 0)
        {
            result = kErrorInvalidData;
            break;
        }
        step = unzGoToNextFile(zip);
    }
    // The loop must end on UNZ_END_OF_LIST_OF_FILE. An empty archive does so at once and succeeds
    // with nothing written; any other step code is invalid data.
    if (result == kResultOk && step != UNZ_END_OF_LIST_OF_FILE) result = kErrorInvalidData;
    unzClose(zip);
    if (result != kResultOk) ZP_LOG_ERROR(result, kWhere);
    return result;
}

int ReadZipEntry(const std::wstring& archivePath, const std::string& entryName, size_t maxBytes,
                 std::string& out)
{
    static const char* const kWhere = "ZP::ReadZipEntry";
    out.clear();
    unzFile zip = platform::fs::OpenZipForReading(archivePath);
    if (!zip) return ZP_LOG_ERROR(kErrorFileOpen, kWhere), kErrorFileOpen;
    int result = 1;
    unz_file_info64 info;
    // The third argument 1 makes the name lookup case-sensitive.
    if (unzLocateFile(zip, entryName.c_str(), 1) != UNZ_OK)
        result = kErrorFileSearch;
    else if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
             info.uncompressed_size > maxBytes || unzOpenCurrentFile(zip) != UNZ_OK)
        result = kErrorInvalidData;
    else
    {
        std::vector<char> piece(65536);
        int got;
        // The loop also stops when the next piece would pass maxBytes, leaving got above 0, which
        // the check below turns into invalid data. With maxBytes 100000, the first 65536-byte
        // piece is kept and the second would make 131072, so the read fails.
        while ((got = unzReadCurrentFile(zip, piece.data(), static_cast<unsigned>(piece.size()))) > 0 &&
               out.size() + static_cast<size_t>(got) <= maxBytes)
            out.append(piece.data(), static_cast<size_t>(got));
        // A bad CRC shows up when the entry is closed.
        if (unzCloseCurrentFile(zip) != UNZ_OK || got != 0) result = kErrorInvalidData;
    }
    unzClose(zip);
    // On any failure out is cleared, so a caller never sees part of an entry.
    if (result != 1)
    {
        out.clear();
        ZP_LOG_ERROR(result, kWhere);
    }
    return result;
}

int WriteZip(const std::wstring& archivePath, const std::vector<sZipEntry>& entries)
{
    CreateParentFolders(archivePath);
    zipFile zip = platform::fs::OpenZipForWriting(archivePath, APPEND_STATUS_CREATE);
    if (!zip) return kErrorFileCreate;
    int result = 1;
    for (const sZipEntry& entry : entries)
    {
        std::string data;
        if (!ReadWholeFile(entry.sourcePath, data))
        {
            result = kErrorFileRead;
            break;
        }
        zip_fileinfo info{};
        // Each source is read whole into memory and deflated at level 9, with the zip64 flag set
        // when it reaches 0xFFFFFFFF bytes.
        if (zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  9, data.size() >= 0xFFFFFFFFu) != ZIP_OK ||
            zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK)
        {
            result = kErrorFileWrite;
            break;
        }
    }
    // The archive is closed even after a failed entry, and zipClose's failure counts only when
    // nothing failed earlier, so the first error is the one returned.
    if (zipClose(zip, nullptr) != ZIP_OK && result == kResultOk) result = kErrorFileWrite;
    return result;
}

} // namespace ZP
