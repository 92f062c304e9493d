#include "platform/sync/NamedMutex.h"

#include "platform/text/TextCodec.h"
#include "platform/win32/Win32.h"

namespace platform::sync
{
namespace
{
// The kernel object's name: a "Global\\" or "Local\\" prefix keeps its meaning, any other
// backslash (which the object manager refuses in a name) becomes '_'.
std::wstring ObjectName(std::wstring_view name)
{
    std::wstring out(name);
    size_t start = 0;
    for (std::wstring_view prefix : {std::wstring_view(L"Global\\"), std::wstring_view(L"Local\\")})
        if (out.size() > prefix.size() && text::CompareNoCase(out.substr(0, prefix.size()), prefix) == 0)
            start = prefix.size();
    for (size_t i = start; i < out.size(); ++i)
        if (out[i] == L'\\' || out[i] == L'\0') out[i] = L'_';
    if (out.size() == start) out += L"_";
    return out;
}
} // namespace

std::string NamedMutex::LockPath(std::wstring_view name)
{
    return text::WideToUtf8(ObjectName(name));
}

bool NamedMutex::Create(std::wstring_view name, bool& alreadyExisted)
{
    Close();
    alreadyExisted = false;
    HANDLE h = ::CreateMutexW(nullptr, FALSE, ObjectName(name).c_str());
    if (!h) return false;
    alreadyExisted = ::GetLastError() == ERROR_ALREADY_EXISTS;
    m_fd = reinterpret_cast<intptr_t>(h);
    return true;
}

void NamedMutex::Close()
{
    if (m_fd != -1)
    {
        ::CloseHandle(reinterpret_cast<HANDLE>(m_fd));
        m_fd = -1;
    }
}

} // namespace platform::sync
