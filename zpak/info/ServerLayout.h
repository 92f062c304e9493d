#pragma once
// Where a patch server keeps its files, below the root every server URL points at. The publisher
// writes this layout and the downloader reads it, so both take every path from here: a path
// spelled differently on one side would only show as a failed patch.
#include <cstdint>
#include <string>

namespace ZP
{
class CFileInfo;

// The version record: which list is the current one (and, signed, its list version).
std::wstring VersionRecordPath();
// The list archive of an unsigned server, and what a version record naming none means.
std::wstring DefaultListArchivePath();
// The name (without folder and extension) of the list archive at DefaultListArchivePath().
std::wstring DefaultListTitle();
// The name of a signed list archive of version: a signature covers its path, so an older list
// cannot be served under the name of a newer one.
std::wstring SignedListTitle(uint32_t version);
// "Info/<title>.zip": the list archive of that name.
std::wstring ListArchivePath(const std::wstring& title);
std::wstring SignedListArchivePath(uint32_t version);
// "Info/<title>.info": the plain list the publisher writes before packing it.
std::wstring PlainListPath(const std::wstring& title);
// The list's entry inside a list archive of that title.
std::wstring ListEntryInArchive(const std::wstring& title);
// Whether a list path names an archive (the list is inside it) rather than a plain list.
bool IsListArchive(const std::wstring& listPath);
// The options of the tree's last publish, which the next one takes up (launchers never read it).
std::wstring PublishOptionsPath();
// "Datas/<name>_<date>_<time>.dat" with date as 8 and time as 6 digits.
std::wstring DataFilePath(const std::wstring& name, uint32_t date, uint32_t time);
// The same for a list record; a record without a date is stamped with its file time, in local time.
std::wstring DataFilePath(const CFileInfo& record);
// The record's data file under a server base URL (no trailing slash).
std::wstring DataFileUrl(const std::wstring& base, const CFileInfo& record);
// The delta that turns the content of size baseSize and CRC-32 baseCrc into the record's current
// content: "Deltas/<name>_<date>_<time>_<baseCrc as 8 hex digits>_<baseSize>.zpd".
std::wstring DeltaFilePath(const CFileInfo& record, uint32_t baseSize, uint32_t baseCrc);
// The signed manifest of a list version: "Info/Manifest_<version>.vmf".
std::wstring ManifestPath(uint32_t listVersion);
// The signature file served beside path (a server path or a URL).
std::wstring SignatureOf(const std::wstring& path);
} // namespace ZP
