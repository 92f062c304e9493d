/*
 * Checks names taken from paks and lists before they reach the file system. IsSafeRelativeName
 * keeps a name relative and free of ".." steps. PathInside adds a symbolic-link test on every step
 * of the joined path. CListNameCheck runs the same relative test first, then refuses control
 * characters, empty or dot parts, names the caller reserved beforehand, and, over a whole list,
 * names that reach one key twice. Reservations are stored as compare keys, so each Reserve call
 * must come before the checks it should affect.
 */
#include "zpak/common/PathSafety.h"

#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"
#include "zpak/common/CommonFunction.h"

#include <algorithm>
#include <unordered_map>

namespace ZP
{

// The name is split at both "/" and "\\", and only a part that is exactly ".." is refused. So
// "a\\..\\b" fails, while "a/b../c" and "a//b" pass here; CListNameCheck refuses the last two as
// aliases.
bool IsSafeRelativeName(std::wstring_view name)
{
    if (name.empty() || name.find(L'\0') != std::wstring_view::npos) return false;
    if (name[0] == L'/' || name[0] == L'\\') return false;
    // Any name whose second character is ':' counts as a drive prefix, so both "C:x" and "C:\\x"
    // are refused on every system.
    if (name.size() >= 2 && name[1] == L':') return false;
    size_t start = 0;
    // The loop runs while start is at most the size, so the part after the last separator, or the
    // whole name when there is none, is examined too. After that part, start becomes size + 1 and
    // the loop ends.
    while (start <= name.size())
    {
        size_t end = name.find_first_of(L"/\\", start);
        if (end == std::wstring_view::npos) end = name.size();
        std::wstring_view part = name.substr(start, end - start);
        if (part == L"..") return false;
        start = end + 1;
    }
    return true;
}

// The walk joins one part at a time onto the folder and tests each partial path, the full path
// last, for a link. So "a/b/c.txt" tests folder/a, folder/a/b and folder/a/b/c.txt. Empty parts
// from "a//b" are skipped.
std::wstring PathInside(std::wstring_view folder, std::wstring_view name)
{
    if (!IsSafeRelativeName(name)) return std::wstring();
    std::wstring relative = BackslashToSlash(name);
    std::wstring base = RemoveTrailingSeparator(BackslashToSlash(folder));
    std::wstring walk = base;
    size_t start = 0;
    while (start < relative.size())
    {
        size_t end = relative.find(L'/', start);
        if (end == std::wstring::npos) end = relative.size();
        if (end > start)
        {
            walk = JoinPath(walk, relative.substr(start, end - start));
            if (platform::fs::IsSymlink(walk)) return std::wstring();
        }
        start = end + 1;
    }
    return JoinPath(base, relative);
}

namespace
{
// Tests UTF-16 or UTF-32 code units one at a time, not decoded characters.
bool IsControl(wchar_t c)
{
    return c < 0x20 || c == 0x7F;
}

// Calls visit(part) for each part between "/" of an already slashed name, empty ones included.
template <class Visit> void ForEachPart(std::wstring_view name, Visit visit)
{
    size_t start = 0;
    while (true)
    {
        size_t end = name.find(L'/', start);
        visit(name.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start));
        if (end == std::wstring_view::npos) return;
        start = end + 1;
    }
}

// Windows drops trailing dots and spaces of every part when it opens a file.
std::wstring_view TrimTrailingDots(std::wstring_view part)
{
    while (!part.empty() && (part.back() == L'.' || part.back() == L' '))
        part.remove_suffix(1);
    return part;
}

bool StartsWith(std::wstring_view text, std::wstring_view start)
{
    return text.size() >= start.size() && text.substr(0, start.size()) == start;
}
} // namespace

// Example: "Data\\Foo. /x" is slashed to "Data/Foo. /x". Its parts are trimmed to "Data", "Foo"
// and "x", rejoined, and upper-cased to "DATA/FOO/X". Empty parts stay as empty segments, so
// "a//b" keys to "A//B".
std::wstring CListNameCheck::CompareKey(std::wstring_view name)
{
    std::wstring slashed = BackslashToSlash(name), key;
    key.reserve(slashed.size());
    bool first = true;
    ForEachPart(slashed,
                [&](std::wstring_view part)
                {
                    if (!first) key += L'/';
                    first = false;
                    key += TrimTrailingDots(part);
                });
    return platform::text::ToUpper(key);
}

void CListNameCheck::ReserveName(std::wstring_view name)
{
    m_names.push_back(CompareKey(name));
}

void CListNameCheck::ReserveFolder(std::wstring_view name)
{
    // Trailing separators are dropped before keying, so "Save\\" is stored as "SAVE". Check then
    // matches "SAVE" itself and any key starting with "SAVE/".
    m_folders.push_back(CompareKey(RemoveTrailingSeparator(BackslashToSlash(name))));
}

void CListNameCheck::ReservePrefix(std::wstring_view prefix)
{
    // Not CompareKey: a prefix may end in a dot that belongs to it (".zpak.").
    if (!prefix.empty()) m_prefixes.push_back(platform::text::ToUpper(prefix));
}

void CListNameCheck::ReservePakSet(std::wstring_view mainName)
{
    if (!mainName.empty()) m_pakSets.push_back(CompareKey(mainName));
}

CListNameCheck::eRefusal CListNameCheck::Check(std::wstring_view name) const
{
    std::wstring key;
    return CheckKeyed(name, key);
}

// The refusals are tested in a fixed order: Outside, Control, Alias, Reserved. key stays empty
// unless the name passes the first three.
CListNameCheck::eRefusal CListNameCheck::CheckKeyed(std::wstring_view name, std::wstring& key) const
{
    key.clear();
    if (!IsSafeRelativeName(name)) return eRefusal::Outside;
    if (std::any_of(name.begin(), name.end(), IsControl)) return eRefusal::Control;
    const std::wstring slashed = BackslashToSlash(name);
    bool alias = false;
    // A part counts as an alias when trimming dots and spaces leaves nothing. This covers "", ".",
    // "...", " " and the empty last part of a name ending in a separator.
    ForEachPart(slashed, [&](std::wstring_view part) { alias = alias || TrimTrailingDots(part).empty(); });
    if (alias) return eRefusal::Alias;

    key = CompareKey(name);
    for (const std::wstring& reserved : m_names)
        if (key == reserved) return eRefusal::Reserved;
    for (const std::wstring& folder : m_folders)
        if (key == folder || StartsWith(key, folder + L"/")) return eRefusal::Reserved;
    for (const std::wstring& pak : m_pakSets)
    {
        if (key == pak) return eRefusal::Reserved;
        // With the pak "GAME.ZPAK", the key "GAME.ZPAK.001" is refused: it is longer than 10
        // characters, starts with "GAME.ZPAK.", and its rest "001" is all digits. "GAME.ZPAK.1A"
        // is not refused by this test.
        if (key.size() > pak.size() + 1 && StartsWith(key, pak + L".") &&
            std::all_of(key.begin() + static_cast<std::ptrdiff_t>(pak.size() + 1), key.end(),
                        [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
            return eRefusal::Reserved;
    }
    bool prefixed = false;
    // Prefixes are matched against the upper-cased parts without trimming, so a prefix's own
    // trailing dot still counts.
    const std::wstring upper = platform::text::ToUpper(slashed);
    ForEachPart(upper,
                [&](std::wstring_view part)
                {
                    for (const std::wstring& prefix : m_prefixes)
                        prefixed = prefixed || StartsWith(part, prefix);
                });
    return prefixed ? eRefusal::Reserved : eRefusal::None;
}

std::vector<CListNameCheck::eRefusal>
CListNameCheck::CheckList(const std::vector<std::wstring_view>& names) const
{
    std::vector<eRefusal> verdicts;
    verdicts.reserve(names.size());
    // The views in seen point into keys, which is sized once and never resized, so its strings
    // stay in place. Equal text counts as one entry whatever string it sits in.
    std::unordered_map<std::wstring_view, size_t> seen;
    seen.reserve(names.size());
    std::vector<std::wstring> keys(names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        verdicts.push_back(CheckKeyed(names[i], keys[i]));
        // Only names accepted on their own are counted, so a name refused for its own reason never
        // turns another into a Duplicate.
        if (verdicts.back() == eRefusal::None) ++seen[keys[i]];
    }
    for (size_t i = 0; i < names.size(); ++i)
        if (verdicts[i] == eRefusal::None && seen.find(keys[i])->second > 1)
            verdicts[i] = eRefusal::Duplicate;
    return verdicts;
}

const wchar_t* CListNameCheck::Describe(eRefusal refusal)
{
    switch (refusal)
    {
    case eRefusal::None:
        return L"accepted";
    case eRefusal::Outside:
        return L"outside the game folder";
    case eRefusal::Control:
        return L"control character";
    case eRefusal::Alias:
        return L"empty or dot part";
    case eRefusal::Reserved:
        return L"reserved by the patcher";
    case eRefusal::Duplicate:
        return L"named twice";
    }
    // Reached only for a value outside the listed enumerators.
    return L"";
}

} // namespace ZP
