/*
 * Builds the relative server paths for the version record, the list archives, plain lists and
 * manifests under Info/, the data files under Datas/ and the deltas under Deltas/, all with
 * forward slashes. Several paths are built from others: DeltaFilePath derives from DataFilePath,
 * the signed archive from SignedListTitle, and DataFileUrl prefixes a base URL. Changing one of
 * these builders therefore moves every path built on it.
 */
#include "zpak/info/ServerLayout.h"

#include "zpak/common/CommonFunction.h"
#include "zpak/common/Format.h"
#include "zpak/info/FileInfo.h"
#include "zpak/sign/Signature.h"

namespace ZP
{
namespace
{
constexpr const wchar_t* kListFolder = L"Info/";
constexpr const wchar_t* kArchiveExtension = L".zip";
constexpr const wchar_t* kListExtension = L".info";
} // namespace

std::wstring VersionRecordPath()
{
    return L"Version/FileInfoVersion.ver";
}

std::wstring DefaultListTitle()
{
    return L"ServerFiles";
}

std::wstring DefaultListArchivePath()
{
    return ListArchivePath(DefaultListTitle());
}

std::wstring SignedListTitle(uint32_t version)
{
    // For example, version 7 gives ServerFiles_7, whose archive is Info/ServerFiles_7.zip.
    return DefaultListTitle() + L"_" + std::to_wstring(version);
}

std::wstring ListArchivePath(const std::wstring& title)
{
    return kListFolder + title + kArchiveExtension;
}

std::wstring SignedListArchivePath(uint32_t version)
{
    return ListArchivePath(SignedListTitle(version));
}

std::wstring PlainListPath(const std::wstring& title)
{
    return kListFolder + title + kListExtension;
}

std::wstring ListEntryInArchive(const std::wstring& title)
{
    return L"_tmp/" + title + kListExtension;
}

std::wstring PublishOptionsPath()
{
    return std::wstring(kListFolder) + L"PublishOptions.txt";
}

bool IsListArchive(const std::wstring& listPath)
{
    // The extension is compared without regard to case, so .ZIP also counts as a list archive.
    return CompareNoCase(GetExtension(listPath), kArchiveExtension) == 0;
}

std::wstring DataFilePath(const std::wstring& name, uint32_t date, uint32_t time)
{
    // Pads the date to eight digits and the time to six; for example, name a, date 1, time 2 gives
    // Datas/a_00000001_000002.dat.
    return L"Datas/" + name + L"_" + FormatWide(63, L"%08d_%06d", date, time) + L".dat";
}

std::wstring DataFilePath(const CFileInfo& record)
{
    // A record with no Date falls back to a stamp made from its FileTime.
    if (record.base.Date != 0) return DataFilePath(record.Name(), record.base.Date, record.base.Time);
    const std::wstring stamp = TimeStamp(LocalTime(static_cast<time_t>(record.base.FileTime)));
    return L"Datas/" + record.Name() + L"_" + stamp + L".dat";
}

std::wstring SignatureOf(const std::wstring& path)
{
    return path + kSignatureSuffix;
}

std::wstring DeltaFilePath(const CFileInfo& record, uint32_t baseSize, uint32_t baseCrc)
{
    std::wstring data = DataFilePath(record);
    // "Datas/<name>_<date>_<time>.dat" names the same file; the delta sits in a folder of its own.
    data = data.substr(data.find(L'/') + 1);
    // Removes the four-character .dat extension.
    data.resize(data.size() - 4);
    // The base CRC is written as eight hex digits and the base size in decimal; for example, CRC
    // 0xff and size 10 add _000000ff_10.zpd.
    return L"Deltas/" + data + FormatWide(64, L"_%08x_%u.zpd", baseCrc, baseSize);
}

std::wstring ManifestPath(uint32_t listVersion)
{
    // For example, list version 3 gives Info/Manifest_3.vmf.
    return kListFolder + (L"Manifest_" + std::to_wstring(listVersion)) + L".vmf";
}

std::wstring DataFileUrl(const std::wstring& base, const CFileInfo& record)
{
    return base + L"/" + DataFilePath(record);
}

} // namespace ZP
