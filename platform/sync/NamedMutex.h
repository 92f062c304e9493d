#pragma once
// Named mutexes shared by every process of the machine, as lock files under the runtime folder
// ($XDG_RUNTIME_DIR/velmora, else $TMPDIR/velmora-<uid> with /tmp as the temporary folder's
// default). A folder another user owns or can enter, or that is not a folder, is never used: the
// user's cache folder ($XDG_CACHE_HOME/velmora/locks, else ~/.cache/velmora/locks) stands in.
// Every holder keeps a shared lock on the file; a name "already exists" while any process holds
// it. Locks vanish with their process; the last holder to close removes the file.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::sync
{

class NamedMutex
{
public:
    NamedMutex() = default;
    ~NamedMutex() { Close(); }
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Opens or creates the name and holds it. alreadyExisted tells whether another holder (in
    // this or another process) had it before. False when the lock file cannot be used, also when
    // something holds it exclusively for longer than a holder ever does (a short bound, not a wait).
    bool Create(std::wstring_view name, bool& alreadyExisted);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // The lock file a name maps to (the folder is chosen, and made, as Create does).
    static std::string LockPath(std::wstring_view name);

private:
    // A descriptor; on Windows a handle, whose invalid value is -1 as well.
    intptr_t m_fd = -1;
    // The lock file's folder as checked when it was opened, and the file's name in it (Linux).
    intptr_t m_folder = -1;
    std::string m_file;
};

} // namespace platform::sync
