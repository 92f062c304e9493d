/*
 * Wraps one registry key below m_root: Open creates it or opens it for reading or writing into
 * m_key, and the other methods read, write and delete typed values through it. m_open gates
 * everything: Open refuses while a key is open, and the value methods log and fail until one is.
 * QueryValue works as a two-step size query, first with null data to learn the byte count and then
 * with a buffer; GetNumberValue and GetTextValue make both calls. Failures give 0.
 */
#include "launcher/script/RegistryProcess.h"

#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"

#include <cstring>
#include <cwchar>

namespace reg = platform::registry;

namespace
{
// A null name becomes the empty name.
std::wstring NameOf(const wchar_t* name)
{
    return name ? std::wstring(name) : std::wstring();
}

// The value in the layout QueryValue hands out.
std::string WireBytes(const reg::sValue& value)
{
    // Text types come out as wchar_t text with its terminating zero, so "ab" with 2-byte wchar_t
    // gives 6 bytes. Any other type returns its raw bytes.
    if (value.type == reg::kTypeSz || value.type == reg::kTypeExpandSz)
    {
        std::wstring text = value.AsText();
        std::string bytes(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
        return bytes;
    }
    return value.data;
}
} // namespace

IRegistryProcess::~IRegistryProcess()
{
    CloseKey();
}

// Returns 1 only while no key is open.
int IRegistryProcess::CanOpen()
{
    return m_open ? 0 : 1;
}

int IRegistryProcess::IsOpen()
{
    return m_open ? 1 : 0;
}

// operation and line only go to the log entry for a second open. A failed open or create logs
// nothing and leaves m_open false.
int IRegistryProcess::Open(const wchar_t* subKey, eOpen how, const char* operation, int line)
{
    if (CanOpen() != 1)
    {
        ZP_LOG_ERROR(0, operation, line);
        return 0;
    }
    std::wstring path = subKey ? std::wstring(subKey) : std::wstring();
    bool ok = how == eOpen::Create ? m_key.Create(m_root, path)
                                   : m_key.Open(m_root, path,
                                                how == eOpen::Write ? platform::registry::eAccess::Write
                                                                    : platform::registry::eAccess::Read);
    if (!ok) return 0;
    m_open = true;
    return ZP::kResultOk;
}

int IRegistryProcess::CreateKey(const wchar_t* subKey)
{
    return Open(subKey, eOpen::Create, "IRegistryProcess::CreateRegistry", 39);
}

int IRegistryProcess::OpenForRead(const wchar_t* subKey)
{
    return Open(subKey, eOpen::Read, "IRegistryProcess::OpenRegistry", 52);
}

int IRegistryProcess::OpenForWrite(const wchar_t* subKey)
{
    return Open(subKey, eOpen::Write, "IRegistryProcess::OpenRegistry", 52);
}

int IRegistryProcess::QueryValue(const wchar_t* name, uint32_t* type, void* data, uint32_t* size)
{
    if (IsOpen() != 1)
    {
        ZP_LOG_ERROR(0, "IRegistryProcess::QueryValue", 84);
        return 0;
    }
    reg::sValue value;
    if (!m_key.GetValue(NameOf(name), value)) return 0;
    if (type) *type = value.type;
    std::string bytes = WireBytes(value);
    // Without a size pointer, the call succeeds (returning 1) only as a bare existence and type
    // check with no buffer.
    if (!size) return data ? 0 : 1;
    uint32_t room = *size;
    *size = static_cast<uint32_t>(bytes.size());
    if (!data) return ZP::kResultOk;
    if (room < bytes.size()) return 0;
    std::memcpy(data, bytes.data(), bytes.size());
    return ZP::kResultOk;
}

uint32_t IRegistryProcess::GetNumberValue(const wchar_t* name)
{
    uint32_t type = 0;
    uint32_t size = 0;
    // The first call checks the type and the exact 4-byte size before any copy.
    if (QueryValue(name, &type, nullptr, &size) != ZP::kResultOk || type != kRegTypeDword || size != 4)
        return kRegNoNumber;
    uint32_t value = 0;
    size = sizeof(value);
    if (QueryValue(name, &type, &value, &size) != ZP::kResultOk) return kRegNoNumber;
    return value;
}

std::wstring IRegistryProcess::GetTextValue(const wchar_t* name)
{
    uint32_t type = 0;
    uint32_t size = 0;
    if (QueryValue(name, &type, nullptr, &size) != ZP::kResultOk || type != kRegTypeSz) return std::wstring();
    // The extra zero-filled wchar_t covers a size that is not a whole number of characters; the
    // wcslen trim drops the stored terminator.
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    uint32_t room = static_cast<uint32_t>(buffer.size() * sizeof(wchar_t));
    if (QueryValue(name, &type, buffer.data(), &room) != ZP::kResultOk) return std::wstring();
    buffer.resize(std::wcslen(buffer.c_str()));
    return buffer;
}

int IRegistryProcess::SetNumberValue(const wchar_t* name, uint32_t value)
{
    return SetValue(name, kRegTypeDword, &value, sizeof(value));
}

int IRegistryProcess::SetTextValue(const wchar_t* name, const wchar_t* text)
{
    const wchar_t* t = text ? text : L"";
    // The size counts the terminating zero, so an empty or null text stores 1 wchar_t.
    return SetValue(name, kRegTypeSz, t, static_cast<uint32_t>((std::wcslen(t) + 1) * sizeof(wchar_t)));
}

int IRegistryProcess::SetValue(const wchar_t* name, uint32_t type, const void* data, uint32_t size)
{
    if (IsOpen() != 1)
    {
        ZP_LOG_ERROR(0, "IRegistryProcess::SetValue", 146);
        return 0;
    }
    // Null data is accepted only with size 0.
    if (!data && size > 0) return 0;
    reg::sValue value;
    if (type == kRegTypeSz || type == kRegTypeExpandSz)
    {
        // An odd byte count rounds down to whole characters.
        std::wstring text(static_cast<const wchar_t*>(data), size / sizeof(wchar_t));
        // The stored text ends at its terminating zero.
        text.resize(std::wcslen(text.c_str()));
        value = reg::sValue::Text(text, type);
    }
    else if (type == kRegTypeDword)
    {
        // A number must be exactly 4 bytes; any other type is stored as raw bytes.
        if (size != 4) return 0;
        uint32_t number = 0;
        std::memcpy(&number, data, 4);
        value = reg::sValue::Number(number);
    }
    else
    {
        value.type = type;
        value.data.assign(static_cast<const char*>(data), size);
    }
    return m_key.SetValue(NameOf(name), value) ? 1 : 0;
}

int IRegistryProcess::DeleteValue(const wchar_t* name)
{
    if (IsOpen() != 1)
    {
        ZP_LOG_ERROR(0, "IRegistryProcess::DeleteValue", 157);
        return 0;
    }
    return m_key.DeleteValue(NameOf(name)) ? 1 : 0;
}

// Clearing m_open lets Open run again; the destructor closes too.
void IRegistryProcess::CloseKey()
{
    m_key.Close();
    m_open = false;
}
