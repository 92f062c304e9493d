/*
 * Builds small resource modules for tests in memory and writes them out: a ZIP archive through the
 * platform's minizip wrapper on Linux, and a PE32+ DLL with one .rsrc section on Windows.
 * WriteResourceLibrary parses each entry name into a type and an id, and groups the bytes in a map
 * of type to id to bytes. It hands that map to ResourceSection for the section bytes, then puts
 * the DOS, PE and section headers in front of them. CBytes is the little-endian byte buffer both
 * stages use. ResourceSection computes the offset of every part before writing any of them, so
 * entries can point forward to parts written later.
 */
#include "tests/support/ResourcePackWriter.h"

#include "platform/fs/FileSystem.h"
#include "platform/fs/ZipOpen.h"
#include "platform/resource/ResourceModule.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <variant>

namespace testsupport
{
namespace
{
bool WriteZipPack(const std::wstring& path, const ResourceEntries& entries, bool stored)
{
    // APPEND_STATUS_CREATE makes a new archive at path.
    zipFile zip = platform::fs::OpenZipForWriting(path, APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    // Method 0 keeps the bytes as they are; otherwise they are deflated at level 9.
    int method = stored ? 0 : Z_DEFLATED;
    for (const auto& [name, data] : entries)
    {
        zip_fileinfo info{};
        // Once a step fails, ok stays false and the && chain skips the calls for the remaining
        // entries, but the loop still runs to its end.
        ok = ok &&
             zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                 stored ? 0 : 9) == ZIP_OK &&
             zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    // The archive is closed even after a failed entry; the result is true only if every entry and
    // the close succeeded.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

class CBytes
{
public:
    size_t Size() const { return m_bytes.size(); }
    void Pad(size_t to) { m_bytes.resize(to, '\0'); }
    // Pads with zero bytes up to a multiple of unit: size 13 with unit 8 gives 16.
    void Align(size_t unit) { Pad((Size() + unit - 1) / unit * unit); }
    // Appends the low n bytes of v, least significant first: Put(0x8664, 2) adds 0x64, then 0x86.
    void Put(uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            m_bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    // Overwrites n bytes already present at offset, in the same order; it fills a slot that was
    // reserved earlier.
    void At(size_t offset, uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            m_bytes[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void Append(const std::string& s) { m_bytes += s; }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

constexpr uint32_t kSectionRva = 0x1000;
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint16_t kBitmapType = 2;
// The high bit of an offset field: in a type entry's first field it marks a name offset, in the
// second a subdirectory.
constexpr uint32_t kSubdirectory = 0x80000000u;

// A resource type: the bitmap type's number or a name. Names sort before numbers, as in the file.
using TypeKey = std::variant<std::wstring, uint16_t>;

// Every directory starts with these 16 bytes; the two counts tell how many 8-byte entries follow,
// named ones first.
void DirectoryHeader(CBytes& out, size_t named, size_t numbered)
{
    out.Put(0, 4); // characteristics
    out.Put(0, 4); // time stamp
    out.Put(0, 4); // version
    out.Put(named, 2);
    out.Put(numbered, 2);
}

// The .rsrc section: the type, name and language directories, the data entries, the type names and
// the data itself, each part after the one before.
std::string ResourceSection(const std::map<TypeKey, std::map<int, std::string>>& types, eLibraryFlaw flaw)
{
    // Offsets come first: the root directory, one directory per type, one 24-byte language
    // directory per resource, 16-byte data entries, then the type names. One bitmap type with ids
    // 1 and 2 gives directories 24 + 32 = 56, languages at 56, data entries at 104 and names at
    // 136.
    size_t directories = 16 + 8 * types.size();
    size_t resources = 0;
    for (const auto& [type, ids] : types)
    {
        directories += 16 + 8 * ids.size();
        resources += ids.size();
    }
    size_t languages = directories;
    size_t dataEntries = languages + resources * (16 + 8);
    size_t names = dataEntries + resources * 16;

    CBytes out;
    size_t named = 0;
    for (const auto& [type, ids] : types)
        named += std::holds_alternative<std::wstring>(type) ? 1 : 0;
    DirectoryHeader(out, named, types.size() - named);
    // The type directories follow the root in map order, and the second loop writes them in that
    // same order, so the offsets given here match.
    size_t nextTypeDirectory = 16 + 8 * types.size();
    size_t nextName = names;
    CBytes nameBytes;
    for (const auto& [type, ids] : types)
    {
        if (const auto* name = std::get_if<std::wstring>(&type))
        {
            // The name's offset is the start of the name area plus the bytes of the names queued
            // so far; a name is stored as its length in UTF-16 units, followed by those units.
            out.Put(kSubdirectory | (nextName + nameBytes.Size()), 4);
            nameBytes.Put(name->size(), 2);
            for (wchar_t c : *name)
                nameBytes.Put(static_cast<uint16_t>(c), 2);
        }
        else
            out.Put(std::get<uint16_t>(type), 4);
        out.Put(kSubdirectory | nextTypeDirectory, 4);
        nextTypeDirectory += 16 + 8 * ids.size();
    }
    size_t nextLanguage = languages;
    for (const auto& [type, ids] : types)
    {
        DirectoryHeader(out, 0, ids.size());
        for (const auto& [id, bytes] : ids)
        {
            out.Put(static_cast<uint32_t>(id), 4);
            // Each resource gets its own language directory, 24 bytes after the one before; in the
            // example these sit at 56 and 80.
            out.Put(kSubdirectory | nextLanguage, 4);
            nextLanguage += 16 + 8;
        }
    }
    size_t nextEntry = dataEntries;
    for (const auto& [type, ids] : types)
        for (size_t i = 0; i < ids.size(); ++i)
        {
            DirectoryHeader(out, 0, 1);
            out.Put(0, 4); // language neutral
            // This offset has no high bit, so it names a 16-byte data entry, at 104 and then 120
            // in the example.
            out.Put(nextEntry, 4);
            nextEntry += 16;
        }
    // The directories end exactly at dataEntries. Padding up to names leaves the data entries zero
    // for now; below, their RVA and size are filled in, while the code page and the reserved field
    // stay zero.
    size_t entriesAt = out.Size();
    out.Pad(names);
    out.Append(nameBytes.Bytes());
    size_t entry = entriesAt;
    for (const auto& [type, ids] : types)
        for (const auto& [id, bytes] : ids)
        {
            // Each resource's bytes start at a multiple of 8 in the section; in the example the
            // first starts at 136, which is RVA 0x1000 + 136.
            out.Align(8);
            uint32_t rva = static_cast<uint32_t>(kSectionRva + out.Size());
            // For the DataOutsideImage flaw the address is replaced by one outside the image,
            // while the size stays true.
            if (flaw == eLibraryFlaw::DataOutsideImage) rva = 0x40000000u;
            out.At(entry, rva, 4);
            out.At(entry + 4, bytes.size(), 4);
            entry += 16;
            out.Append(bytes);
        }
    return out.Bytes();
}
} // namespace

bool WriteResourceLibrary(const std::wstring& path, const ResourceEntries& entries, eLibraryFlaw flaw)
{
    std::map<TypeKey, std::map<int, std::string>> types;
    for (const auto& [name, bytes] : entries)
    {
        std::string type;
        int id = 0;
        // An entry whose name does not parse is skipped; this is not an error.
        if (!platform::resource::ParseEntryName(name, type, id)) continue;
        TypeKey key;
        std::string data = bytes;
        if (type == "bitmap")
        {
            // The bytes must be at least the 14-byte file header and begin with "BM"; the resource
            // keeps only what follows that header.
            if (bytes.size() < 14 || bytes.compare(0, 2, "BM") != 0) return false;
            key = kBitmapType;
            data = bytes.substr(14);
        }
        else
        {
            std::wstring upper;
            for (char c : type)
                upper += static_cast<wchar_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            key = upper;
        }
        // A second entry with the same type and id makes the whole call fail before any file is
        // written.
        if (!types[key].emplace(id, data).second) return false;
    }
    // With NoResources the section is 16 zero bytes, an empty directory that the data directory
    // below does not point at.
    std::string section =
        flaw == eLibraryFlaw::NoResources ? std::string(16, '\0') : ResourceSection(types, flaw);
    // The section size is rounded up once for the file and once for memory. A 300-byte section
    // takes 0x200 bytes in the file, and the image ends at 0x1000 + 0x1000 = 0x2000.
    uint32_t rawSize =
        static_cast<uint32_t>((section.size() + kFileAlignment - 1) / kFileAlignment * kFileAlignment);
    uint32_t imageSize = kSectionRva + static_cast<uint32_t>((section.size() + kSectionAlignment - 1) /
                                                             kSectionAlignment * kSectionAlignment);

    CBytes pe;
    pe.Append("MZ");
    pe.Pad(0x3C);
    pe.Put(0x40, 4); // where the PE header starts
    pe.Append(std::string("PE\0\0", 4));
    pe.Put(0x8664, 2); // x64
    pe.Put(1, 2);      // one section
    pe.Put(0, 4);
    pe.Put(0, 4);
    pe.Put(0, 4);
    // This is 112 bytes of fixed fields plus 16 data directories of 8 bytes each, all written
    // below.
    pe.Put(240, 2);    // the optional header's size
    pe.Put(0x2022, 2); // an executable image, a DLL, large addresses
    pe.Put(0x20B, 2);  // PE32+
    pe.Put(0, 2);      // linker version
    pe.Put(0, 4);      // code
    pe.Put(rawSize, 4);
    pe.Put(0, 4);
    pe.Put(0, 4); // no entry point
    pe.Put(0, 4);
    pe.Put(0x180000000ull, 8);
    pe.Put(kSectionAlignment, 4);
    pe.Put(kFileAlignment, 4);
    pe.Put(6, 2); // system version 6.0
    pe.Put(0, 2);
    pe.Put(0, 4); // image version
    pe.Put(6, 2); // subsystem version 6.0
    pe.Put(0, 2);
    pe.Put(0, 4);
    pe.Put(imageSize, 4);
    pe.Put(kFileAlignment, 4); // headers
    pe.Put(0, 4);              // checksum
    pe.Put(2, 2);              // the graphical subsystem
    pe.Put(0x0160, 2);         // relocatable, NX compatible
    for (uint64_t v : {0x100000ull, 0x1000ull, 0x100000ull, 0x1000ull})
        pe.Put(v, 8);
    pe.Put(0, 4);
    pe.Put(16, 4); // data directories
    for (int i = 0; i < 16; ++i)
    {
        // Index 2 of the data directories is the resource table; all the others stay zero.
        bool resources = i == 2 && flaw != eLibraryFlaw::NoResources;
        pe.Put(resources ? kSectionRva : 0, 4);
        pe.Put(resources ? section.size() : 0, 4);
    }
    pe.Append(std::string(".rsrc\0\0\0", 8));
    pe.Put(section.size(), 4);
    pe.Put(kSectionRva, 4);
    pe.Put(rawSize, 4);
    pe.Put(kFileAlignment, 4);
    pe.Put(0, 4);
    pe.Put(0, 4);
    pe.Put(0, 4);
    pe.Put(0x40000040u, 4); // initialised, readable data
    // The headers end at 0x40 + 4 + 20 + 240 + 40 = 368 bytes. Padding to 0x200 puts the section
    // at the raw offset that the section header names.
    pe.Pad(kFileAlignment);
    pe.Append(section);
    // Zero-fills the file up to the raw size the headers declare.
    pe.Pad(kFileAlignment + rawSize);

#ifdef _WIN32
    std::filesystem::path where(path); // wide: a narrow path would be read in the ANSI code page
#else
    std::filesystem::path where(platform::fs::NativePath(path));
#endif
    std::ofstream file(where, std::ios::binary | std::ios::trunc);
    file.write(pe.Bytes().data(), static_cast<std::streamsize>(pe.Size()));
    // False when the file could not be opened or written.
    return static_cast<bool>(file.flush());
}

bool WriteResourcePack(const std::wstring& path, const ResourceEntries& entries, bool stored)
{
#ifdef _WIN32
    (void)stored;
    // On Windows, stored plays no part, because a DLL is written instead of a pack.
    return WriteResourceLibrary(path, entries);
#else
    return WriteZipPack(path, entries, stored);
#endif
}

} // namespace testsupport
