#include "platform/sync/NamedMutex.h"
#include "platform/sync/FileLock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using platform::sync::NamedMutex;

TEST(NamedMutex, ExistsWhileAnyHolderKeepsIt)
{
    const std::wstring name = L"Global\\VelmoraLauncher_999_test-" + std::to_wstring(std::rand());
    bool existed = true;
    NamedMutex first, second, third;
    ASSERT_TRUE(first.Create(name, existed));
    EXPECT_FALSE(existed);
    ASSERT_TRUE(second.Create(name, existed));
    EXPECT_TRUE(existed);
    first.Close();
    ASSERT_TRUE(third.Create(name, existed));
    EXPECT_TRUE(existed) << "the second holder still has it";
    second.Close();
    third.Close();
    ASSERT_TRUE(first.Create(name, existed));
    EXPECT_FALSE(existed) << "every holder let go";
#ifdef _WIN32
    // A kernel object's name: the namespace prefix stays, a further backslash cannot.
    EXPECT_EQ(NamedMutex::LockPath(L"Global\\a/b\\c"), "Global\\a/b_c");
#else
    EXPECT_EQ(NamedMutex::LockPath(L"Global\\a/b").substr(NamedMutex::LockPath(L"x").rfind('/')),
              "/Global_a_b.lock");
#endif
}

TEST(NamedMutex, HeldByAnotherProcess)
{
#ifdef _WIN32
    GTEST_SKIP()
        << "the other holder is the flock tool on a lock file; the Windows launcher's second instance is "
           "covered by the launcher's own single-instance tests";
#endif
    const std::wstring name = L"Global\\VelmoraLauncher_998_other-" + std::to_wstring(std::rand());
    std::string path = NamedMutex::LockPath(name);
    {
        NamedMutex make;
        bool existed;
        ASSERT_TRUE(make.Create(name, existed)); // creates the folder and the file
    }
    // Another process holds it (shared, as a holder does) for as long as the test's folder exists.
    testsupport::TempDir alive;
    std::string command = "flock -s '" + path + "' sh -c 'for i in $(seq 600); do [ -d \"" +
                          alive.NativePath() + "\" ] || exit 0; sleep 0.05; done' &";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The holder starts in the background: wait until it has the lock rather than assume a time.
    bool existed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!existed && std::chrono::steady_clock::now() < deadline)
    {
        NamedMutex probe;
        ASSERT_TRUE(probe.Create(name, existed));
        if (!existed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(existed);
}

#ifndef _WIN32
namespace
{
namespace stdfs = std::filesystem;

// Every lock folder a test can reach lives in a private root: the machine's own runtime and
// temporary folders are never touched.
class LockFolders : public ::testing::Test
{
protected:
    std::string Root() const { return m_root.NativePath(); }
    // Where the shared folder is looked for without a runtime folder.
    std::string TempShared() const { return Root() + "/tmp/velmora-" + std::to_string(::getuid()); }
    std::string PrivateFolder() const { return Root() + "/cache/velmora/locks"; }
    std::wstring Name(const std::string& tag) const { return L"Global\\VelmoraLauncher_" + Wide(tag); }
    static std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
    static size_t FilesIn(const std::string& folder)
    {
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry : stdfs::directory_iterator(folder))
            ++n;
        return n;
    }
    // The lock file of a name, its folder made by a holder that came and went.
    static std::string LockPathInMadeFolder(const std::wstring& name)
    {
        {
            NamedMutex make;
            bool existed;
            EXPECT_TRUE(make.Create(name, existed));
        }
        const std::string path = NamedMutex::LockPath(name);
        stdfs::remove(path);
        return path;
    }
    void UseRuntimeFolder()
    {
        stdfs::create_directories(Root() + "/run");
        stdfs::permissions(Root() + "/run", stdfs::perms::owner_all);
        m_runtime.emplace("XDG_RUNTIME_DIR", Root() + "/run");
    }

    testsupport::TempDir m_root;
    bool m_made = stdfs::create_directories(Root() + "/tmp") && stdfs::create_directories(Root() + "/home");
    testsupport::ScopedEnv m_tmp{"TMPDIR", Root() + "/tmp"};
    testsupport::ScopedEnv m_cache{"XDG_CACHE_HOME", Root() + "/cache"};
    testsupport::ScopedEnv m_home{"HOME", Root() + "/home"};
    std::optional<testsupport::ScopedEnv> m_runtime{std::in_place, "XDG_RUNTIME_DIR", nullptr};
};
} // namespace

// Another user may make the shared folder first (or plant anything at its path): launchers turn to
// the user's private folder, still meet each other there, and write nothing through its links.
TEST_F(LockFolders, UntrustedSharedFolderFallsBackToPrivateOne)
{
    enum class ePlant
    {
        RegularFile,
        OpenFolder,      // ours, but others may write in it
        ForeignFolder,   // closed, but another user's
        LinkToOwnFolder, // a link to a private folder of the victim's (its keys, say)
    };
    struct sCase
    {
        const char* what;
        bool runtime;
        ePlant plant;
    } cases[] = {
        {"a regular file at the temporary folder's path", false, ePlant::RegularFile},
        {"a folder others may write to", false, ePlant::OpenFolder},
        {"a folder of another user", false, ePlant::ForeignFolder},
        {"a link to a private folder", false, ePlant::LinkToOwnFolder},
        {"a runtime folder others may write to", true, ePlant::OpenFolder},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string tag = std::to_string(++n);
        if (c.runtime) UseRuntimeFolder();
        const std::string shared = c.runtime ? Root() + "/run/velmora" : TempShared();
        stdfs::remove_all(shared);
        const std::string victim = Root() + "/victim" + tag;
        stdfs::create_directories(victim);
        const std::wstring name = Name("planted-" + tag);
        switch (c.plant)
        {
        case ePlant::RegularFile:
            std::ofstream(shared) << "squatter";
            break;
        case ePlant::OpenFolder:
        case ePlant::ForeignFolder:
            stdfs::create_directories(shared);
            stdfs::create_symlink(victim + "/created",
                                  shared + "/Global_VelmoraLauncher_planted-" + tag + ".lock");
            if (c.plant == ePlant::OpenFolder)
                stdfs::permissions(shared, stdfs::perms::all);
            else
            {
                stdfs::permissions(shared, stdfs::perms::owner_all);
                // Only root can give a folder away; a run as anyone else leaves this row out.
                if (::geteuid() != 0) continue;
                ASSERT_EQ(::lchown(shared.c_str(), 65534, 65534), 0) << std::strerror(errno);
            }
            break;
        case ePlant::LinkToOwnFolder:
            stdfs::permissions(victim, stdfs::perms::owner_all);
            stdfs::create_symlink(victim, shared);
            break;
        }

        NamedMutex first, second;
        bool existed = true;
        ASSERT_TRUE(first.Create(name, existed));
        EXPECT_FALSE(existed);
        ASSERT_TRUE(second.Create(name, existed));
        EXPECT_TRUE(existed) << "launchers must still find each other";
        EXPECT_EQ(NamedMutex::LockPath(name).rfind(PrivateFolder() + "/", 0), 0u)
            << NamedMutex::LockPath(name);
        EXPECT_EQ(stdfs::status(PrivateFolder()).permissions() & stdfs::perms::mask, stdfs::perms::owner_all);
        EXPECT_EQ(FilesIn(victim), 0u) << "written through a planted link";
        first.Close();
        second.Close();
        if (c.runtime) m_runtime.emplace("XDG_RUNTIME_DIR", nullptr);
    }
}

// A link in place of a lock file is never followed, whether it points at a file or at nothing.
TEST_F(LockFolders, LinkInPlaceOfLockFileIsNotFollowed)
{
    UseRuntimeFolder();
    for (bool targetExists : {false, true})
    {
        SCOPED_TRACE(targetExists ? "link to a file" : "dangling link");
        const std::wstring name = Name(targetExists ? "link-file" : "link-nothing");
        const std::string path = LockPathInMadeFolder(name);
        const std::string target = Root() + (targetExists ? "/target-file" : "/target-nothing");
        if (targetExists) std::ofstream(target) << "keep";
        stdfs::create_symlink(target, path);

        NamedMutex mutex;
        bool existed = true;
        ASSERT_TRUE(mutex.Create(name, existed));
        EXPECT_FALSE(existed);
        EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(path))) << "the lock is the link's target";
        EXPECT_EQ(stdfs::exists(target), targetExists);
        if (targetExists)
        {
            EXPECT_EQ(stdfs::file_size(target), 4u);
        }
    }
}

// Names are mostly used once (a launcher's own carries its process id, and every other launcher
// probes it): their files go with their last holder, and a name held by anyone never splits in two
// however its other holders come and go.
TEST_F(LockFolders, LockFilesGoWithTheirLastHolderAndNamesNeverSplit)
{
    UseRuntimeFolder();
    const std::string folder = Root() + "/run/velmora";
    for (int pid = 0; pid < 300; ++pid)
    {
        const std::wstring name = Name(std::to_string(pid) + "_game");
        NamedMutex own, probe;
        bool existed = true;
        ASSERT_TRUE(own.Create(name, existed));
        ASSERT_FALSE(existed);
        ASSERT_TRUE(probe.Create(name, existed));
        ASSERT_TRUE(existed);
        if (pid % 2) own.Close(); // either holder may be the last
    }
    EXPECT_EQ(FilesIn(folder), 0u);

    const std::wstring name = Name("shared");
    NamedMutex steady;
    bool existed = true;
    ASSERT_TRUE(steady.Create(name, existed));
    std::atomic<int> split{0};
    std::vector<std::thread> churn;
    for (int t = 0; t < 4; ++t)
        churn.emplace_back(
            [&]
            {
                for (int i = 0; i < 200; ++i)
                {
                    NamedMutex m;
                    bool e = false;
                    if (!m.Create(name, e) || !e) ++split;
                }
            });
    for (std::thread& t : churn)
        t.join();
    EXPECT_EQ(split.load(), 0) << "a holder came and went and a later one found the name free";
    EXPECT_EQ(FilesIn(folder), 1u);
    steady.Close();
    EXPECT_EQ(FilesIn(folder), 0u);
}

// Holders killed with SIGKILL never remove their files; the next name taken clears them, and leaves
// every file that is still held.
TEST_F(LockFolders, FilesOfKilledHoldersAreClearedByTheNextHolder)
{
    UseRuntimeFolder();
    const std::string folder = Root() + "/run/velmora";
    NamedMutex kept;
    bool existed = true;
    ASSERT_TRUE(kept.Create(Name("kept"), existed));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        NamedMutex m;
        bool e = false;
        m.Create(Name("killed"), e);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // More of them, as earlier killed launchers left them (each start clears only what it finds).
    for (int i = 0; i < 4; ++i)
        std::ofstream(folder + "/Global_VelmoraLauncher_" + std::to_string(90000 + i) + "_game.lock");
    ASSERT_EQ(FilesIn(folder), 6u) << "the killed holders' files are left";

    NamedMutex next;
    ASSERT_TRUE(next.Create(Name("next"), existed));
    EXPECT_FALSE(existed);
    EXPECT_EQ(FilesIn(folder), 2u) << "only the two held names keep files";
    NamedMutex again;
    ASSERT_TRUE(again.Create(Name("kept"), existed));
    EXPECT_TRUE(existed) << "a held name stays held";
}

// Something that holds a lock file exclusively and never lets go (as a squatter in a shared folder
// did) costs a launcher a bounded moment, not its run.
TEST_F(LockFolders, ForeignLockNeverBlocksPastTheBound)
{
    UseRuntimeFolder();
    const std::wstring name = Name("foreign");
    const std::string path = LockPathInMadeFolder(name);
    int foreign = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(foreign, 0);
    ASSERT_EQ(::flock(foreign, LOCK_EX), 0);

    const auto start = std::chrono::steady_clock::now();
    auto attempt = std::async(std::launch::async,
                              [&]
                              {
                                  NamedMutex m;
                                  bool existed = false;
                                  return m.Create(name, existed);
                              });
    bool ended = attempt.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
    const auto took = std::chrono::steady_clock::now() - start;
    ::close(foreign); // lets a blocked attempt end, so a failure does not hang the suite
    ASSERT_TRUE(ended) << "blocked on the foreign lock";
    EXPECT_FALSE(attempt.get());
    EXPECT_LT(took, std::chrono::seconds(5));

    NamedMutex after;
    bool existed = true;
    ASSERT_TRUE(after.Create(name, existed));
    EXPECT_FALSE(existed);
}
#endif

// A waiting locker gives up at its limit and says the file is in use.
TEST(FileLock, WaitEndsAtItsLimit)
{
    testsupport::TempDir dir;
    const std::wstring path = dir.Join(L"held.lock");
    platform::sync::FileLock holder, waiter;
    ASSERT_EQ(holder.Acquire(path, true, true, false), platform::sync::eLockResult::Acquired);
    const auto start = std::chrono::steady_clock::now();
    auto attempt =
        std::async(std::launch::async,
                   [&] { return waiter.Acquire(path, false, false, true, std::chrono::milliseconds(300)); });
    bool ended = attempt.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
    const auto took = std::chrono::steady_clock::now() - start;
    holder.Release(); // lets a blocked attempt end
    ASSERT_TRUE(ended) << "waited past the limit";
    EXPECT_EQ(attempt.get(), platform::sync::eLockResult::Busy);
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(waiter.Acquire(path, false, false, true), platform::sync::eLockResult::Acquired);
}
