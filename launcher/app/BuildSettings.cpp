/*
 * Turns the build macros into the values the application uses: the launcher's version text, the
 * info server address, the allowed hosts, the restart settings and the pinned update key. The
 * server address is computed first and reused by the allowed-host default and the restart
 * settings.
 */
#include "launcher/app/BuildSettings.h"

#include "platform/fs/Executable.h"
#include "platform/net/AllowedHosts.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"
#include "zpak/sign/Signature.h"

#ifndef VELMORA_LAUNCHER_VERSION
#error "VELMORA_LAUNCHER_VERSION comes from the build"
#endif
#ifndef VELMORA_LAUNCHER_SERVER
#error "VELMORA_LAUNCHER_SERVER comes from the build"
#endif
#ifndef VELMORA_LAUNCHER_ALLOWED_HOSTS
#error "VELMORA_LAUNCHER_ALLOWED_HOSTS comes from the build (empty for the launcher server's host)"
#endif
#ifndef VELMORA_LAUNCHER_PUBLIC_KEY
#error "VELMORA_LAUNCHER_PUBLIC_KEY comes from the build (empty for none)"
#endif

const wchar_t* LauncherOwnVersion()
{
    // Prefixing L"" joins the narrow macro literal into a wide literal, so the macro must be a
    // plain string literal.
    return L"" VELMORA_LAUNCHER_VERSION;
}

std::wstring LauncherInfoServerAddress()
{
    return platform::net::LauncherServerAddress(L"" VELMORA_LAUNCHER_SERVER);
}

std::vector<platform::net::sAllowedHost> LauncherAllowedHosts()
{
    return platform::net::AllowedHostsOrServerHost(L"" VELMORA_LAUNCHER_ALLOWED_HOSTS,
                                                   LauncherInfoServerAddress());
}

sRestartSettings LauncherRestartSettings()
{
    sRestartSettings settings;
    settings.infoBaseURL = LauncherInfoServerAddress();
    settings.infoPath = kLauncherInfoPath;
    settings.infoFile = L"LauncherInfo.dat";
    settings.clientVersion = LauncherOwnVersion();
    settings.launcherExecutable = platform::fs::ProgramFileName(L"VelmoraLauncher");
    settings.resourceModule = L"FWLDRS.dll";
    settings.cloneExecutable = L"VelmoraLauncher.cln";
    settings.cloneResourceModule = L"FWLDRS.cln";
    return settings;
}

int InstallPinnedKey()
{
    // An empty macro text means no key: the pinned key is cleared and the call still succeeds.
    constexpr const char* kText = VELMORA_LAUNCHER_PUBLIC_KEY;
    if (!*kText)
    {
        ZP::SetPinnedKey(nullptr);
        return ZP::kResultOk;
    }
    ZP::sPublicKey key;
    if (!ZP::DecodePublicKey(kText, key))
    {
        ZP_LOG_ERROR(ZP::kErrorPublicKey, "InstallPinnedKey");
        return ZP::kErrorPublicKey;
    }
    ZP::SetPinnedKey(&key);
    ZP::LogF(L"Pinned update key : %hs", kText);
    return ZP::kResultOk;
}
