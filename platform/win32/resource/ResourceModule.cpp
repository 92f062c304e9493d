// The resource module as Windows has it: a resource-only DLL, mapped with LoadLibraryExW as an image
// that is never run (no code of it is executed, no import resolved), and read through the system's
// resource functions. "bitmap" is the bitmap resource type; every other type is a named one
// ("CSV", "DIALOG"), matched without regard to case as the system matches it.
#include "platform/resource/ResourceModule.h"
#include "platform/resource/ResourceIndex.h"
#include "platform/win32/Win32.h"

#include <cstdint>
#include <cstring>

namespace platform::resource
{
namespace
{
constexpr int kMaxId = 999999999; // the nine digits a pack's entry name may carry

// A module mapped as data carries flags in its low bits; the image starts at the address without them.
const unsigned char* ImageBase(HMODULE module)
{
    return reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(module) & ~uintptr_t(3));
}

// The mapped image's extent from its own headers, to hold every resource the index points at inside.
// The loader checked those headers when it mapped the image.
size_t ImageSize(HMODULE module)
{
    const unsigned char* base = ImageBase(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return 0;
    if (nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        return reinterpret_cast<const IMAGE_NT_HEADERS32*>(nt)->OptionalHeader.SizeOfImage;
    return nt->OptionalHeader.SizeOfImage;
}

bool IsBitmapType(LPCWSTR type)
{
    return IS_INTRESOURCE(type) &&
           reinterpret_cast<uintptr_t>(type) == reinterpret_cast<uintptr_t>(RT_BITMAP);
}

// Our type name for a resource type of the module: "bitmap", or a named type in lower case.
// Empty for types the launcher never asks for (numbered ones, names no pack entry could carry).
std::string TypeName(LPCWSTR type)
{
    if (IS_INTRESOURCE(type)) return IsBitmapType(type) ? "bitmap" : "";
    std::string name;
    for (const wchar_t* c = type; *c; ++c)
    {
        if (*c > 0x7F || name.size() > kMaxEntryNameBytes) return "";
        name += static_cast<char>(*c);
    }
    std::string lowered;
    int id = 0;
    return ParseEntryName(name + "/0", lowered, id) ? lowered : "";
}

// What the enumeration callbacks fill: the index, and whether the module broke a rule on the way.
struct sScan
{
    CResourceIndex* index;
    bool* invalid;
    std::string type; // of the names being enumerated
};

BOOL CALLBACK OnName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param)
{
    auto* scan = reinterpret_cast<sScan*>(param);
    if (scan->index->Count() >= kMaxPackEntries)
    {
        *scan->invalid = true;
        return FALSE;
    }
    // Resources named by strings have no id to be asked for.
    if (!IS_INTRESOURCE(name) || reinterpret_cast<uintptr_t>(name) > uintptr_t(kMaxId)) return TRUE;
    int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    HRSRC found = FindResourceW(module, name, type);
    if (!found)
    {
        *scan->invalid = true;
        return FALSE;
    }
    sIndexedResource entry;
    entry.first = IsBitmapType(type) ? 1 : 0;
    entry.second = reinterpret_cast<uintptr_t>(found);
    size_t size = SizeofResource(module, found);
    if (entry.first) size += 14; // the file header a read puts back
    // Sizes beyond the limit are kept as they are so that a read can say TooLarge.
    entry.size = size > kMaxResourceBytes ? kMaxResourceBytes + 1 : size;
    // The bitmap type and a type named "BITMAP" would both answer for "bitmap".
    if (!scan->index->Add(scan->type, id, entry))
    {
        *scan->invalid = true;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK OnType(HMODULE module, LPWSTR type, LONG_PTR param)
{
    auto* scan = reinterpret_cast<sScan*>(param);
    scan->type = TypeName(type);
    if (scan->type.empty()) return TRUE;
    EnumResourceNamesW(module, type, OnName, param);
    return !*scan->invalid;
}
} // namespace

// first: 1 for a bitmap resource (its file header is rebuilt on read); second: its HRSRC.
struct CResourceModule::sImpl
{
    ~sImpl()
    {
        if (module) FreeLibrary(module);
    }

    HMODULE module = nullptr;
    size_t imageSize = 0;
    CResourceIndex index;
    bool indexInvalid = false;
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
    std::wstring wide = platform::win32::WidePath(path);
    impl->module =
        LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!impl->module)
    {
        DWORD why = GetLastError();
        bool gone = why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND ||
                    why == ERROR_ACCESS_DENIED || why == ERROR_SHARING_VIOLATION;
        return fail(gone ? eResourceError::PackMissing : eResourceError::PackInvalid);
    }
    impl->imageSize = ImageSize(impl->module);
    if (impl->imageSize == 0) return fail(eResourceError::PackInvalid);

    // A module without a resource section fails here: it is no resource module.
    sScan scan{&impl->index, &impl->indexInvalid, {}};
    if (!EnumResourceTypesW(impl->module, OnType, reinterpret_cast<LONG_PTR>(&scan)) || impl->indexInvalid)
        return fail(eResourceError::PackInvalid);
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

    // The mapping is read-only and never changes: reads need no lock.
    HMODULE module = m_impl->module;
    auto found = reinterpret_cast<HRSRC>(static_cast<uintptr_t>(entry.second));
    DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const auto* data = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
    const unsigned char* base = ImageBase(module);
    // A data entry of a hostile module may point anywhere; only the mapped image may be read.
    if (!data || data < base || size > m_impl->imageSize ||
        static_cast<size_t>(data - base) > m_impl->imageSize - size)
        return eResourceError::EntryCorrupt;
    const char* bytes = reinterpret_cast<const char*>(data);
    if (entry.first)
    {
        if (!BitmapFileFromDib(bytes, size, out) || out.size() != entry.size)
        {
            out.clear();
            return eResourceError::EntryCorrupt;
        }
        return eResourceError::None;
    }
    if (size != entry.size) return eResourceError::EntryCorrupt;
    out.assign(bytes, bytes + size);
    return eResourceError::None;
}

} // namespace platform::resource
