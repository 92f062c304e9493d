#pragma once
// What a served tree already holds, as "publish" needs it before it changes anything: the version
// record, the list players patch from now, and the options of the publish that wrote them. A new
// publish is judged against these: what it would take from players, and which file times it must
// move so that every launcher sees a changed file.
#include "zpak/info/FileInfoUtil.h"

#include <string>
#include <vector>

namespace zpak_cli
{

// The options a tree keeps of its last publish; a republish takes them up unless given anew.
struct sPublishOptions
{
    std::vector<std::wstring> loose;
    std::vector<std::wstring> lzma;
    std::string keyFile; // empty: unsigned
};

struct sPublishedTree
{
    bool hasVersion = false;
    ZP::sListVersion version;
    bool hasList = false;
    ZP::vFileInfo list;
    bool hasOptions = false;
    sPublishOptions options;
};

// Reads what the tree at root serves; a fresh tree (no version record, no list) is no error. Every
// failure is printed with the file it concerns and its code returned; 1 on success.
int ReadPublishedTree(const std::wstring& root, sPublishedTree& tree);

// Writes the options file of the tree in one step (readers never see half of it). 1 or the code,
// printed.
int WritePublishOptions(const std::wstring& root, const sPublishOptions& options);

// What publishing a list of these names and places would take from the players of the current one.
struct sRemovals
{
    std::vector<std::wstring> loose; // loose files that leave the players' folders (gone or packed now)
    std::vector<std::wstring> gone;  // files the new list no longer names at all
    size_t published = 0;            // files the current list names
    // More than a loose file is lost, or more than half of the game.
    bool NeedsForce() const { return !loose.empty() || gone.size() * 2 > published; }
};
struct sNewEntry
{
    std::wstring name;
    bool loose = false;
};
sRemovals FindRemovals(const ZP::vFileInfo& current, const std::vector<sNewEntry>& next);

// Gives a freshly made record (its content's CRC filled in) the time that makes every launcher
// fetch it exactly when its content changed since the current list's record of the same name:
// unchanged content keeps the current record's time (and so its data file); changed content whose
// time does not pass the current record's minute moves to the minute after it, because launchers
// that compare size and minute alone would take it for the old file. True when the time moved.
bool SettleFileTime(ZP::CFileInfo& record, const ZP::CFileInfo* current);

// The list version of a new publish over a tree whose version record states treeVersion (0 for
// none): requested when given (a decimal number above the tree's), else one that grows across trees
// too. 0 when refused, with a message on stderr saying why.
uint32_t NextListVersion(uint32_t treeVersion, const std::string& requested);

} // namespace zpak_cli
