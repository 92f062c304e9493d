/*
 * Reads the patch connection count and rate limit from the install key's registry values; anything
 * missing, unreadable or out of range keeps the struct's default.
 */
#include "launcher/patch/PatchSettings.h"

#include "platform/registry/RegistryStore.h"

namespace reg = platform::registry;

sPatchSettings ReadPatchSettings(const std::wstring& installKey)
{
    sPatchSettings settings;
    reg::Key key;
    if (installKey.empty() || !key.Open(reg::eRoot::LocalMachine, installKey)) return settings;
    reg::sValue value;
    uint32_t number = 0;
    // A count of 0 or 17 is skipped, so the default stays.
    if (key.GetValue(kValuePatchConnections, value) && value.AsNumber(number) && number >= 1 && number <= 16)
        settings.connections = static_cast<int>(number);
    if (key.GetValue(kValuePatchRateLimit, value) && value.AsNumber(number)) settings.rateLimit = number;
    return settings;
}
