// The resource module as Linux has it: a ZIP pack read with minizip, kept open like a loaded library.
#include "platform/fs/FileSystem.h"
#include "platform/fs/ZipOpen.h"
#include "platform/resource/ResourceIndex.h"
#include "platform/resource/ResourceModule.h"

#include <mutex>

namespace platform::resource
{

// first and second of an indexed entry: its offset in the directory and its number there.
struct CResourceModule::sImpl
{
    ~sImpl()
    {
        if (zip) unzClose(zip);
    }

    unzFile zip = nullptr;
    CResourceIndex index;
    std::mutex lock;
};

std::unique_ptr<CResourceModule> CResourceModule::Open(std::wstring_view path, eResourceError* error)
{
    auto fail = [error](eResourceError why)
    {
        if (error) *error = why;
        return std::unique_ptr<CResourceModule>();
    };
    if (error) *error = eResourceError::None;
    if (path.empty() || !platform::fs::IsRegularFile(path)) return fail(eResourceError::PackMissing);
    auto impl = std::make_unique<sImpl>();
    impl->zip = platform::fs::OpenZipForReading(path);
    unzFile zip = impl->zip;
    if (!zip) return fail(eResourceError::PackInvalid);

    unz_global_info64 global;
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK || global.number_entry > kMaxPackEntries)
        return fail(eResourceError::PackInvalid);
    int step = unzGoToFirstFile(zip);
    while (step == UNZ_OK)
    {
        if (impl->index.Count() >= kMaxPackEntries) return fail(eResourceError::PackInvalid);
        char nameBytes[kMaxEntryNameBytes + 1];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nameBytes, sizeof(nameBytes), nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            return fail(eResourceError::PackInvalid);
        std::string type;
        int id = 0;
        // Over-long names cannot be resource names; they are skipped like any other stray entry.
        if (info.size_filename <= kMaxEntryNameBytes &&
            ParseEntryName(std::string_view(nameBytes, info.size_filename), type, id))
        {
            unz64_file_pos position;
            if (unzGetFilePos64(zip, &position) != UNZ_OK) return fail(eResourceError::PackInvalid);
            sIndexedResource entry;
            entry.first = position.pos_in_zip_directory;
            entry.second = position.num_of_file;
            // Sizes beyond the limit are kept as they are so that a read can say TooLarge.
            entry.size = info.uncompressed_size > kMaxResourceBytes
                             ? kMaxResourceBytes + 1
                             : static_cast<size_t>(info.uncompressed_size);
            // Two entries for one resource would make the answer depend on directory order.
            if (!impl->index.Add(type, id, entry)) return fail(eResourceError::PackInvalid);
        }
        step = unzGoToNextFile(zip);
    }
    if (step != UNZ_END_OF_LIST_OF_FILE) return fail(eResourceError::PackInvalid);
    return std::unique_ptr<CResourceModule>(new CResourceModule(std::wstring(path), std::move(impl)));
}

CResourceModule::CResourceModule(std::wstring path, std::unique_ptr<sImpl> impl)
    : m_path(std::move(path)), m_impl(std::move(impl))
{
}

CResourceModule::~CResourceModule() = default;

const CResourceIndex& CResourceModule::Index() const
{
    return m_impl->index;
}

eResourceError CResourceModule::ReadIndexed(const sIndexedResource& entry, std::vector<char>& out) const
{

    std::lock_guard<std::mutex> hold(m_impl->lock);
    unzFile zip = m_impl->zip;
    unz64_file_pos position;
    position.pos_in_zip_directory = entry.first;
    position.num_of_file = entry.second;
    if (unzGoToFilePos64(zip, &position) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
        return eResourceError::EntryCorrupt;
    // One byte more than promised: a stream that goes on past its declared size is caught here.
    out.resize(entry.size + 1);
    size_t got = 0;
    int step = 1;
    while (got < out.size() &&
           (step = unzReadCurrentFile(zip, out.data() + got, static_cast<unsigned>(out.size() - got))) > 0)
        got += static_cast<size_t>(step);
    // The CRC is checked when the entry is closed after reading it to its end.
    int closed = unzCloseCurrentFile(zip);
    if (step < 0 || got != entry.size || closed != UNZ_OK)
    {
        out.clear();
        return eResourceError::EntryCorrupt;
    }
    out.resize(entry.size);
    return eResourceError::None;
}

} // namespace platform::resource
