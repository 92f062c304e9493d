/*
 * Creates a uniquely named folder under the system's temporary folder and removes it with all its
 * contents when the object is destroyed. The path is kept wide with "/" separators and converted
 * to UTF-8 or wide wherever the standard library needs it. The folder name joins the process id
 * and a process-wide counter, so folders made by one process, or by test processes running side by
 * side, do not collide. Free functions find the build's programs and the source tree from
 * environment variables, with compiled-in fallbacks.
 */
#include "tests/support/TempDir.h"

#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace testsupport
{
namespace
{
// Shared by every TempDir; it is atomic so threads creating folders at the same time get distinct
// numbers.
std::atomic<int> g_counter{0};

// The path as the standard library takes it: UTF-8 on Linux, wide on Windows (a narrow path is read
// in the ANSI code page there).
std::filesystem::path PathOf(const std::wstring& path)
{
#ifdef _WIN32
    return std::filesystem::path(path);
#else
    return std::filesystem::path(platform::text::WideToUtf8(path));
#endif
}
} // namespace

TempDir::TempDir()
{
    // "/" between the parts on every system, as the product writes its paths; Windows' temporary
    // folder ends in a separator.
    std::string base = std::filesystem::temp_directory_path().generic_string();
    // Drops trailing slashes but keeps a lone "/".
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    for (;;)
    {
        std::string candidate = base + "/velmora-test-" + std::to_string(::getpid()) + "-" +
                                std::to_string(g_counter.fetch_add(1));
        std::error_code ec;
        // create_directory yields false when the folder already exists, so the loop tries the next
        // counter value.
        if (std::filesystem::create_directory(candidate, ec))
        {
            m_path = platform::text::Utf8ToWide(candidate);
            return;
        }
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Removal failures are reported through ec and ignored, so the destructor does not throw.
    std::filesystem::remove_all(NativePath(), ec);
}

std::string TempDir::NativePath() const
{
    return platform::text::WideToUtf8(m_path);
}

std::wstring TempDir::Join(const std::wstring& relative) const
{
    // No normalising is done: relative is appended exactly as given, after a single "/".
    return m_path + L"/" + relative;
}

std::wstring TempDir::WriteFile(const std::wstring& relative, const std::string& bytes) const
{
    std::wstring full = Join(relative);
    std::filesystem::path p = PathOf(full);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
}

std::string TempDir::ReadFile(const std::wstring& relative) const
{
    std::ifstream in(PathOf(Join(relative)), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string BinaryDir()
{
    const char* dir = std::getenv("VELMORA_TEST_BINARY_DIR");
    // An empty variable counts as unset, and the compiled-in folder is used.
    return std::string(dir && *dir ? dir : VELMORA_BINARY_DIR) + "/bin";
}

std::string Zpak()
{
    return BinaryDir() + "/zpak" + ExeSuffix();
}

std::string TestChild()
{
    return BinaryDir() + "/velmora-test-child" + ExeSuffix();
}

std::string SourceDir()
{
    const char* dir = std::getenv("VELMORA_SOURCE_DIR");
    return dir && *dir ? dir : VELMORA_SOURCE_DIR_FALLBACK;
}

std::string UnixLines(std::string text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

} // namespace testsupport
