// What the resource module's readers share whichever system they run on: the names, the index and
// the bitmap file header. The readers themselves are ZipResourceModule.cpp (Linux) and
// win32/resource/ResourceModule.cpp.
#include "platform/resource/ResourceModule.h"
#include "platform/resource/ResourceIndex.h"

#include <algorithm>
#include <cstdint>

namespace platform::resource
{
namespace
{
// Lowers only A to Z, with no locale, so type names fold the same way on every system and any
// other byte is kept as it is.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Applied after lowering, so upper-case letters pass too; any other byte, such as '.', '-' or one
// above 127, makes the name invalid.
bool IsTypeChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Nine decimal digits reach at most 999,999,999, which fits an int, so the id built below cannot
// overflow.
constexpr size_t kMaxIdDigits = 9;

// Reads the bytes through unsigned char so those at or above 0x80 do not sign-extend; p must have
// four readable bytes.
uint32_t Little32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | (uint32_t(u[1]) << 8) | (uint32_t(u[2]) << 16) | (uint32_t(u[3]) << 24);
}

uint16_t Little16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(u[0] | (u[1] << 8));
}

// Appends v lowest byte first: 0x12345678 gives 78 56 34 12.
void PutLittle32(std::vector<char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

constexpr size_t kBitmapFileHeaderBytes = 14;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;
} // namespace

const char* ResourceErrorText(eResourceError error)
{
    switch (error)
    {
    case eResourceError::None:
        return "no error";
    case eResourceError::PackMissing:
        return "resource pack missing or unreadable";
    case eResourceError::PackInvalid:
        return "resource pack is not a valid pack";
    case eResourceError::NotFound:
        return "resource not found";
    case eResourceError::TooLarge:
        return "resource too large";
    case eResourceError::EntryCorrupt:
        return "resource data corrupt";
    }
    // Reached only for a value outside the listed enumerators.
    return "unknown resource error";
}

// "CSV/113.csv" gives type "csv" and id 113, and "csv/113" works too; "/113", "csv", "csv/",
// "csv/x1.csv", "csv/1.d/x.csv" and "csv/1234567890" are refused. type and id are written only on
// success.
bool ParseEntryName(std::string_view name, std::string& type, int& id)
{
    size_t slash = name.find('/');
    if (slash == 0 || slash == std::string_view::npos) return false;
    std::string lowered;
    for (char c : name.substr(0, slash))
    {
        char l = LowerAscii(c);
        if (!IsTypeChar(l)) return false;
        lowered += l;
    }
    std::string_view rest = name.substr(slash + 1);
    std::string_view digits = rest.substr(0, rest.find('.'));
    if (digits.empty() || digits.size() > kMaxIdDigits) return false;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    // The extension only tells the format; it must not hide another folder level.
    if (rest.find('/') != std::string_view::npos) return false;
    // Leading zeros are accepted, so "csv/007.csv" gives id 7.
    int value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    type = std::move(lowered);
    id = value;
    return true;
}

// False, keeping the first entry, when the key is already there; since Key lowers the type and the
// id is a number, "CSV/7.csv" and "csv/007.bmp" count as the same pair.
bool CResourceIndex::Add(std::string_view type, int id, const sIndexedResource& entry)
{
    return m_entries.emplace(Key(type, id), entry).second;
}

// Builds the one key form that Add and Find both use, so lookups ignore ASCII case: ("Bitmap",
// 101) gives "bitmap/101".
std::string CResourceIndex::Key(std::string_view type, int id)
{
    std::string key;
    for (char c : type)
        key += LowerAscii(c);
    key += '/';
    key += std::to_string(id);
    return key;
}

const sIndexedResource* CResourceIndex::Find(std::string_view type, int id) const
{
    // Negative ids are answered null without building a key.
    if (id < 0) return nullptr;
    auto found = m_entries.find(Key(type, id));
    return found == m_entries.end() ? nullptr : &found->second;
}

std::vector<int> CResourceIndex::Ids(std::string_view type) const
{
    // Key(type, 0) gives "csv/0"; dropping the last character leaves "csv/", and the slash keeps
    // "csv" from matching keys of a type such as "csvx".
    std::string prefix = Key(type, 0);
    prefix.pop_back();
    std::vector<int> ids;
    for (const auto& [key, entry] : m_entries)
        if (key.compare(0, prefix.size(), prefix) == 0) ids.push_back(std::stoi(key.substr(prefix.size())));
    // Key order is text order at best, where "csv/10" comes before "csv/9", so the ids are sorted
    // as numbers here.
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool BitmapFileFromDib(const char* dib, size_t size, std::vector<char>& out)
{
    out.clear();
    if (!dib || size < 12 || size > kMaxResourceBytes) return false;
    uint32_t infoSize = Little32(dib);
    uint32_t bitCount = 0;
    uint64_t masks = 0;
    uint64_t paletteBytes = 0;
    if (infoSize == 12)
    {
        // The core header: three-byte palette entries, always a full palette below 16 bits.
        bitCount = Little16(dib + 10);
        // For 8 bits this is 3 << 8 = 768 palette bytes.
        if (bitCount <= 8) paletteBytes = 3ull << bitCount;
    }
    else
    {
        // Header sizes from 40 to 124 are taken and must lie inside dib; the reads below end at
        // byte 36, inside any such header.
        if (infoSize < 40 || infoSize > 124 || size < infoSize) return false;
        bitCount = Little16(dib + 14);
        uint32_t compression = Little32(dib + 16);
        uint32_t used = Little32(dib + 32);
        // Only the 40-byte header keeps its colour masks after itself; the later ones hold them.
        if (infoSize == 40 && compression == kBiBitfields) masks = 12;
        if (infoSize == 40 && compression == kBiAlphaBitfields) masks = 16;
        // A non-zero used count wins; otherwise up to 8 bits means a full 2^bitCount palette and
        // deeper bitmaps have none. In 64 bits, so a huge used count cannot wrap before the check
        // against size: 8 bits with used 0 gives 256 colours, 1024 bytes.
        uint64_t colours = used != 0 ? used : (bitCount <= 8 ? 1ull << bitCount : 0);
        paletteBytes = colours * 4;
    }
    if (bitCount == 0 || bitCount > 32) return false;
    // Where the pixels start inside dib: a 40-byte 8-bit header without masks gives 40 + 0 + 1024
    // = 1064, which must not pass size.
    uint64_t pixels = uint64_t(infoSize) + masks + paletteBytes;
    if (pixels > size) return false;
    out.reserve(kBitmapFileHeaderBytes + size);
    out.push_back('B');
    out.push_back('M');
    // Both 32-bit fields fit because size is at most kMaxResourceBytes.
    PutLittle32(out, static_cast<uint32_t>(kBitmapFileHeaderBytes + size));
    PutLittle32(out, 0); // two reserved words
    // The file's pixel offset counts the 14-byte header too, so 1064 becomes 1078.
    PutLittle32(out, static_cast<uint32_t>(kBitmapFileHeaderBytes + pixels));
    out.insert(out.end(), dib, dib + size);
    return true;
}

bool CResourceModule::Contains(std::string_view type, int id) const
{
    return Index().Find(type, id) != nullptr;
}

size_t CResourceModule::SizeOf(std::string_view type, int id) const
{
    const sIndexedResource* entry = Index().Find(type, id);
    // An entry of size 0 gives 0 as well; Contains tells the two cases apart.
    return entry ? entry->size : 0;
}

std::vector<int> CResourceModule::Ids(std::string_view type) const
{
    return Index().Ids(type);
}

eResourceError CResourceModule::Read(std::string_view type, int id, std::vector<char>& out) const
{
    // Cleared before any check, so every failure leaves out empty.
    out.clear();
    const sIndexedResource* entry = Index().Find(type, id);
    if (!entry) return eResourceError::NotFound;
    // The index's size is checked against the limit here, before the system's reader is asked for
    // the bytes.
    if (entry->size > kMaxResourceBytes) return eResourceError::TooLarge;
    return ReadIndexed(*entry, out);
}

} // namespace platform::resource
