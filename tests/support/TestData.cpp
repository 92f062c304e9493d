/*
 * Helpers for tests that handle bytes and folder trees. They make repeatable byte content from a
 * seed or a formula, and return gtest assertion results that say where two byte strings or two
 * trees first differ. They also read and write whole files, and find or remove the manifest files
 * kept in a tree's Info folder. Each function stands alone, and none keeps state between calls.
 */
#include "tests/support/TestData.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include <random>
#include <vector>

namespace testsupport
{

std::string RandomBytes(size_t n, unsigned seed)
{
    // A fixed seed gives the same bytes on every run; each byte is the low 8 bits of one generator
    // output.
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

std::string PatternBytes(size_t n, unsigned step, unsigned stride)
{
    std::string s(n, '\0');
    // Each byte is the low 8 bits of i * step + i / stride. With step 3 and stride 256, byte 100
    // is 300, stored as 44, and byte 256 is 769, stored as 1.
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * step + i / stride);
    return s;
}

::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t i = 0;
    // Stops at the first unequal byte, or at the shorter length when one string is the start of
    // the other.
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " vs " << expected.size() << ", first difference at byte " << i;
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string NewestManifestPath(const std::filesystem::path& tree)
{
    std::string best;
    unsigned long long newest = 0;
    std::error_code ec;
    // A missing Info folder sets ec and yields no files, so the result is empty.
    for (const auto& e : std::filesystem::directory_iterator(tree / "Info", ec))
    {
        const std::string name = e.path().filename().string();
        if (name.rfind("Manifest_", 0) != 0 || e.path().extension() != ".vmf") continue;
        // Skips the 9 characters of "Manifest_", and strtoull stops at the dot, so Manifest_12.vmf
        // reads as 12.
        const unsigned long long version = std::strtoull(name.c_str() + 9, nullptr, 10);
        // Only a strictly greater number replaces the current choice, so the first file seen wins
        // a tie.
        if (best.empty() || version > newest)
        {
            newest = version;
            // The path is returned relative to tree, with a leading "/".
            best = "/Info/" + name;
        }
    }
    return best;
}

void DropManifests(const std::filesystem::path& tree)
{
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(tree / "Info", ec))
        if (e.path().filename().string().rfind("Manifest_", 0) == 0) found.push_back(e.path());
    // Removal waits until the listing is done, so the folder does not change during the iteration.
    // Any extension counts here, unlike in NewestManifestPath.
    for (const auto& path : found)
        std::filesystem::remove(path, ec);
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
    // Parent folders are made first; write errors are not reported.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

::testing::AssertionResult SameTree(const std::filesystem::path& expected,
                                    const std::filesystem::path& actual)
{
    auto listing = [](const std::filesystem::path& root)
    {
        // Keys are generic paths relative to each root, so both trees compare on the same names.
        std::map<std::string, std::string> entries; // relative path -> bytes, or "/" for a folder
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
            entries[std::filesystem::relative(e.path(), root).generic_string()] =
                e.is_directory() ? "/" : ReadFileBytes(e.path());
        return entries;
    };
    const auto want = listing(expected);
    const auto got = listing(actual);
    // A failure names the first missing or differing path in sorted order, and otherwise the first
    // extra path found in actual.
    for (const auto& [name, bytes] : want)
    {
        auto it = got.find(name);
        if (it == got.end()) return ::testing::AssertionFailure() << name << " is missing";
        if (it->second != bytes) return ::testing::AssertionFailure() << name << " differs";
    }
    for (const auto& entry : got)
        if (!want.count(entry.first)) return ::testing::AssertionFailure() << entry.first << " is extra";
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
