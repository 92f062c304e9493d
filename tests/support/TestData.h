#pragma once
// Test data shared by the suites.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace testsupport
{

// n pseudo-random bytes, the same for the same seed.
std::string RandomBytes(size_t n, unsigned seed);

// n bytes of a simple pattern (byte i is i * step + i / stride): they compress well, yet a wrong
// offset or a repeated block never reproduces them.
std::string PatternBytes(size_t n, unsigned step, unsigned stride);

// Compares two byte strings without printing megabytes of binary on a failure.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);

// Two folders hold the same files (names and bytes) and folders, as diff -r compares them.
::testing::AssertionResult SameTree(const std::filesystem::path& expected,
                                    const std::filesystem::path& actual);

// A file's whole bytes (empty when it cannot be read); writing makes the parent folders and
// replaces the file.
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// The server path ("/Info/Manifest_<v>.vmf") of the newest manifest a published tree holds, the
// file a launcher takes the list from; empty when the tree has none.
std::string NewestManifestPath(const std::filesystem::path& tree);
// Removes a published tree's manifests (and their signatures): the tree then serves as one
// published before manifests, whose list archive is the list a launcher reads.
void DropManifests(const std::filesystem::path& tree);

} // namespace testsupport
