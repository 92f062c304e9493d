// The access each registry open asks for. Wine lets every program open every key with any access,
// so a reader that asks for too much passes there and fails only for a real player without an
// administrator's rights: the masks themselves are checked here.
#include "platform/win32/registry/RegistryAccess.h"

#include <gtest/gtest.h>

using platform::registry::eKeyUse;
using platform::registry::eRoot;
using platform::registry::KeyAccess;

namespace
{
struct sCase
{
    const char* name;
    eKeyUse use;
    eRoot root;
    REGSAM access;
};

// The machine's keys in the view a 32-bit installer writes; the user's keys have one view only.
const sCase kCases[] = {
    {"the install record", eKeyUse::Read, eRoot::LocalMachine, KEY_READ | KEY_WOW64_32KEY},
    {"a user's setting", eKeyUse::Read, eRoot::CurrentUser, KEY_READ},
    {"a machine key written", eKeyUse::Write, eRoot::LocalMachine, KEY_READ | KEY_WRITE | KEY_WOW64_32KEY},
    {"a user's key written", eKeyUse::Write, eRoot::CurrentUser, KEY_READ | KEY_WRITE},
    {"a machine tree deleted", eKeyUse::DeleteTree, eRoot::LocalMachine,
     KEY_READ | KEY_SET_VALUE | DELETE | KEY_WOW64_32KEY},
    {"a user's tree deleted", eKeyUse::DeleteTree, eRoot::CurrentUser, KEY_READ | KEY_SET_VALUE | DELETE},
};
} // namespace

TEST(RegistryAccess, EachOpenAsksForWhatItsUseNeedsAndNoMore)
{
    for (const sCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const REGSAM access = KeyAccess(c.use, c.root);
        EXPECT_EQ(access, c.access);
        // Never the rights to change who may use the key, which only its owner or an administrator has.
        EXPECT_EQ(access & (WRITE_DAC | WRITE_OWNER), 0u);
        if (c.use == eKeyUse::Read)
            EXPECT_EQ(access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE), 0u);
    }
}
