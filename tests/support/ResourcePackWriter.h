#pragma once
// Writes small resource modules for the tests of resource reading, in the form the system's reader
// takes: a ZIP pack on Linux, a resource-only DLL on Windows.
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{

using ResourceEntries = std::vector<std::pair<std::string, std::string>>; // entry name, bytes

// Writes a module holding entries, in order, at path. stored = true keeps a pack's bytes
// uncompressed, so a test can find and damage them in the file. On Windows the entries go through
// WriteResourceLibrary. False when the file cannot be written.
bool WriteResourcePack(const std::wstring& path, const ResourceEntries& entries, bool stored = false);

enum class eLibraryFlaw
{
    None,
    NoResources,      // a valid DLL without a resource section
    DataOutsideImage, // every resource's data entry points past the end of the image
};

// A 64-bit resource-only DLL (no code, no imports) of the entries, named as in a pack: "bitmap"
// entries must be BMP files and become bitmap resources without their 14-byte file header, any
// other type becomes a resource type of that name in upper case. Names that are no resource names
// are left out. False when two entries name one resource, a bitmap is no BMP file or the file
// cannot be written.
bool WriteResourceLibrary(const std::wstring& path, const ResourceEntries& entries,
                          eLibraryFlaw flaw = eLibraryFlaw::None);

} // namespace testsupport
