#pragma once
// One file of a publish: which of the operator's globs name it, and the bytes it is served as.
#include "zpak/info/FileInfo.h"

#include <string>
#include <vector>

namespace zpak_cli
{

// Whether any of the globs matches name; "*" matches any run of characters (also across "/"),
// letter case ignored.
bool MatchesAny(const std::vector<std::wstring>& patterns, const std::wstring& name);

// Fills the record's check values and sizes from the file's content and returns the bytes it is
// served as: LZMA for a packed record that asks for it, raw for a large file, zlib otherwise. False
// when the encoder fails.
bool TransportForm(const std::string& plain, ZP::CFileInfo& record, std::string& out);

} // namespace zpak_cli
