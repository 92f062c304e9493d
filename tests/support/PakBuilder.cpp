/*
 * Builds pak entries for tests from in-memory strings. Each content is written to a fresh scratch
 * source file and opened for reading. A record is then made with the entry name, size, fixed time
 * and the chosen codec fields. The file and record go to either a single pak or a pak manager,
 * through one shared template.
 */
#include "tests/support/PakBuilder.h"

#include "zpak/file/File.h"
#include "zpak/pak/Pak.h"
#include "zpak/pak/PakMgr.h"

namespace testsupport
{
namespace
{
// The AddSource overloads let AddTo pick the right add call from the target type alone.
int AddSource(ZP::CPak& pak, ZP::CFile& file, const ZP::CFileInfo& record)
{
    return pak.AddFileData(&file, &record, false);
}
int AddSource(ZP::CPakMgr& set, ZP::CFile& file, const ZP::CFileInfo& record)
{
    return set.AddFile(&file, &record, false);
}
} // namespace

std::unique_ptr<ZP::CFileInfo> PakRecord(const std::wstring& name, const std::string& content, uint32_t loc)
{
    auto record = std::make_unique<ZP::CFileInfo>();
    record->SetName(name);
    record->base.Loc = loc;
    // Both size fields hold the content's byte count; for example, "hello" gives 5 and 5.
    record->base.size = record->base.OrgSize = static_cast<uint32_t>(content.size());
    // This is a fixed constant, so every record built here carries the same file time.
    record->base.FileTime = kPakFileTime;
    record->FillDateTimeIfEmpty();
    return record;
}

template <class Target>
int PakBuilder::AddTo(Target& target, const std::wstring& name, const std::string& content, sPakCodec codec)
{
    // The counter gives each source a name of its own (src/0, src/1, ...), so repeated names or
    // contents never share a source file.
    std::wstring source = m_dir.WriteFile(L"src/" + std::to_wstring(m_counter++), content);
    ZP::CFile file;
    // Returns -1, with nothing added, when the scratch source cannot be opened for reading.
    if (file.Open(source.c_str(), ZP::kModeRead, 0) != ZP::kResultOk) return -1;
    std::unique_ptr<ZP::CFileInfo> record = PakRecord(name, content);
    record->base.zip = codec.zip;
    record->base.enc = codec.enc;
    return AddSource(target, file, *record);
}

int PakBuilder::Add(ZP::CPak& pak, const std::wstring& name, const std::string& content, sPakCodec codec)
{
    return AddTo(pak, name, content, codec);
}

int PakBuilder::Add(ZP::CPakMgr& set, const std::wstring& name, const std::string& content, sPakCodec codec)
{
    return AddTo(set, name, content, codec);
}

} // namespace testsupport
