// The folder rules of the install dialog: the suffix that browsing appends, the characters the
// folder edit refuses, the checks before a folder is created, and the space texts.
#include "launcher/gui/InstallFolder.h"

#include <gtest/gtest.h>

// What a full path from a drive letter gets: none on Windows, where it is one.
#ifdef _WIN32
constexpr unsigned kDriveFolderEntry = 0;
#else
constexpr unsigned kDriveFolderEntry = kEntryFolderInvalid;
#endif

TEST(InstallFolder, BrowsingAppendsTheMissingSuffixParts)
{
    const struct
    {
        const wchar_t* folder;
        const wchar_t* suffix;
        const wchar_t* expected;
    } cases[] = {
        {L"D:\\Games", L"Velmora\\vel", L"D:\\Games\\Velmora\\vel"},
        {L"D:\\Games\\", L"Velmora\\vel", L"D:\\Games\\Velmora\\vel"},
        {L"D:\\Games\\Velmora\\vel", L"Velmora\\vel", L"D:\\Games\\Velmora\\vel"},
        // Only the missing part, after the one that is there.
        {L"D:\\Velmora", L"Velmora\\vel", L"D:\\Velmora\\vel"},
        // A native folder keeps its own separator.
        {L"/home/p/Games", L"Velmora\\vel", L"/home/p/Games/Velmora/vel"},
        {L"/home/p/Games/", L"Velmora\\vel", L"/home/p/Games/Velmora/vel"},
        {L"/home/p/Games", L"", L"/home/p/Games"},
        {L"/home/p/Games", L"\\Velmora\\\\vel\\", L"/home/p/Games/Velmora/vel"},
        // A part counts as there only as a whole folder name.
        {L"/home/velvet/Games", L"Velmora\\vel", L"/home/velvet/Games/Velmora/vel"},
        {L"/home/p/Velmora2", L"Velmora\\vel", L"/home/p/Velmora2/Velmora/vel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppendFolderSuffix(c.folder, c.suffix), c.expected) << "folder " << c.folder;
}

TEST(InstallFolder, EditRefusesCharactersNoFolderMayHold)
{
    for (const wchar_t* bad : {L"a*", L"%TEMP%", L"a?b", L"<", L">", L"\"x\"", L"a|b"})
        EXPECT_TRUE(HasForbiddenFolderCharacter(bad)) << bad;
    for (const wchar_t* good : {L"/home/p/Games", L"D:\\Games", L"게임 폴더", L""})
        EXPECT_FALSE(HasForbiddenFolderCharacter(good)) << good;
}

TEST(InstallFolder, RefusalsBeforeAnythingIsCreated)
{
    const struct
    {
        const wchar_t* folder;
        unsigned entry;
    } cases[] = {
        {L"", kEntryFolderInvalid},
        {L"Games", kEntryFolderInvalid},
        {L"/home/a:b/Games", kEntryFolderBadCharacter},
        {L"C:\\", kEntryFolderDriveRoot},
        {L"c:\\", kEntryFolderDriveRoot},
        {L"C:", kEntryFolderDriveRoot},
        {L"c:", kEntryFolderDriveRoot},
        {L"/", kEntryFolderDriveRoot},
        {L"\\\\", kEntryFolderDriveRoot},
        // A drive letter starts a full path on Windows only; elsewhere such a text would be created
        // below the current folder.
        {L"D:\\Games", kDriveFolderEntry},
        {L"C:\\Games", kDriveFolderEntry},
        {L"games/velmora", kEntryFolderInvalid},
        // Creating the levels of these would make folders beside the chosen one.
        {L"/home/p/new/../Games", kEntryFolderInvalid},
        {L"/home/p/./Games", kEntryFolderInvalid},
        {L"/home/p/Games/..", kEntryFolderInvalid},
        {L"/home/p/Games", 0},
        {L"/home/p/Games\\Velmora\\vel", 0},
        {L"/home/p/Games/", 0},
        // The text after the last separator is no part of the folder part.
        {L"/home/p/a:b", 0},
        {L"/home/p/...", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RefuseInstallFolder(c.folder), c.entry) << "folder \"" << c.folder << "\"";
}

TEST(InstallFolder, SpaceTextsInGigabytesWithTwoDecimals)
{
    EXPECT_EQ(RequiredSpaceText(0), L"-필요한 디스크 공간:0.00GB");
    EXPECT_EQ(RequiredSpaceText(3221225472u), L"-필요한 디스크 공간:3.00GB");
    EXPECT_EQ(FreeSpaceText(1610612736u), L"-남은 디스크 공간:1.50GB");
    EXPECT_EQ(FreeSpaceText(1ull << 40), L"-남은 디스크 공간:1024.00GB");
    EXPECT_EQ(FolderPickerStatusText(5368709120ull, 536870912u),
              L"폴더를 선택하세요.\n남은 공간 : 5.00 GB\n최소 0.50 GB 의 여유 공간이 필요합니다.");
}
