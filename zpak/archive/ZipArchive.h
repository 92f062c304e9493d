#pragma once
// ZIP archives of file lists: extraction on the patch side, writing on the publishing side.
// Entry names are untrusted: absolute names, "..", drive prefixes and symbolic links are refused.
#include <string>
#include <vector>

namespace ZP
{

// Extracts every entry into targetFolder (entry name appended to it). 1, or 14004 for a refused or
// unreadable entry, 14014 when the archive cannot be opened, 14015 when a file cannot be created.
int ExtractZip(const std::wstring& archivePath, const std::wstring& targetFolder);

// Reads the entry of that name (as stored, "/" separators) whole into out, up to maxBytes. 1, 14014
// when the archive cannot be opened, 14021 when it holds no such entry, 14004 for an entry that
// does not read back (a bad CRC, or larger than maxBytes).
int ReadZipEntry(const std::wstring& archivePath, const std::string& entryName, size_t maxBytes,
                 std::string& out);

struct sZipEntry
{
    std::string name; // as stored, "/" separators
    std::wstring sourcePath;
};

// Writes a new archive (deflated entries). 1 or an error code.
int WriteZip(const std::wstring& archivePath, const std::vector<sZipEntry>& entries);

} // namespace ZP
