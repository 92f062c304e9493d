/*
 * Checks the registry layer's Key type against the behaviour expected of the Windows registry:
 * case-insensitive key paths and value names that keep their first spelling, typed values,
 * deletion of whole trees, read-only opens, one-level subkey listing, concurrent writers and file
 * permissions of the store. Every test runs on the RegistryStore fixture, whose RegistrySandbox
 * member supplies the store folder that the non-Windows checks inspect through StorePath. Create
 * makes a key together with any missing parents, Open only finds existing ones and by default
 * opens for reading, and a Key handle whose key another handle deletes stops working.
 */
#include "platform/registry/RegistryStore.h"
#include "tests/support/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace platform::registry;

namespace
{
// The fixture keeps a RegistrySandbox alive for each test; its StorePath names the folder the
// store's files are checked in.
class RegistryStore : public ::testing::Test
{
protected:
    testsupport::RegistrySandbox sandbox;
};
} // namespace

TEST_F(RegistryStore, KeysAndNamesIgnoreCaseAndKeepTheirSpelling)
{
    Key key;
    ASSERT_TRUE(key.Create(eRoot::LocalMachine, L"SOFTWARE\\Quillmark\\Ärger"));
    ASSERT_TRUE(key.SetValue(L"Install_Dir", sValue::Text(L"/opt/a")));
    // Writing under a differently cased name replaces the same value, but the name keeps the
    // spelling it was first written with.
    ASSERT_TRUE(key.SetValue(L"INSTALL_DIR", sValue::Text(L"/opt/b")));
    std::vector<std::wstring> names;
    ASSERT_TRUE(key.ListValueNames(names));
    EXPECT_EQ(names, std::vector<std::wstring>{L"Install_Dir"}) << "one value, first spelling";

    Key again;
    // Leading, doubled and trailing separators are dropped, and case folding also covers non-ASCII
    // letters.
    ASSERT_TRUE(again.Open(eRoot::LocalMachine, L"\\software\\\\QUILLMARK\\ärger\\"));
    // Path reports the spelling used at Open, with its separators normalised, not the spelling
    // used at Create.
    EXPECT_EQ(again.Path(), L"software\\QUILLMARK\\ärger");
    sValue value;
    ASSERT_TRUE(again.GetValue(L"install_dir", value));
    EXPECT_EQ(value.AsText(), L"/opt/b");

    // Creating the deep key also created each parent on the way.
    EXPECT_TRUE(again.Open(eRoot::LocalMachine, L"Software")) << "parents were created";
    EXPECT_TRUE(again.Open(eRoot::LocalMachine, L"")) << "the root always exists";
    EXPECT_FALSE(again.Open(eRoot::LocalMachine, L"Software\\Other"));
    EXPECT_FALSE(again.Open(eRoot::CurrentUser, L"Software")) << "the roots are separate stores";
    // One path component may hold at most 255 characters, so 256 is refused and 255 accepted.
    EXPECT_FALSE(again.Create(eRoot::LocalMachine, L"Software\\" + std::wstring(256, L'k')));
    EXPECT_TRUE(again.Create(eRoot::LocalMachine, L"Software\\" + std::wstring(255, L'k')));
    // A value name of 16384 characters is refused.
    EXPECT_FALSE(again.SetValue(std::wstring(16384, L'n'), sValue::Number(1)));
#ifndef _WIN32
    // The SQLite stand-in's files (Windows keeps both roots in its registry).
    EXPECT_TRUE(std::filesystem::exists(sandbox.StorePath() + "/local_machine.db"));
    // Only the machine root was written to; the failed Open on the user root above must not have
    // made its file.
    EXPECT_FALSE(std::filesystem::exists(sandbox.StorePath() + "/current_user.db"))
        << "reading created a store";
#endif
}

TEST_F(RegistryStore, ValuesKeepTheirTypes)
{
    Key key;
    ASSERT_TRUE(key.Create(eRoot::CurrentUser, L"Types"));
    // The length constructor keeps all four bytes, including the embedded zero bytes a C-string
    // constructor would stop at.
    const std::string binary("\x00\x01\xFF\x00", 4);
    sValue bin;
    bin.type = kTypeBinary;
    bin.data = binary;
    ASSERT_TRUE(key.SetValue(L"text", sValue::Text(L"값 %x%")));
    ASSERT_TRUE(key.SetValue(L"expand", sValue::Text(L"%HOME%", kTypeExpandSz)));
    // 4294967295 is the largest uint32_t, so the number must survive unchanged at the top of its
    // range.
    ASSERT_TRUE(key.SetValue(L"number", sValue::Number(4294967295u)));
    ASSERT_TRUE(key.SetValue(L"binary", bin));
    // The empty name is the key's default value.
    ASSERT_TRUE(key.SetValue(L"", sValue::Text(L"default")));

    sValue v;
    uint32_t number = 0;
    ASSERT_TRUE(key.GetValue(L"text", v));
    EXPECT_EQ(v.type, kTypeSz);
    EXPECT_EQ(v.AsText(), L"값 %x%");
    // A text value does not convert to a number, and a number reads back as empty text.
    EXPECT_FALSE(v.AsNumber(number));
    ASSERT_TRUE(key.GetValue(L"expand", v));
    EXPECT_EQ(v.type, kTypeExpandSz);
    EXPECT_EQ(v.AsText(), L"%HOME%");
    ASSERT_TRUE(key.GetValue(L"number", v));
    ASSERT_TRUE(v.AsNumber(number));
    EXPECT_EQ(number, 4294967295u);
    EXPECT_EQ(v.AsText(), L"");
    ASSERT_TRUE(key.GetValue(L"binary", v));
    EXPECT_EQ(v.type, kTypeBinary);
    EXPECT_EQ(v.data, binary);
    ASSERT_TRUE(key.GetValue(L"", v));
    EXPECT_EQ(v.AsText(), L"default");

    // Replacing a value may change its type.
    ASSERT_TRUE(key.SetValue(L"number", sValue::Text(L"now text")));
    // The value is looked up with a different case from the one it was replaced with.
    ASSERT_TRUE(key.GetValue(L"NUMBER", v));
    EXPECT_EQ(v.type, kTypeSz);
    EXPECT_TRUE(key.DeleteValue(L"Number"));
    // Deleting an already deleted value fails, even under a differently cased name.
    EXPECT_FALSE(key.DeleteValue(L"number"));
    EXPECT_FALSE(key.GetValue(L"number", v));
}

TEST_F(RegistryStore, DeletingATreeTakesItsKeysAndValuesOnly)
{
    Key a, b, sibling;
    // Creating the deepest key makes Game and Game\Sub as well.
    ASSERT_TRUE(a.Create(eRoot::CurrentUser, L"Game\\Sub\\Deep"));
    ASSERT_TRUE(a.SetValue(L"v", sValue::Number(1)));
    // GameOther shares its first characters with Game, so deleting Game must match whole path
    // components, not prefixes.
    ASSERT_TRUE(sibling.Create(eRoot::CurrentUser, L"GameOther"));
    ASSERT_TRUE(sibling.SetValue(L"v", sValue::Number(2)));

    // A key deleted by someone else takes no more values.
    ASSERT_TRUE(b.Open(eRoot::CurrentUser, L"game", eAccess::Write));
    // b was opened for writing, which DeleteTree needs, and it is closed once the tree is gone.
    EXPECT_TRUE(b.DeleteTree());
    EXPECT_FALSE(b.IsOpen());
    // a still refers to Game\Sub\Deep, which went with the tree, so it can neither write nor read.
    EXPECT_FALSE(a.SetValue(L"w", sValue::Number(3)));
    sValue v;
    EXPECT_FALSE(a.GetValue(L"v", v));
    EXPECT_FALSE(b.Open(eRoot::CurrentUser, L"Game\\Sub"));

    ASSERT_TRUE(b.Open(eRoot::CurrentUser, L"GameOther")) << "a key that only starts the same stays";
    ASSERT_TRUE(b.GetValue(L"v", v));
    Key root;
    ASSERT_TRUE(root.Open(eRoot::CurrentUser, L""));
    // The root can be opened with an empty path but cannot be deleted.
    EXPECT_FALSE(root.DeleteTree()) << "the root stays";
}

// A player without an administrator's rights may open the machine's keys only for reading: every
// reader asks for no more, and a key opened so changes nothing.
TEST_F(RegistryStore, AKeyOpenedForReadingChangesNothing)
{
    // Both roots must enforce read-only access in the same way.
    for (eRoot root : {eRoot::LocalMachine, eRoot::CurrentUser})
    {
        SCOPED_TRACE(root == eRoot::LocalMachine ? "machine" : "user");
        Key made;
        ASSERT_TRUE(made.Create(root, L"Software\\Velmora\\Game\\Sub"));
        // Creating a key that already exists succeeds and opens it, here for writing the value
        // below.
        ASSERT_TRUE(made.Create(root, L"Software\\Velmora\\Game"));
        ASSERT_TRUE(made.SetValue(L"InstallDir", sValue::Text(L"C:\\Games\\Velmora")));
        // Closing the creating handle leaves only the read-only and write handles below to act on
        // the key.
        made.Close();

        Key reader;
        // Open without an access argument opens for reading.
        ASSERT_TRUE(reader.Open(root, L"Software\\Velmora\\Game"));
        sValue value;
        ASSERT_TRUE(reader.GetValue(L"InstallDir", value));
        std::vector<std::wstring> names;
        EXPECT_TRUE(reader.ListSubKeyNames(names));
        // Every change through the read-only handle must fail, whether it replaces, adds, deletes
        // or removes the tree.
        EXPECT_FALSE(reader.SetValue(L"InstallDir", sValue::Text(L"elsewhere")));
        EXPECT_FALSE(reader.SetValue(L"New", sValue::Number(1)));
        EXPECT_FALSE(reader.DeleteValue(L"InstallDir"));
        EXPECT_FALSE(reader.DeleteTree());

        Key writer;
        // A second handle opened with eAccess::Write confirms that none of the refused changes
        // took effect.
        ASSERT_TRUE(writer.Open(root, L"Software\\Velmora\\Game", eAccess::Write));
        ASSERT_TRUE(writer.GetValue(L"InstallDir", value));
        EXPECT_EQ(value.AsText(), L"C:\\Games\\Velmora") << "the reader changed it";
        EXPECT_FALSE(writer.GetValue(L"New", value)) << "the reader added it";
        EXPECT_TRUE(writer.SetValue(L"New", sValue::Number(1)));
        EXPECT_TRUE(writer.DeleteValue(L"New"));
        EXPECT_TRUE(writer.DeleteTree());
        // The read-only reader handle can still be reused to try opening the deleted subkey.
        EXPECT_FALSE(reader.Open(root, L"Software\\Velmora\\Game\\Sub")) << "the tree went as a whole";
    }
}

TEST_F(RegistryStore, SubKeysAreTheNamesOneLevelDown)
{
    // Only one Key object is needed; each Create reopens it on the next path.
    Key key;
    for (const wchar_t* path : {L"Apps\\Zeta\\Deep", L"Apps\\alpha", L"AppsOther\\X"})
        ASSERT_TRUE(key.Create(eRoot::CurrentUser, path));
    // The helper returns a single question mark when the open or the listing fails, so a failure
    // cannot look like an empty list.
    auto below = [](const wchar_t* path)
    {
        Key k;
        // The list starts with a stale name, so the result shows that ListSubKeyNames replaces the
        // vector's contents rather than appending to it.
        std::vector<std::wstring> names{L"stale"};
        if (!k.Open(eRoot::CurrentUser, path) || !k.ListSubKeyNames(names))
            return std::vector<std::wstring>{L"?"};
        // Sorting compares wide characters, so the uppercase Zeta sorts before alpha.
        std::sort(names.begin(), names.end());
        return names;
    };
    // Only direct children are listed, and in the case they were created with, even though the
    // parent is opened in lowercase.
    EXPECT_EQ(below(L"apps"), (std::vector<std::wstring>{L"Zeta", L"alpha"})) << "spelled as created";
    EXPECT_EQ(below(L"Apps\\Zeta"), std::vector<std::wstring>{L"Deep"});
    // A key without children gives an empty list, not a failure.
    EXPECT_EQ(below(L"Apps\\alpha"), std::vector<std::wstring>{});
    // The root lists only the top-level keys.
    EXPECT_EQ(below(L""), (std::vector<std::wstring>{L"Apps", L"AppsOther"}));
}

#ifndef _WIN32
TEST_F(RegistryStore, ProcessesWritingAtOnceLoseNothing)
{
    // Four processes each write 40 values, so any lost update shows up as a short value count.
    constexpr int kWriters = 4;
    constexpr int kValues = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w)
    {
        // Each forked child writes into its own key, so the check counts only what the shared
        // store kept.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            // Every value opens its key afresh, so the writers keep creating and writing
            // concurrently for the whole loop.
            bool ok = true;
            for (int i = 0; i < kValues && ok; ++i)
            {
                Key key;
                ok = key.Create(eRoot::CurrentUser, L"Shared\\Writer" + std::to_wstring(w)) &&
                     key.SetValue(L"v" + std::to_wstring(i), sValue::Number(static_cast<uint32_t>(i)));
            }
            ::_exit(ok ? 0 : 1);
        }
        // Each child leaves through _exit, so it never returns into the test code below; only the
        // parent records pids and checks.
        children.push_back(pid);
    }
    for (pid_t pid : children)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child reports a failed Create or SetValue through exit status 1.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < kWriters; ++w)
    {
        Key key;
        // The keys are opened in lowercase, which also checks that concurrent creation left one
        // key per writer.
        ASSERT_TRUE(key.Open(eRoot::CurrentUser, L"shared\\writer" + std::to_wstring(w)));
        std::vector<std::wstring> names;
        ASSERT_TRUE(key.ListValueNames(names));
        EXPECT_EQ(names.size(), static_cast<size_t>(kValues));
    }
}
#else
TEST_F(RegistryStore, ProcessesWritingAtOnceLoseNothing)
{
    // Forking is not available on Windows, so the test only reports as skipped there.
    GTEST_SKIP() << "the writers are forked processes; the registry itself serialises writers on Windows";
}
#endif

#ifndef _WIN32
// Installs, options and the control's location are the user's own: the store and its folder are made
// for the user alone, whatever the umask.
TEST_F(RegistryStore, StoreIsReadableByItsUserOnly)
{
    // Umask 022 would normally give group and others read access; the checks below require that
    // the store ignores it.
    const mode_t previous = ::umask(022);
    Key key;
    // Setting a value is not needed; creating the key makes the folder and the user root's file.
    const bool created = key.Create(eRoot::CurrentUser, L"Software\\Velmora");
    ::umask(previous);
    // The umask is restored before this assertion, so a failure cannot leave it changed for later
    // tests.
    ASSERT_TRUE(created);
    struct stat st;
    ASSERT_EQ(::stat(sandbox.StorePath().c_str(), &st), 0);
    // The folder is for its owner only, and the file below is readable and writable by its owner
    // only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((sandbox.StorePath() + "/current_user.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
#endif
