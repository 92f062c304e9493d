/*
 * Backs the registry store with the Windows registry. Each Key holds one open system key in m_db,
 * along with its root, its normalised path and whether it may write. RootHandle and Join turn a
 * root and a path into a base handle and a full sub-key path, and NormalisePath checks and tidies
 * the path first. Open, Create and DeleteTree close the current key before anything else, so a
 * call that fails leaves the Key closed. Strings are UTF-8 on our side and UTF-16 in the registry.
 */
#include "platform/registry/RegistryStore.h"

#include "platform/text/TextCodec.h"
#include "platform/win32/Win32.h"
#include "platform/win32/registry/RegistryAccess.h"

#include <algorithm>
#include <cstdlib>

namespace platform::registry
{
namespace
{
// The store keeps its handle as void*, so every system call casts it back here.
HKEY K(void* key)
{
    return static_cast<HKEY>(key);
}

// Where a root lives. Normally the system's own roots; with VELMORA_REGISTRY_DIR set (tests, the
// demo) both roots are keys below the user's tree named after that folder, so a sandboxed run
// never touches the machine's registry and parallel runs never meet, as with the Linux store.
HKEY RootHandle(eRoot root, std::wstring& prefix)
{
    prefix.clear();
    std::wstring folder;
    if (const wchar_t* dir = _wgetenv(L"VELMORA_REGISTRY_DIR"); dir && *dir) folder = dir;
    if (folder.empty()) return root == eRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    // Separators and the drive colon become '_' so that the folder stays a single key name:
    // C:\tmp\run1 gives C__tmp_run1.
    for (wchar_t& c : folder)
        if (c == L'\\' || c == L'/' || c == L':') c = L'_';
    prefix = L"Software\\Velmora Registry Sandbox\\" + folder +
             (root == eRoot::LocalMachine ? L"\\LocalMachine" : L"\\CurrentUser");
    // Both sandboxed roots are in the user's tree, told apart only by the LocalMachine or
    // CurrentUser ending of the prefix.
    return HKEY_CURRENT_USER;
}

// The path with empty parts dropped; false when a part is too long.
bool NormalisePath(std::wstring_view path, std::wstring& out)
{
    out.clear();
    size_t i = 0;
    while (i <= path.size())
    {
        size_t end = path.find(L'\\', i);
        if (end == std::wstring_view::npos) end = path.size();
        std::wstring_view part = path.substr(i, end - i);
        // A part over the limit rejects the whole path rather than being cut.
        if (part.size() > kMaxKeyNameChars) return false;
        if (!part.empty())
        {
            if (!out.empty()) out.push_back(L'\\');
            out.append(part);
        }
        i = end + 1;
    }
    return true;
}

std::wstring Join(const std::wstring& prefix, const std::wstring& path)
{
    if (prefix.empty()) return path;
    return path.empty() ? prefix : prefix + L"\\" + path;
}
} // namespace

std::wstring StoreFolder()
{
    if (const wchar_t* dir = _wgetenv(L"VELMORA_REGISTRY_DIR"); dir && *dir) return dir;
    return std::wstring();
}

// Gives the root's place as text, for example HKEY_CURRENT_USER\Software\Velmora Registry
// Sandbox\run1\LocalMachine.
std::wstring StoreFile(eRoot root)
{
    std::wstring prefix;
    HKEY handle = RootHandle(root, prefix);
    std::wstring name = handle == HKEY_LOCAL_MACHINE ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER";
    return prefix.empty() ? name : name + L"\\" + prefix;
}

Key::~Key()
{
    Close();
}

// Always succeeds, because each key is opened on its own through Open or Create.
bool Key::OpenStore(eRoot, bool)
{
    return true;
}

bool Key::Create(eRoot root, std::wstring_view path)
{
    Close();
    std::wstring normal;
    if (!NormalisePath(path, normal)) return false;
    std::wstring prefix;
    HKEY base = RootHandle(root, prefix);
    HKEY key = nullptr;
    std::wstring full = Join(prefix, normal);
    const REGSAM access = KeyAccess(eKeyUse::Write, root);
    // An empty path with no sandbox means the root itself, which is opened rather than created.
    if (full.empty())
    {
        if (::RegOpenKeyExW(base, nullptr, 0, access, &key) != ERROR_SUCCESS) return false;
    }
    else if (::RegCreateKeyExW(base, full.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                               nullptr) != ERROR_SUCCESS)
        return false;
    m_db = key;
    m_root = root;
    m_path = normal;
    m_writable = true;
    return true;
}

bool Key::Open(eRoot root, std::wstring_view path, eAccess wanted)
{
    Close();
    std::wstring normal;
    if (!NormalisePath(path, normal)) return false;
    std::wstring prefix;
    HKEY base = RootHandle(root, prefix);
    std::wstring full = Join(prefix, normal);
    HKEY key = nullptr;
    const REGSAM access = KeyAccess(wanted == eAccess::Write ? eKeyUse::Write : eKeyUse::Read, root);
    // A sandbox's root exists once anything was written to it; before that it is an empty root.
    if (full.empty() || normal.empty())
    {
        if (::RegCreateKeyExW(base, full.empty() ? nullptr : full.c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return false;
    }
    else if (::RegOpenKeyExW(base, full.c_str(), 0, access, &key) != ERROR_SUCCESS)
        return false;
    m_db = key;
    m_root = root;
    m_path = normal;
    m_writable = wanted == eAccess::Write;
    return true;
}

void Key::Close()
{
    if (m_db) ::RegCloseKey(K(m_db));
    m_db = nullptr;
    m_writable = false;
}

bool Key::GetValue(std::wstring_view name, sValue& out)
{
    if (!m_db) return false;
    std::wstring wanted(name);
    DWORD type = 0;
    DWORD size = 0;
    // The first query asks only for the size in bytes. The second query fills a buffer of that
    // size, and size then holds what was written.
    if (::RegQueryValueExW(K(m_db), wanted.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    std::string bytes(size, '\0');
    if (::RegQueryValueExW(K(m_db), wanted.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()),
                           &size) != ERROR_SUCCESS)
        return false;
    bytes.resize(size);
    out.type = type;
    if (type == REG_SZ || type == REG_EXPAND_SZ)
    {
        // An odd last byte is dropped and trailing nulls are stripped, so "ab" stored in 6 bytes
        // comes out as the 2-byte UTF-8 "ab".
        std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
        std::copy(bytes.begin(), bytes.begin() + wide.size() * sizeof(wchar_t),
                  reinterpret_cast<char*>(wide.data()));
        while (!wide.empty() && wide.back() == L'\0')
            wide.pop_back();
        out.data = text::WideToUtf8(wide);
    }
    else
        out.data = std::move(bytes);
    return true;
}

bool Key::SetValue(std::wstring_view name, const sValue& value)
{
    // Fails on a closed Key or on a name over kMaxValueNameChars.
    if (!m_db || name.size() > kMaxValueNameChars) return false;
    std::wstring wanted(name);
    std::string bytes;
    if (value.type == kTypeSz || value.type == kTypeExpandSz)
    {
        std::wstring wide = text::Utf8ToWide(value.data);
        // The terminating null is stored too, so "ab" becomes 6 bytes. Other types go as their raw
        // bytes.
        bytes.assign(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(wchar_t));
    }
    else
        bytes = value.data;
    return ::RegSetValueExW(K(m_db), wanted.c_str(), 0, value.type,
                            reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool Key::DeleteValue(std::wstring_view name)
{
    std::wstring wanted(name);
    return m_db && ::RegDeleteValueW(K(m_db), wanted.c_str()) == ERROR_SUCCESS;
}

bool Key::DeleteTree()
{
    // The key's own handle may not delete: the tree is opened again for that.
    if (!m_db || !m_writable || m_path.empty()) return false;
    std::wstring prefix;
    HKEY base = RootHandle(m_root, prefix);
    std::wstring full = Join(prefix, m_path);
    const REGSAM access = KeyAccess(eKeyUse::DeleteTree, m_root);
    // The Key is closed whatever follows, so it must be opened again even when the delete fails.
    Close();
    HKEY key = nullptr;
    if (::RegOpenKeyExW(base, full.c_str(), 0, access, &key) != ERROR_SUCCESS) return false;
    // RegDeleteTreeW by name would look in the native view only; the key itself goes by name in its
    // own view.
    const bool emptied = ::RegDeleteTreeW(key, nullptr) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    // Only the view flag of the access is passed, so the key is deleted in the view it was opened
    // in, and only after its contents are gone.
    return emptied && ::RegDeleteKeyExW(base, full.c_str(), access & KEY_WOW64_RES, 0) == ERROR_SUCCESS;
}

bool Key::ListValueNames(std::vector<std::wstring>& out)
{
    out.clear();
    if (!m_db) return false;
    std::wstring name(kMaxValueNameChars + 1, L'\0');
    for (DWORD i = 0;; ++i)
    {
        // length is reset each round, because the call overwrites it with the count of characters
        // copied, without the null.
        DWORD length = static_cast<DWORD>(name.size());
        LONG r = ::RegEnumValueW(K(m_db), i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) return true;
        if (r != ERROR_SUCCESS) return false;
        out.emplace_back(name.data(), length);
    }
}

bool Key::ListSubKeyNames(std::vector<std::wstring>& out)
{
    out.clear();
    if (!m_db) return false;
    std::wstring name(kMaxKeyNameChars + 1, L'\0');
    for (DWORD i = 0;; ++i)
    {
        DWORD length = static_cast<DWORD>(name.size());
        LONG r = ::RegEnumKeyExW(K(m_db), i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) return true;
        if (r != ERROR_SUCCESS) return false;
        out.emplace_back(name.data(), length);
    }
}

} // namespace platform::registry
