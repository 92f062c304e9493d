#pragma once
// Names that come from a pak, a server list or a list archive are untrusted. Before a name is
// joined to a folder to write, extract or delete a file, it must stay inside that folder.
#include <string>
#include <string_view>
#include <vector>

namespace ZP
{

// A relative name with no empty "..", no drive prefix, no leading separator and no NUL.
// Backslashes count as separators.
bool IsSafeRelativeName(std::wstring_view name);

// folder + "/" + name when the name is safe and no folder between folder and the file is a
// symbolic link (which could lead out of it); empty otherwise. A link in place of the file itself
// is refused as well.
std::wstring PathInside(std::wstring_view folder, std::wstring_view name);

// The gate every name of a server list passes before the patcher compares, deletes or downloads by
// it. Staying inside the game folder is not enough: a list must not name the files the patcher and
// the program around it keep in that folder (a loose record in place of the pak would replace the
// whole pak set), nor spell one file two ways, nor name one file twice (the comparison would then
// download one record and delete the other on every run).
//
// Names compare as a Windows file system compares them, on every system: without letter case
// (as the patcher matches records), "\\" as "/", and trailing dots and spaces of each part ignored.
// A list is served to both builds, and a name refused on one must be refused on the other.
class CListNameCheck
{
public:
    enum class eRefusal
    {
        None,
        Outside,   // absolute, a drive, "..", a NUL: leads out of the game folder
        Control,   // a control character (below 0x20, or 0x7F)
        Alias,     // an empty or "." part: another spelling of some other name
        Reserved,  // a file or folder the patcher or its program keeps
        Duplicate, // the list names it more than once
    };

    // Exactly this file (or folder), relative to the game folder.
    void ReserveName(std::wstring_view name);
    // This folder and everything in it.
    void ReserveFolder(std::wstring_view name);
    // Every name with a part (at any depth) that starts with prefix: state files of a family.
    void ReservePrefix(std::wstring_view prefix);
    // A pak set's main file and its numbered volumes ("<main>.001", ...), relative to the game folder.
    void ReservePakSet(std::wstring_view mainName);

    // The verdict on one name alone (a duplicate is a matter of the whole list).
    eRefusal Check(std::wstring_view name) const;
    // The verdicts on a whole list, by index; every record of a name named twice is a Duplicate
    // unless it is refused for a reason of its own.
    std::vector<eRefusal> CheckList(const std::vector<std::wstring_view>& names) const;

    static const wchar_t* Describe(eRefusal refusal);
    // The form names are compared in (see above).
    static std::wstring CompareKey(std::wstring_view name);

private:
    // Check, also handing out the name's CompareKey (left empty for a name refused before it).
    eRefusal CheckKeyed(std::wstring_view name, std::wstring& key) const;
    std::vector<std::wstring> m_names;
    std::vector<std::wstring> m_folders;
    std::vector<std::wstring> m_prefixes;
    std::vector<std::wstring> m_pakSets;
};

} // namespace ZP
