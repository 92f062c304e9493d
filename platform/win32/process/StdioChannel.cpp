/*
 * Keeps this process's standard input and output as a private channel and points the standard
 * handles at the null device. Open duplicates both as non-inheritable handles, then swaps NUL in,
 * so children started later inherit NUL; Read and Write use the private copies, and the destructor
 * closes them.
 */
#include "platform/process/StdioChannel.h"

#include "platform/win32/Win32.h"

namespace platform::process
{
namespace
{
HANDLE H(intptr_t h)
{
    return reinterpret_cast<HANDLE>(h);
}

// A private, non-inheritable copy of a standard handle.
intptr_t TakePrivate(DWORD which)
{
    HANDLE own = ::GetStdHandle(which);
    HANDLE copy = nullptr;
    // -1 when the standard handle is missing or cannot be duplicated.
    if (own == INVALID_HANDLE_VALUE || !own ||
        !::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        return -1;
    return reinterpret_cast<intptr_t>(copy);
}
} // namespace

StdioChannel::~StdioChannel()
{
    if (m_in != -1) ::CloseHandle(H(m_in));
    if (m_out != -1) ::CloseHandle(H(m_out));
}

bool StdioChannel::Open()
{
    m_in = TakePrivate(STD_INPUT_HANDLE);
    m_out = TakePrivate(STD_OUTPUT_HANDLE);
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE null = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, OPEN_EXISTING, 0, nullptr);
    // On failure the standard handles are not swapped, and any copy already taken stays for the
    // destructor to close.
    if (m_in == -1 || m_out == -1 || null == INVALID_HANDLE_VALUE) return false;
    // Children started later inherit the null device, never the channel.
    return ::SetStdHandle(STD_INPUT_HANDLE, null) && ::SetStdHandle(STD_OUTPUT_HANDLE, null);
}

size_t StdioChannel::Read(char* buffer, size_t size)
{
    DWORD got = 0;
    // 0 means end of input, a failed read or no channel.
    if (m_in == -1 || !::ReadFile(H(m_in), buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
    return got;
}

bool StdioChannel::Write(const char* data, size_t size)
{
    // WriteFile may write less than asked, so the loop resumes where it stopped; a zero-byte write
    // counts as failure so the loop cannot spin.
    while (size > 0)
    {
        DWORD put = 0;
        if (m_out == -1 || !::WriteFile(H(m_out), data, static_cast<DWORD>(size), &put, nullptr) || put == 0)
            return false;
        data += put;
        size -= put;
    }
    return true;
}

} // namespace platform::process
