#include "platform/win32/registry/RegistryAccess.h"

namespace platform::registry
{

REGSAM KeyAccess(eKeyUse use, eRoot root)
{
    REGSAM access = KEY_READ;
    if (use == eKeyUse::Write) access |= KEY_WRITE;
    // The tree's values go before the key does.
    if (use == eKeyUse::DeleteTree) access |= KEY_SET_VALUE | DELETE;
    if (root == eRoot::LocalMachine) access |= KEY_WOW64_32KEY;
    return access;
}

} // namespace platform::registry
