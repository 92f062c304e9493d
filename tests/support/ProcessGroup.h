#pragma once
// Ownership of the processes a test starts. Every program a test starts (through RunCommand,
// RunProgram or Spawn) runs in a process group of its owner and carries the owner's mark in its
// environment, which it hands on to whatever it starts in turn, also to programs that leave the group
// for a session of their own (the launcher starts its clone, its successor and the game client so).
// Ending the owner ends all of them: SIGTERM, SIGKILL after a short grace, then reaped.
//
// Each test is an owner of its own (ended once the test is over, passed, failed or thrown); fixtures
// that need their processes gone earlier (before their folders are removed) call End() themselves.
// What starts outside a test belongs to the program-wide owner, ended when the program exits. Should
// the test program die without ending them (a crash, a kill on a timeout), a watchdog process ends
// every group and marked process it left behind.
//
// The group is POSIX; on Windows the owner keeps nothing and ending it does nothing.
#include <chrono>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <gtest/gtest.h>

namespace testsupport
{

struct sSpawn
{
    // argv[0] is looked up on PATH when it holds no "/".
    std::vector<std::string> argv;
    std::string folder; // working folder; empty: this program's
    std::string input;  // file read as standard input; empty: the null device
    std::string output; // standard output to this file (created afresh); empty: this program's
    std::string errors; // standard error likewise; "&1": where the output goes
    // The whole environment ("NAME=value"); empty: this program's.
    std::vector<std::string> environment;
    // One more descriptor the program keeps (every other beyond 0-2 is closed), e.g. Xvfb's -displayfd.
    int keepDescriptor = -1;
};

class CProcessGroup
{
public:
    enum eScope
    {
        // RunCommand and RunProgram start into this group until it ends (the innermost such group).
        kCurrent,
        // Only what is started through Spawn of this object.
        kPrivate,
    };
    explicit CProcessGroup(eScope scope = kCurrent);
    ~CProcessGroup();
    CProcessGroup(const CProcessGroup&) = delete;
    CProcessGroup& operator=(const CProcessGroup&) = delete;

#ifndef _WIN32
    // Starts a program in the group; its id, or -1 (errno set) when it could not be started. A
    // program that cannot be executed exits with 127.
    pid_t Spawn(const sSpawn& what);
    // The processes of this owner that still run (members of the group, or marked with its mark).
    std::vector<pid_t> Running() const;
    const std::string& Mark() const
    {
        return m_mark;
    }
#endif
    // Ends every process of the owner and waits until they are gone (never longer than a few seconds
    // past the grace). The owner can be used again afterwards.
    void End(std::chrono::milliseconds grace = std::chrono::milliseconds(1500));

    // The group RunCommand and RunProgram start into now.
    static CProcessGroup& Current();

private:
#ifndef _WIN32
    bool EnsureAnchor();
    pid_t m_anchor = -1; // the idle leader that keeps the group's id valid while the test runs
    std::string m_mark;  // value of the environment mark: "<test program id>-<owner number>"
    eScope m_scope;
#endif
};

// Fails at once, naming the Debian package, when program is not found on PATH: a test that needs it
// would otherwise wait out its time for something that never happens.
::testing::AssertionResult ProgramInstalled(const std::string& program, const std::string& package);

} // namespace testsupport
