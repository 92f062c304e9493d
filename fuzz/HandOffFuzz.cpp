// The hand-off a web page asks the launcher to start with (UTF-8 input): the control's check of it
// and of the velmora-launch: URL carrying it, and the launcher's parser of its first argument. What
// the control lets through must be what the launcher understands: a well-formed hand-off gives the
// launcher its game id and installer URL, and what the control accepts keeps the game information's
// address on an allowed host.
#include "control/HandOff.h"
#include "control/SchemeUrl.h"
#include "fuzz/FuzzSupport.h"
#include "launcher/info/GameInfoManager.h"
#include "platform/net/AllowedHosts.h"
#include "platform/process/CommandLine.h"
#include "zpak/message/ResultCodes.h"

namespace
{
// The value after key up to the next "|", as the control's rules define it for a well-formed text.
std::wstring ItemOf(const std::wstring& text, const std::wstring& key)
{
    size_t at = text.find(key + L"=");
    if (at == std::wstring::npos) return std::wstring();
    size_t start = at + key.size() + 1;
    return text.substr(start, text.find(L'|', start) - start);
}

// The hosts the seeds' hand-offs name.
std::vector<platform::net::sAllowedHost> AllowedHosts()
{
    return {{L"127.0.0.1", 0}, {L"h", 0}, {L"a", 443}};
}

void CheckLauncherReads(const std::wstring& handOff, bool wellFormed, bool acceptable)
{
    platform::process::SetOwnArguments({L"VelmoraLauncher", handOff});
    CFWLGameInfoManager manager;
    manager.Initialize();
    int r = manager.PrepareFromSharedMemory();
    if (!wellFormed) return;
    if (r != ZP::kResultOk)
        fuzzsupport::PrivateFolder::Fail("the launcher refused a hand-off the control let through");
    if (manager.GetGameId() != ItemOf(handOff, L"GameId") ||
        manager.GetField(kFieldFullClient) != ItemOf(handOff, L"InstallUrl"))
        fuzzsupport::PrivateFolder::Fail(
            "the launcher read another game or installer than the control checked");
    if (!acceptable) return;
    // The game information is fetched from the installer's folder with the site code in front of
    // its name: whatever the site code holds, that address stays on the allowed host.
    std::wstring reason;
    if (!platform::net::IsAllowedInstallUrl(manager.GetField(kFieldInstallBase) + manager.GetSiteCode() +
                                                L"_GameInfo.dat",
                                            AllowedHosts(), reason))
        fuzzsupport::PrivateFolder::Fail("the game information address left the allowed host");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::wstring text = platform::text::Utf8ToWide(fuzzsupport::Bytes(data, size));
    std::wstring reason;
    bool wellFormed = control::IsWellFormedHandOff(text, reason);
    if (!wellFormed && reason.empty()) fuzzsupport::PrivateFolder::Fail("a refusal without a reason");
    bool acceptable = control::IsAcceptableHandOff(text, AllowedHosts(), reason);
    if (acceptable && !wellFormed)
        fuzzsupport::PrivateFolder::Fail("an accepted hand-off that is not well-formed");
    CheckLauncherReads(text, wellFormed, acceptable);

    std::wstring fromUrl;
    if (control::HandOffFromUrl(text, AllowedHosts(), fromUrl, reason))
    {
        std::wstring again;
        if (!control::IsAcceptableHandOff(fromUrl, AllowedHosts(), again))
            fuzzsupport::PrivateFolder::Fail("a URL gave a hand-off the host would refuse");
        CheckLauncherReads(fromUrl, true, true);
    }
    fuzzsupport::EndRun();
    return 0;
}
