// The list archive from the patch server, extracted as the patcher extracts it. The target folder
// sits three levels below the run's folder, so an entry that climbs out ("..", an absolute name, a
// link) shows up as something beside it; after every extraction only the archive and the target's
// parents may be there, and nothing in the target may be a symbolic link.
#include "fuzz/FuzzSupport.h"
#include "zpak/archive/ZipArchive.h"

#include <set>
#include <vector>

namespace
{
// The names in folder must be exactly expected.
void ExpectOnly(const std::wstring& folder, const std::set<std::wstring>& expected)
{
    std::vector<platform::fs::sDirEntry> entries;
    platform::fs::ListDirectory(folder, entries);
    std::set<std::wstring> names;
    for (const auto& e : entries)
        names.insert(e.name);
    if (names != expected)
        fuzzsupport::PrivateFolder::Fail("an archive entry was written outside its folder");
}

void ExpectNoLinks(const std::wstring& folder)
{
    std::vector<platform::fs::sDirEntry> entries;
    platform::fs::ListDirectory(folder, entries);
    for (const auto& e : entries)
    {
        if (e.stat.isSymlink) fuzzsupport::PrivateFolder::Fail("an archive entry became a symbolic link");
        if (e.stat.isDirectory) ExpectNoLinks(folder + L"/" + e.name);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::PrivateFolder& folder = fuzzsupport::PrivateFolder::Get();
    std::wstring root = folder.Fresh(L"zip");
    std::wstring target = folder.Fresh(L"zip/a/b/out");
    std::wstring archive = folder.Write(L"zip/list.zip", fuzzsupport::Bytes(data, size));
    ZP::ExtractZip(archive, target);
    ExpectOnly(folder.Path(), {L"zip"});
    ExpectOnly(root, {L"a", L"list.zip"});
    ExpectOnly(root + L"/a", {L"b"});
    ExpectOnly(root + L"/a/b", {L"out"});
    ExpectNoLinks(target);
    fuzzsupport::EndRun();
    return 0;
}
