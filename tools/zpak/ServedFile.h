#pragma once
// Writing a file of a served tree while players may be fetching from it.
#include <string>
#include <string_view>

namespace zpak_cli
{

// Puts bytes at path: a file already holding exactly these bytes is left alone (a player may be
// reading it), one holding other bytes is replaced in one step, a new one is simply written (no list
// names it yet). 1, or the code, printed with the path.
int PutServedFile(const std::wstring& path, std::string_view bytes);

} // namespace zpak_cli
