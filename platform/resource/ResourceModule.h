#pragma once
// The resource module FWLDRS.dll: opened once, like a loaded resource library, then asked for
// resources by type name and numeric id. On Linux it is a ZIP pack whose entries are named
// "<type>/<id>.<ext>" ("csv/113.csv", "bitmap/101.bmp", "dialog/142.json"); on Windows it is a
// resource-only DLL holding the same resources ("bitmap" as bitmap resources, "csv" and "dialog" as
// resource types of those names).
//
// The module is untrusted input (it arrives through the self-update). Its index is read once at
// open and checked there: names outside the pattern are ignored, a type/id pair named twice refuses
// the module, and no resource or index may exceed the limits below. Reads check the size the index
// promised (and, in a pack, the entry's CRC).
//
// Thread contract: a module may be read from several threads at once; reads are serialised inside.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::resource
{

// Largest resource the launcher will hold in memory (the biggest skin bitmap is far below this).
constexpr size_t kMaxResourceBytes = 16u << 20;
// Most entries a pack may list; a directory beyond this is refused rather than indexed.
constexpr size_t kMaxPackEntries = 4096;
// Longest entry name read from the directory.
constexpr size_t kMaxEntryNameBytes = 255;

enum class eResourceError
{
    None,
    PackMissing,  // the pack file does not exist or cannot be opened
    PackInvalid,  // not a pack (a DLL with resources on Windows), or its index breaks the rules above
    NotFound,     // no entry of that type and id
    TooLarge,     // the entry is larger than kMaxResourceBytes
    EntryCorrupt, // the entry's data cannot be inflated, has another size, a wrong CRC or lies
                  // outside the module
};

// A short English description for logs and test output.
const char* ResourceErrorText(eResourceError error);

class CResourceIndex;
struct sIndexedResource;

class CResourceModule
{
public:
    // Opens the module at path and indexes it. Null on failure, with the reason in error.
    static std::unique_ptr<CResourceModule> Open(std::wstring_view path, eResourceError* error = nullptr);
    ~CResourceModule();
    CResourceModule(const CResourceModule&) = delete;
    CResourceModule& operator=(const CResourceModule&) = delete;

    const std::wstring& Path() const { return m_path; }

    // Type names compare without regard to ASCII case, as resource type names do.
    bool Contains(std::string_view type, int id) const;
    // Size of what Read returns, as the index gives it; 0 when absent.
    size_t SizeOf(std::string_view type, int id) const;
    // The entry's bytes, exactly; out is cleared first.
    eResourceError Read(std::string_view type, int id, std::vector<char>& out) const;
    // Every "<type>" entry id, ascending.
    std::vector<int> Ids(std::string_view type) const;

private:
    struct sImpl; // the system's own reader: the open pack or the loaded library, and its index

    CResourceModule(std::wstring path, std::unique_ptr<sImpl> impl);
    const CResourceIndex& Index() const;
    // The system's read of an entry the index holds and whose size is within the limit.
    eResourceError ReadIndexed(const sIndexedResource& entry, std::vector<char>& out) const;

    std::wstring m_path;
    std::unique_ptr<sImpl> m_impl;
};

// A bitmap resource holds the bitmap without the 14-byte file header of a .bmp file; readers get
// the file's bytes. Rebuilds that header in front of dib, working out where the pixels start from
// the info header, its colour masks and palette. False when dib is no bitmap of a known layout.
bool BitmapFileFromDib(const char* dib, size_t size, std::vector<char>& out);

// Parses "<type>/<id>.<ext>" (or without extension) into a lower-case type and a decimal id of at
// most nine digits. False for any other name, folders included.
bool ParseEntryName(std::string_view name, std::string& type, int& id);

} // namespace platform::resource
