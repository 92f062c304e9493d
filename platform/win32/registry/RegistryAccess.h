#pragma once
// The access a registry key is opened with, for what it is opened for. A standard user may open the
// machine's keys for reading only: asking for more there makes the open itself fail, and an
// installed game would look missing to every player who is not an administrator.
//
// The machine's keys are read and written in the view a 32-bit program has (KEY_WOW64_32KEY, the
// WOW6432Node branch on a 64-bit system). The launcher's home platform ran it as a 32-bit program,
// so the game installers written for it, mostly 32-bit programs themselves, register the games
// there; this 64-bit build would otherwise look in the other view and find none of them.
#include "platform/registry/RegistryStore.h"
#include "platform/win32/Win32.h"

namespace platform::registry
{

enum class eKeyUse
{
    Read,       // values and sub-key names are read
    Write,      // the same, and values are set and deleted (a created key is opened so too)
    DeleteTree, // the key goes with everything below it
};

REGSAM KeyAccess(eKeyUse use, eRoot root);

} // namespace platform::registry
