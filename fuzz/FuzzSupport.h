#pragma once
// What every fuzz target shares: a private folder for the files a target has to write, a reader
// that splits the input into small fields and a rest, and the end of one run. Header only, so a
// target is one source file plus this.
#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"
#include "zpak/log/ZpakLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport
{

// One folder per process below the temporary folder, readable by this user only. The working folder
// moves into it, so whatever the code under test writes by a relative path (logs, the repair list's
// "_tmp") stays inside as well. Removed when the process ends normally; a crash leaves it for the
// post-mortem.
class PrivateFolder
{
public:
    static PrivateFolder& Get()
    {
        static PrivateFolder folder;
        return folder;
    }

    const std::wstring& Path() const { return m_path; }
    std::wstring Join(std::wstring_view relative) const { return m_path + L"/" + std::wstring(relative); }

    // An empty folder at relative (whatever was there before is removed); its full path.
    std::wstring Fresh(std::wstring_view relative) const
    {
        std::wstring path = Join(relative);
        platform::fs::RemoveTree(path);
        for (size_t at = relative.find(L'/');; at = relative.find(L'/', at + 1))
        {
            platform::fs::CreateOneDirectory(Join(relative.substr(0, at)));
            if (at == std::wstring_view::npos) break;
        }
        return path;
    }

    // Writes bytes to relative (the folder holding it must exist); its full path.
    std::wstring Write(std::wstring_view relative, std::string_view bytes) const
    {
        std::wstring path = Join(relative);
        platform::fs::File file;
        if (!file.Open(path, platform::fs::eOpenMode::CreateAlways) ||
            !file.WriteAll(bytes.data(), bytes.size()))
            Fail("cannot write a file in the private folder");
        return path;
    }

    [[noreturn]] static void Fail(const char* what)
    {
        std::fprintf(stderr, "fuzz support: %s\n", what);
        std::abort();
    }

private:
    PrivateFolder()
    {
        if (!platform::fs::CreatePrivateDirectory(platform::fs::TempDirectory(), L"velmora-fuzz-", m_path))
            Fail("cannot create the private folder");
        platform::fs::SetCurrentDirectory(m_path);
    }
    ~PrivateFolder()
    {
        platform::fs::SetCurrentDirectory(platform::fs::TempDirectory());
        platform::fs::RemoveTree(m_path);
    }

    std::wstring m_path;
};

// The library's log holds its lines in memory until a program switches it to its file: a fuzz run
// drops them after every input, or millions of runs would keep millions of lines.
inline void EndRun()
{
    ZP::GetLog()->DiscardHeldLines();
}

// Fields from the front of the input; missing bytes read as zero, and Rest is what is left.
class InputReader
{
public:
    InputReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t U32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(Byte()) << (8 * i);
        return value;
    }
    std::string_view Rest() const
    {
        return m_at < m_size ? std::string_view(reinterpret_cast<const char*>(m_data) + m_at, m_size - m_at)
                             : std::string_view();
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

inline std::string_view Bytes(const uint8_t* data, size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

} // namespace fuzzsupport
