#pragma once
// The rules an install folder text meets in the install dialog and the folder picker. Folder texts
// are the game's folder texts as the rest of the launcher keeps them: "/" and "\\" both separate
// parts (the platform layer reads either), and a text may carry a drive ("C:") from a script
// written for the game's home platform.
#include <cstdint>
#include <string>

// String-table entries of the refusals.
constexpr unsigned kEntryFolderBadCharacter = 35;
constexpr unsigned kEntryFolderInvalid = 36;
constexpr unsigned kEntryFolderDriveRoot = 37;

// The folder with each part of suffix (parts separated by "\\") that is not already one of its parts
// appended, in order, each after one separator: the separator the folder already uses ("/" when it
// holds a "/" and no "\\", else "\\"), none when the folder ends with one.
std::wstring AppendFolderSuffix(const std::wstring& folder, const std::wstring& suffix);

// True when text holds a character no folder name may carry: % ? < > * " |
bool HasForbiddenFolderCharacter(const std::wstring& text);

// The refusal of a folder before anything is created: 0 when it may be created and used, else the
// string-table entry to show. In order: no drive and no folder part (36); a ":" in the folder part
// (35); the root of drive C or of the file system (37); then what makes a text unusable here (36):
// a drive (this system has none: "D:\\Games" would land below the current folder), a relative text,
// and "." or ".." parts (creating the missing levels would make folders outside the chosen one).
unsigned RefuseInstallFolder(const std::wstring& folder);

// "-남은 디스크 공간:%.2fGB" and "-필요한 디스크 공간:%.2fGB" with bytes / 2^30.
std::wstring FreeSpaceText(uint64_t freeBytes);
std::wstring RequiredSpaceText(uint64_t requiredBytes);

// The folder picker's status text for a selected folder with that much free space.
std::wstring FolderPickerStatusText(uint64_t freeBytes, uint64_t requiredBytes);

// Bytes available to the user on the file system that holds folder (its nearest existing parent);
// 0 when unknown.
uint64_t FreeBytesForFolder(const std::wstring& folder);
