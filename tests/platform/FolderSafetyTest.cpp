// POSIX modes and links on Linux; on Windows the access lists of private folders and files.
#ifndef _WIN32
// Private work folders, removing trees that contain (or are) symbolic links, and writes that meet
// a link where they expect a file.
#include "platform/fs/Executable.h"
#include "platform/fs/FileReplace.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace stdfs = std::filesystem;

TEST(FolderSafety, PrivateFoldersAreNewAndOnlyForTheUser)
{
    testsupport::TempDir parent;
    std::wstring a, b;
    // The parent is given once with a trailing slash and once without; both calls must make a
    // folder directly inside it, named from the prefix.
    ASSERT_TRUE(platform::fs::CreatePrivateDirectory(parent.Path() + L"/", L"work-", a));
    ASSERT_TRUE(platform::fs::CreatePrivateDirectory(parent.Path(), L"work-", b));
    // Two calls with the same prefix give different folders, so no name is reused.
    EXPECT_NE(a, b);
    for (const std::wstring& folder : {a, b})
    {
        EXPECT_EQ(folder.rfind(parent.Path() + L"/work-", 0), 0u) << platform::text::WideToUtf8(folder);
        struct stat st;
        // lstat rather than stat, so a link at the name would show as a link and fail S_ISDIR.
        ASSERT_EQ(::lstat(platform::text::WideToUtf8(folder).c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // Only the owner's read, write and search bits (0700) may be set.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    std::wstring unused;
    // A missing parent fails, and so does a prefix holding a slash; neither call returns a folder.
    EXPECT_FALSE(platform::fs::CreatePrivateDirectory(parent.Path() + L"/missing", L"work-", unused));
    EXPECT_FALSE(platform::fs::CreatePrivateDirectory(parent.Path(), L"sub/work-", unused));
}

TEST(FolderSafety, RemovingATreeRemovesLinksAndNeverWhatTheyPointTo)
{
    testsupport::TempDir dir;
    const stdfs::path root = dir.NativePath();
    // Each case builds a tree that reaches a victim folder through links in a different way.
    struct sCase
    {
        const char* what;
        void (*build)(const stdfs::path& tree, const stdfs::path& victim);
    } cases[] = {
        {"the tree itself is a link to the victim", [](const stdfs::path& tree, const stdfs::path& victim)
         { stdfs::create_directory_symlink(victim, tree); }},
        {"a folder inside links to the victim",
         [](const stdfs::path& tree, const stdfs::path& victim)
         {
             stdfs::create_directories(tree / "a/b");
             std::ofstream(tree / "a/b/file") << "x";
             stdfs::create_directory_symlink(victim, tree / "a/link");
         }},
        {"a file link and a dangling link",
         [](const stdfs::path& tree, const stdfs::path& victim)
         {
             stdfs::create_directories(tree);
             stdfs::create_symlink(victim / "precious", tree / "file-link");
             // The dangling link names a file in the victim that does not exist.
             stdfs::create_symlink(victim / "gone", tree / "dangling");
         }},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        // n numbers each case's victim and tree, so the cases never share folders.
        const stdfs::path victim = root / ("victim" + std::to_string(n));
        const stdfs::path tree = root / ("tree" + std::to_string(n++));
        // Each victim holds a file at its top and one in a subfolder, so removal through either a
        // file link or a folder link would show.
        stdfs::create_directories(victim / "inner");
        std::ofstream(victim / "precious") << "keep";
        std::ofstream(victim / "inner/also") << "keep";
        c.build(tree, victim);

        EXPECT_TRUE(platform::fs::RemoveTree(platform::text::Utf8ToWide(tree.string()))) << c.what;
        // symlink_status rather than status, so a dangling link left behind still counts as
        // present.
        EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(tree))) << c.what;
        EXPECT_TRUE(stdfs::exists(victim / "precious")) << c.what;
        EXPECT_TRUE(stdfs::exists(victim / "inner/also")) << c.what;
    }
    // Removing a path that does not exist reports success.
    EXPECT_TRUE(platform::fs::RemoveTree(dir.Join(L"never-there"))) << "nothing left is what was asked";
}

// A link planted at a name the program writes, creates, appends to or changes the mode of sends
// nothing to the file it points to: the write is refused (File::Open says why) and the link stays.
TEST(FolderSafety, WritesNeverPassThroughALinkAtTheName)
{
    namespace fs = platform::fs;
    using enum fs::eOpenMode;
    // Builds one check per open mode: it opens the name, writes if that worked (which would reach
    // the victim through the link), and counts as refused only when the open failed and
    // RefusedLink says a link was the cause.
    auto opens = [](fs::eOpenMode mode)
    {
        return [mode](const std::wstring& at)
        {
            fs::File file;
            const bool opened = file.Open(at, mode);
            if (opened) file.WriteAll("written", 7);
            return !opened && file.RefusedLink();
        };
    };
    const struct
    {
        const char* what;
        // Each entry returns true when the operation at the given name was refused.
        std::function<bool(const std::wstring& at)> refused;
    } cases[] = {
        {"open ReadWrite", opens(ReadWrite)},
        {"open CreateAlways", opens(CreateAlways)},
        {"open OpenAlways", opens(OpenAlways)},
        {"open Append", opens(Append)},
        {"open CreateNew", opens(CreateNew)},
        {"open WriteOnly", opens(WriteOnly)},
        {"copy over it", [](const std::wstring& at) { return !fs::CopyOneFile(at + L"-source", at, false); }},
        {"mark it executable", [](const std::wstring& at) { return !fs::MarkExecutable(at); }},
        {"mark it read-only", [](const std::wstring& at) { return !fs::SetReadOnly(at, true); }},
        {"mark it writable", [](const std::wstring& at) { return !fs::SetReadOnly(at, false); }},
        {"set its time",
         [](const std::wstring& at) {
             // Any fixed time would differ from the victim's own, so a change made through the
             // link shows in last_write_time below.
             return !fs::SetLastWriteTime(at, fs::sTimeSpec{1000000000, 0});
         }},
    };
    testsupport::TempDir dir;
    const stdfs::path root = dir.NativePath();
    for (const auto& c : cases)
    {
        // Each operation meets both a link to an existing file and a dangling link.
        for (const bool dangling : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (dangling ? ", dangling link" : ", link to a file"));
            // Both folders are removed and made again each round, so one round's leftovers never
            // reach the next.
            stdfs::remove_all(root / "game");
            stdfs::remove_all(root / "outside");
            stdfs::create_directories(root / "game");
            stdfs::create_directories(root / "outside");
            const stdfs::path victim = root / "outside/victim";
            if (!dangling) testsupport::WriteFileBytes(victim, "outside bytes");
            // Mode 0640 is set so that a mode change made through the link can be seen below.
            if (!dangling) stdfs::permissions(victim, stdfs::perms(0640));
            // name-source beside the link is the copy case's source, and it exists in every round.
            testsupport::WriteFileBytes(root / "game/name-source", "source bytes");
            const stdfs::path link = root / "game/name";
            stdfs::create_symlink(victim, link);
            // The victim's write time before the operation; when there is no victim, a default
            // value is kept and never compared.
            const auto timeBefore = dangling ? stdfs::file_time_type() : stdfs::last_write_time(victim);

            EXPECT_TRUE(c.refused(platform::text::Utf8ToWide(link.string())));
            // A refused operation neither removes nor replaces the link.
            EXPECT_TRUE(stdfs::is_symlink(link)) << "the link is left for the caller to report";
            if (dangling)
            {
                // With a dangling link, creating the file it points to would be the write through
                // the link, so the victim must still not exist.
                EXPECT_FALSE(stdfs::exists(victim)) << "nothing created where the link points";
                continue;
            }
            // Content, mode and write time of the victim are checked, which covers writes, mode
            // changes and SetLastWriteTime.
            EXPECT_EQ(testsupport::ReadFileBytes(victim), "outside bytes");
            EXPECT_EQ(stdfs::status(victim).permissions(), stdfs::perms(0640));
            EXPECT_EQ(stdfs::last_write_time(victim), timeBefore);
        }
    }

    // Reading through a link, and writing below a folder that is a link, go on as before.
    testsupport::WriteFileBytes(root / "real/data", "read me");
    // A folder link and a file link in the test folder, both pointing into real.
    stdfs::create_directory_symlink(root / "real", root / "linked");
    stdfs::create_symlink(root / "real/data", root / "linked-data");
    fs::File file;
    // Reading through a link to a file is allowed.
    ASSERT_TRUE(file.Open(dir.Join(L"linked-data"), Read));
    // Creating a file inside a linked folder is allowed: only a link at the final name is refused.
    ASSERT_TRUE(file.Open(dir.Join(L"linked/new"), CreateAlways));
    EXPECT_TRUE(file.WriteAll("x", 1));
    EXPECT_FALSE(file.RefusedLink());

    // A replace puts a file of its own in the link's place.
    const stdfs::path victim = root / "outside/victim";
    testsupport::WriteFileBytes(victim, "outside bytes");
    stdfs::create_symlink(victim, root / "game/replaced");
    // The replace puts its own file at the name, so the link is replaced and not followed, and the
    // victim keeps its bytes.
    EXPECT_EQ(fs::ReplaceFileContents(dir.Join(L"game/replaced"), "new", 3), fs::eReplaceResult::Done);
    EXPECT_FALSE(stdfs::is_symlink(root / "game/replaced"));
    EXPECT_EQ(testsupport::ReadFileBytes(root / "game/replaced"), "new");
    EXPECT_EQ(testsupport::ReadFileBytes(victim), "outside bytes");
}

#else
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wine.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <vector>

namespace
{
// The access list of path: protected from inheritance, and full access for this user alone.
::testing::AssertionResult OnlyForThisUser(const std::wstring& path)
{
    // GetNamedSecurityInfoW is given the path with backslashes in place of forward slashes.
    std::wstring wide = path;
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Fetches only the access list; dacl points into descriptor's memory, which is released with
    // LocalFree at the end.
    if (::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return ::testing::AssertionFailure() << "no access list";
    // The control flags say whether the list is protected from taking entries from its parent.
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    // TokenUser is read in two calls: the first gets the size and the second fills a buffer of
    // that size.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    // The current user's SID points into user, which stays alive until the function returns.
    PSID me = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    // Three checks in order: the list must be protected, hold exactly one entry, and that entry
    // must allow access to this user's SID.
    if (!(control & SE_DACL_PROTECTED))
        result = ::testing::AssertionFailure() << "the list inherits (control " << control << ", "
                                               << (dacl ? dacl->AceCount : 0) << " entries)";
    else if (!dacl || dacl->AceCount != 1)
        result = ::testing::AssertionFailure() << "not one entry";
    else
    {
        void* ace = nullptr;
        ::GetAce(dacl, 0, &ace);
        // The entry's type is checked before its SID is read as that of an access-allowed entry.
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
            !::EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), me))
            result = ::testing::AssertionFailure() << "the entry is not this user's";
    }
    ::LocalFree(descriptor);
    return result;
}
} // namespace

// A secret key or a work folder in a folder others may read must not take over its access list.
TEST(FolderSafety, PrivateFoldersAndFilesHaveAnAccessListOfTheirOwn)
{
    testsupport::TempDir parent;
    std::wstring folder;
    ASSERT_TRUE(platform::fs::CreatePrivateDirectory(parent.Path(), L"work-", folder));
    const std::wstring file = parent.Join(L"secret.key");
    ASSERT_TRUE(platform::fs::CreatePrivateFile(file, "key"));
    EXPECT_FALSE(platform::fs::CreatePrivateFile(file, "again")) << "an existing file is never reused";
    if (testsupport::UnderWine())
        GTEST_SKIP() << "Wine answers with an access list made up from the file's POSIX mode, not the "
                        "list the file was created with";
    EXPECT_TRUE(OnlyForThisUser(folder));
    EXPECT_TRUE(OnlyForThisUser(file));
}
#endif
