/*
 * Holds the launcher information record that the launcher information script fills: its version,
 * server URL and per-file digests. Each text is stored through CInfoText in the current script's
 * code page. LoadInfoFromMemory runs a fetched chunk through the current script, whose calls come
 * back into the setters. File digests are keyed by lowercased name, so lookups ignore letter case.
 */
#include "launcher/info/LauncherInfo.h"

#include "launcher/app/CurrentScript.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"
#include "zpak/sign/Signature.h"

#include <cwctype>

namespace
{
// Returns the 1 or 0 the script sees; a null text (nil) fails quietly, while a text that is too
// long is logged.
uint32_t Store(CInfoText& property, const char* text, const char* operation)
{
    if (property.SetNarrow(text, CurrentScriptCodePage())) return 1;
    if (text) ZP_LOG_ERROR(ZP::kErrorBufferOverrun, operation);
    return 0;
}

// Lowercases each wide character with towlower, so "Launcher.EXE" and "launcher.exe" share one
// key.
std::wstring NameKey(std::wstring name)
{
    for (wchar_t& c : name)
        c = static_cast<wchar_t>(std::towlower(c));
    return name;
}
} // namespace

// Sets the defaults and encodes their narrow copies in the current script's code page.
CLauncherInfo::CLauncherInfo()
{
    m_version.SetWide(kDefaultVersion);
    m_serverURL.SetWide(kDefaultServerURL);
    unsigned codePage = CurrentScriptCodePage();
    m_version.GetNarrow(codePage);
    m_serverURL.GetNarrow(codePage);
}

int CLauncherInfo::LoadInfoFromMemory(const char* data, uint32_t size)
{
    int r = CheckMemory(data, size);
    if (r == ZP::kResultOk && !GetCurrentScript()) r = ZP::kErrorInvalidPointer;
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, "CLauncherInfo::LoadInfoFromMemory");
        return r;
    }
    // The digests describe the file being run now, never one loaded before it.
    m_fileHashes.clear();
    return GetCurrentScript()->RunScriptBuffer(data, size);
}

uint32_t CLauncherInfo::SetLauncherVersion(const char* text)
{
    return Store(m_version, text, "CLauncherInfo::SetLauncherVersion");
}

const char* CLauncherInfo::GetLauncherVersion()
{
    return m_version.GetNarrow(CurrentScriptCodePage());
}

uint32_t CLauncherInfo::SetLauncherServerURL(const char* text)
{
    return Store(m_serverURL, text, "CLauncherInfo::SetLauncherServerURL");
}

const char* CLauncherInfo::GetLauncherServerURL()
{
    return m_serverURL.GetNarrow(CurrentScriptCodePage());
}

const char* CLauncherInfo::GetLauncherRootPath()
{
    return m_currentPath.GetNarrow(CurrentScriptCodePage());
}

uint32_t CLauncherInfo::SetLauncherFileHash(const char* name, const char* hexDigest)
{
    CInfoText text;
    std::string digest = hexDigest ? ZP::NormalizeShortDigestHex(hexDigest) : std::string();
    // A digest that normalizes to empty is refused with the same invalid-file-name error as a bad
    // name.
    if (!name || !*name || digest.empty() || !text.SetNarrow(name, CurrentScriptCodePage()))
    {
        ZP_LOG_ERROR(ZP::kErrorInvalidFileName, "CLauncherInfo::SetLauncherFileHash");
        return 0;
    }
    const std::wstring key = NameKey(text.Wide());
    // Replacing a name already held is always allowed; only a new name beyond kMaxFileHashes is
    // refused, for example a 17th distinct name when 16 are held.
    if (!m_fileHashes.count(key) && m_fileHashes.size() >= kMaxFileHashes)
    {
        ZP_LOG_ERROR(ZP::kErrorBufferOverrun, "CLauncherInfo::SetLauncherFileHash");
        return 0;
    }
    m_fileHashes[key] = digest;
    return 1;
}

std::string CLauncherInfo::GetLauncherFileHashW(const std::wstring& name) const
{
    auto found = m_fileHashes.find(NameKey(name));
    return found == m_fileHashes.end() ? std::string() : found->second;
}
