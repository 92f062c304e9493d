/*
 * Checks the common helper functions through their results: path splitting and joining, number,
 * version and byte-size text, URL escaping, and conversions between time_t, file times and
 * calendar fields. It also covers folder and file operations inside temporary folders, free-space
 * queries and system folder lookup. Most tests are independent. One runs inside a zone nine hours
 * east of UTC. Another installs an overriding ZP_CommonFunction through SetCommonFunction and sets
 * it back to nullptr before any expectation is checked.
 */
#include "zpak/common/CommonFunction.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TempDir.h"
#include "zpak/common/SystemDir.h"
#include "zpak/info/FileInfo.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

TEST(CommonFunction, PathPartsJoinsAndSeparators)
{
    std::wstring drive, folder, name, ext;
    // The extension is taken from the last dot only, so "file.tar.gz" splits into the name
    // "file.tar" and the extension ".gz". The folder keeps both its leading and trailing
    // backslash.
    ZP::SplitPath(L"C:\\Game\\Data\\file.tar.gz", &drive, &folder, &name, &ext);
    EXPECT_EQ(drive, L"C:");
    EXPECT_EQ(folder, L"\\Game\\Data\\");
    EXPECT_EQ(name, L"file.tar");
    EXPECT_EQ(ext, L".gz");
    EXPECT_EQ(ZP::GetFileNameWithExt(L"a/b/c.txt"), L"c.txt");
    EXPECT_EQ(ZP::GetFolderPart(L"a/b/c.txt"), L"a/b");
    // A drive-rooted file gives the bare drive "C:" with no separator, and a name with no folder
    // gives an empty string.
    EXPECT_EQ(ZP::GetFolderPart(L"C:\\x.txt"), L"C:");
    EXPECT_EQ(ZP::GetFolderPart(L"c.txt"), L"");
    EXPECT_EQ(ZP::GetExtension(L"dir.v2/name"), L"") << "a dot in a folder name is no extension";

    // With an empty folder the name comes back unchanged; otherwise a forward slash joins the two
    // parts.
    EXPECT_EQ(ZP::JoinPath(L"", L"name"), L"name");
    EXPECT_EQ(ZP::JoinPath(L"x", L"name"), L"x/name");
    // Only one trailing separator is removed, so "a/b//" keeps one of its two slashes.
    EXPECT_EQ(ZP::RemoveTrailingSeparator(L"a/b//"), L"a/b/");
    EXPECT_EQ(ZP::RemoveLeadingSeparator(L"\\a\\", true), L"a");
    bool found = false;
    // found reports that at least one backslash was converted; the input here has one.
    EXPECT_EQ(ZP::BackslashToSlash(L"a\\b/c", &found), L"a/b/c");
    EXPECT_TRUE(found);
    // The prefix matches regardless of letter case and separator style: "c:\\game\\" strips
    // "C:/Game/" and leaves "Data/x.pak".
    EXPECT_EQ(ZP::RemovePrefixFolder(L"C:/Game/Data/x.pak", L"c:\\game\\"), L"Data/x.pak");
    // "C:/Game" is a text prefix of "C:/Games" but not a whole folder, so the path comes back
    // unchanged.
    EXPECT_EQ(ZP::RemovePrefixFolder(L"C:/Games/x.pak", L"C:/Game"), L"C:/Games/x.pak");
}

TEST(CommonFunction, NumbersVersionsAndSizes)
{
    struct
    {
        int64_t value;
        const wchar_t* text;
    } numbers[] = {{0, L"0"},          {999, L"999"},
                   {1000, L"1,000"},   {1234567, L"1,234,567"},
                   {-1234, L"-1,234"}, {INT64_MIN, L"-9,223,372,036,854,775,808"}};
    for (const auto& n : numbers)
        EXPECT_EQ(ZP::NumberText(n.value), n.text) << n.value;
    EXPECT_EQ(ZP::NumberTextUnsigned(18446744073709551615ULL), L"18,446,744,073,709,551,615");

    EXPECT_EQ(ZP::TextToVersion(L"2.4.1.0"), 0x02040100u);
    // 256 does not fit in a byte, so the whole version is rejected as 0, not wrapped.
    EXPECT_EQ(ZP::TextToVersion(L"2.256.1.0"), 0u);
    // Missing parts count as zero: "1.2" is 1.2.0.0.
    EXPECT_EQ(ZP::TextToVersion(L"1.2"), 0x01020000u);
    // A part too large for any integer also yields 0 rather than a truncated value.
    EXPECT_EQ(ZP::TextToVersion(L"99999999999999999999.1.1.1"), 0u);
    EXPECT_EQ(ZP::VersionToText(0x02040100u), L"2.4.1.0");

    // Below 1024 the exact byte count is printed. Above it three significant digits are shown, cut
    // rather than rounded: 11239 bytes is 10.975 KB, printed "10.9 KB", not "11.0 KB".
    struct
    {
        uint64_t bytes;
        const wchar_t* text;
    } sizes[] = {{0, L"0 bytes"},          {1023, L"1023 bytes"},         {1024, L"1.00 KB"},
                 {1536, L"1.50 KB"},       {10 * 1024 + 999, L"10.9 KB"}, {500 * 1024, L"500 KB"},
                 {5ULL << 20, L"5.00 MB"}, {3ULL << 30, L"3.00 GB"}};
    for (const auto& s : sizes)
        EXPECT_EQ(ZP::ByteSizeText(s.bytes), s.text) << s.bytes;
}

TEST(CommonFunction, UrlEscaping)
{
    std::wstring out;
    // A non-ASCII character is escaped as its UTF-8 bytes in lowercase hex, while the scheme, host
    // and slashes stay as written.
    ASSERT_EQ(ZP::EscapeUrl(L"http://host/data/가.dat", out), ZP::kResultOk);
    EXPECT_EQ(out, L"http://host/data/%ea%b0%80.dat");
    // Space, '#' and '?' are escaped inside the path, while dots are kept.
    ASSERT_EQ(ZP::EscapeUrl(L"http://host/a b/c#1?.dat", out), ZP::kResultOk);
    EXPECT_EQ(out, L"http://host/a%20b/c%231%3f.dat");
    // A "x/.." pair is collapsed before escaping, and a '%' already in the text is left alone
    // rather than turned into "%25".
    ASSERT_EQ(ZP::EscapeUrl(L"http://host/x/../50%.txt", out), ZP::kResultOk);
    EXPECT_EQ(out, L"http://host/50%.txt");
    EXPECT_EQ(ZP::EscapeUrl(L"", out), ZP::kErrorInvalidString);
    EXPECT_EQ(ZP::EscapeUrl(L"not a url", out), 12005);
}

TEST(CommonFunction, FileTimesRoundTrip)
{
    const time_t t = 1700000000;
    // File times count 100-nanosecond steps from 1601. 11644473600 is the number of seconds from
    // 1601 to 1970, so t becomes (t + 11644473600) * 10^7.
    EXPECT_EQ(ZP::TimeToFileTime(t), (1700000000ULL + 11644473600ULL) * 10000000ULL);
    time_t back = 0;
    // Local file time -> fields read as local time gives the original instant back.
    ASSERT_TRUE(ZP::FileTimeToTime(ZP::TimeToFileTime(t, true), false, back));
    EXPECT_EQ(back, t);
    ASSERT_TRUE(ZP::FileTimeToTime(ZP::TimeToFileTime(t), true, back));
    EXPECT_EQ(back, t);
    // File time 0 is the first instant of 1601.
    EXPECT_FALSE(ZP::FileTimeToTime(0, false, back)) << "years before 1900 fail";

    ZP::sSystemTime st = ZP::LocalTime(t);
    time_t again = 0;
    ASSERT_TRUE(ZP::SystemTimeToTime(st, again));
    EXPECT_EQ(again, t);
    // year, month, an unused zero, day, hour, minute, second, zero. TimeStamp prints
    // yyyyMMdd_HHmmss, and ShortTimeStamp drops the century.
    ZP::sSystemTime fixed{2026, 3, 0, 4, 5, 6, 7, 0};
    EXPECT_EQ(ZP::TimeStamp(fixed), L"20260304_050607");
    EXPECT_EQ(ZP::ShortTimeStamp(fixed), L"260304_050607");
}

// Nine hours east of UTC, where a local conversion taken for a UTC one (or the reverse) shows.
TEST(CommonFunction, FileTimesAwayFromUtc)
{
    testsupport::ScopedTimeZone zone("KST-9");
    const time_t t = 1700000000;
    const time_t nineHours = 9 * 3600;
    // A local file time reads the clock nine hours ahead, so it equals the UTC file time of t plus
    // nine hours.
    EXPECT_EQ(ZP::TimeToFileTime(t, true), ZP::TimeToFileTime(t + nineHours));
    time_t back = 0;
    ASSERT_TRUE(ZP::FileTimeToTime(ZP::TimeToFileTime(t), false, back));
    EXPECT_EQ(back, t - nineHours) << "the UTC fields are read back as local time";
    ASSERT_TRUE(ZP::FileTimeToTime(ZP::TimeToFileTime(t), true, back));
    EXPECT_EQ(back, t);

    ZP::sSystemTime local = ZP::LocalTime(t);
    // 1700000000 is 2023-11-14 22:13:20 UTC. Nine hours later is the 15th at 07, so day*100+hour
    // gives 1507, and the UTC fields below give 1422.
    EXPECT_EQ(local.day * 100 + local.hour, 1507) << "2023-11-15 07:13:20 local";
    ZP::sSystemTime utc;
    ASSERT_TRUE(ZP::UtcTime(t, 250, utc));
    EXPECT_EQ(utc.day * 100 + utc.hour, 1422);
    ASSERT_TRUE(ZP::SystemTimeToTime(local, back));
    EXPECT_EQ(back, t);

    // A record time nine hours before the file's time is the same moment; eighteen hours is not.
    EXPECT_TRUE(ZP::LooseFileTimeMatches(static_cast<uint32_t>(t - nineHours), t));
    EXPECT_FALSE(ZP::LooseFileTimeMatches(static_cast<uint32_t>(t + nineHours), t));
}

TEST(CommonFunction, FoldersAndFiles)
{
    testsupport::TempDir dir;
    // The deep path is built with backslashes while the checks use forward slashes; both forms
    // must reach the same folder.
    std::wstring deep = dir.Path() + L"\\a\\b\\c";
    ASSERT_TRUE(ZP::CreateFolderTree(deep));
    EXPECT_TRUE(ZP::CreateFolderTree(deep)) << "an existing folder is fine";
    EXPECT_TRUE(ZP::FolderExists(dir.Join(L"a/b/c")));
    dir.WriteFile(L"a/one.txt", "1");
    dir.WriteFile(L"a/b/two.txt", "22");
    dir.WriteFile(L"a/b/c/three.txt", "333");

    std::vector<std::wstring> files, folders;
    // Without recursion only direct children come back: the one file in "a" and its one subfolder.
    ASSERT_TRUE(ZP::ListFolder(dir.Join(L"a"), false, files, &folders));
    EXPECT_EQ(files, std::vector<std::wstring>{dir.Join(L"a/one.txt")});
    EXPECT_EQ(folders, std::vector<std::wstring>{dir.Join(L"a/b")});
    files.clear();
    // Recursive listing gives files only, in no promised order, so they are sorted before
    // comparing.
    ASSERT_TRUE(ZP::ListFolder(dir.Join(L"a"), true, files));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::wstring>{dir.Join(L"a/b/c/three.txt"), dir.Join(L"a/b/two.txt"),
                                                dir.Join(L"a/one.txt")}));

    std::wstring one = dir.Join(L"a/one.txt");
    // The file is made read-only first so the delete below shows that this attribute does not
    // block it.
    ASSERT_TRUE(ZP::SetAttributes(one, platform::fs::kAttrReadOnly));
    EXPECT_TRUE(ZP::GetAttributes(one) & platform::fs::kAttrReadOnly);
    EXPECT_TRUE(ZP::RenameFile(dir.Join(L"a/uno.txt"), one)) << "new name first, old name second";
    EXPECT_TRUE(ZP::DeleteFile(dir.Join(L"a/uno.txt"))) << "read-only files are deleted";
    // Deleting a file that is already gone fails, and its attributes read as kInvalidAttributes.
    EXPECT_FALSE(ZP::DeleteFile(dir.Join(L"a/uno.txt")));
    EXPECT_EQ(ZP::GetAttributes(dir.Join(L"a/uno.txt")), ZP::kInvalidAttributes);
    // Only the folders above the file are made; z.txt itself is not created.
    EXPECT_TRUE(ZP::CreateParentFolders(dir.Join(L"x/y/z.txt")));
    EXPECT_TRUE(ZP::FolderExists(dir.Join(L"x/y")));

    EXPECT_FALSE(ZP::RemoveFolderTree(dir.Join(L"a"), false)) << "files stay without the delete flag";
    EXPECT_TRUE(ZP::RemoveFolderTree(dir.Join(L"a"), true));
    EXPECT_FALSE(ZP::FolderExists(dir.Join(L"a")));
}

TEST(CommonFunction, RemovingATreeNeverFollowsLinksOut)
{
    // The link lives inside the tree being removed but points to a separate temporary folder,
    // whose file must survive.
    testsupport::TempDir outside, dir;
    outside.WriteFile(L"keep.txt", "precious");
    dir.WriteFile(L"tree/file.txt", "x");
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows; the walk's link rule is checked on Linux";
#endif
    std::string link = dir.NativePath() + "/tree/link";
    std::error_code made;
    std::filesystem::create_directory_symlink(outside.NativePath(), link, made);
    ASSERT_FALSE(made) << made.message();
    // The removal succeeds and "keep.txt" is still intact, so the link itself was removed rather
    // than walked into.
    EXPECT_TRUE(ZP::RemoveFolderTree(dir.Join(L"tree"), true));
    EXPECT_EQ(outside.ReadFile(L"keep.txt"), "precious");
}

TEST(CommonFunction, RemovingATreeStopsAtAFileThatCannotBeDeleted)
{
    // Running as root, permissions cannot make a file undeletable: replace the delete operation.
    struct CStubborn : ZP::ZP_CommonFunction
    {
        bool DeleteFile(std::wstring_view path) override
        {
            return path.find(L"locked") == std::wstring_view::npos && ZP_CommonFunction::DeleteFile(path);
        }
    } stubborn;
    // RemoveFolderTree is expected to route its file deletes through the installed object.
    ZP::ZP_CommonFunction* previous = ZP::SetCommonFunction(&stubborn);
    testsupport::TempDir dir;
    dir.WriteFile(L"tree/sub/locked.txt", "x");
    bool removed = ZP::RemoveFolderTree(dir.Join(L"tree"), true);
    // The override is cleared before any expectation so that later tests run on the default
    // functions.
    ZP::SetCommonFunction(nullptr);
    (void)previous;
    EXPECT_FALSE(removed);
    // The failed delete leaves the file in place and stops the removal, so the root folder
    // survives too.
    EXPECT_TRUE(ZP::FileExists(dir.Join(L"tree/sub/locked.txt")));
    EXPECT_TRUE(ZP::FolderExists(dir.Join(L"tree")));
}

TEST(CommonFunction, DiskSpaceAndSystemFolders)
{
    testsupport::TempDir dir;
    uint64_t free = 0;
    ASSERT_TRUE(ZP::GetFreeSpace(dir.Path(), free));
    EXPECT_GT(free, 0u);
    // The folders of this path do not exist yet, and the query still answers for it.
    EXPECT_TRUE(ZP::HasFreeSpace(dir.Join(L"not/yet/there.bin"), 1));
    // Asking for a terabyte more than the measured free space must fail.
    EXPECT_FALSE(ZP::HasFreeSpace(dir.Path(), free + (1ULL << 40)));

    std::wstring folder;
    // The Current kind must agree with DefaultFolder given an empty name.
    EXPECT_TRUE(ZP::CSystemDir::Get().GetFolder(ZP::CSystemDir::Current, folder));
    EXPECT_EQ(folder, ZP::DefaultFolder(L""));
    EXPECT_TRUE(ZP::CSystemDir::Get().GetFolder(ZP::CSystemDir::Temporary, folder));
    EXPECT_FALSE(ZP::CSystemDir::Get().GetFolder(9, folder));
    EXPECT_EQ(ZP::CSystemDir::Get().FolderKindOf(L"desktop"), 6);
    EXPECT_EQ(ZP::CSystemDir::Get().FolderKindOf(L"nowhere"), 8);
}
