// POSIX modes and links on Linux; on Windows the access lists of private folders and files.
#ifndef _WIN32
// Private work folders and removing trees that contain (or are) symbolic links.
#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace stdfs = std::filesystem;

TEST(FolderSafety, PrivateFoldersAreNewAndOnlyForTheUser)
{
    testsupport::TempDir parent;
    std::wstring a, b;
    ASSERT_TRUE(platform::fs::CreatePrivateDirectory(parent.Path() + L"/", L"work-", a));
    ASSERT_TRUE(platform::fs::CreatePrivateDirectory(parent.Path(), L"work-", b));
    EXPECT_NE(a, b);
    for (const std::wstring& folder : {a, b})
    {
        EXPECT_EQ(folder.rfind(parent.Path() + L"/work-", 0), 0u) << platform::text::WideToUtf8(folder);
        struct stat st;
        ASSERT_EQ(::lstat(platform::text::WideToUtf8(folder).c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    std::wstring unused;
    EXPECT_FALSE(platform::fs::CreatePrivateDirectory(parent.Path() + L"/missing", L"work-", unused));
    EXPECT_FALSE(platform::fs::CreatePrivateDirectory(parent.Path(), L"sub/work-", unused));
}

TEST(FolderSafety, RemovingATreeRemovesLinksAndNeverWhatTheyPointTo)
{
    testsupport::TempDir dir;
    const stdfs::path root = dir.NativePath();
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
             stdfs::create_symlink(victim / "gone", tree / "dangling");
         }},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        const stdfs::path victim = root / ("victim" + std::to_string(n));
        const stdfs::path tree = root / ("tree" + std::to_string(n++));
        stdfs::create_directories(victim / "inner");
        std::ofstream(victim / "precious") << "keep";
        std::ofstream(victim / "inner/also") << "keep";
        c.build(tree, victim);

        EXPECT_TRUE(platform::fs::RemoveTree(platform::text::Utf8ToWide(tree.string()))) << c.what;
        EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(tree))) << c.what;
        EXPECT_TRUE(stdfs::exists(victim / "precious")) << c.what;
        EXPECT_TRUE(stdfs::exists(victim / "inner/also")) << c.what;
    }
    EXPECT_TRUE(platform::fs::RemoveTree(dir.Join(L"never-there"))) << "nothing left is what was asked";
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
    std::wstring wide = path;
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return ::testing::AssertionFailure() << "no access list";
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    PSID me = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (!(control & SE_DACL_PROTECTED))
        result = ::testing::AssertionFailure() << "the list inherits (control " << control << ", "
                                               << (dacl ? dacl->AceCount : 0) << " entries)";
    else if (!dacl || dacl->AceCount != 1)
        result = ::testing::AssertionFailure() << "not one entry";
    else
    {
        void* ace = nullptr;
        ::GetAce(dacl, 0, &ace);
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
