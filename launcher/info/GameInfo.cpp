/*
 * Holds a game-info record: text fields by index, a base URL, package entries, process functions
 * and a loaded flag. Load checks the buffer and hands it to the current script host, then marks
 * the record as loaded. Texts are read and written as narrow strings in the current script's code
 * page. Construction and destruction both clear every field through Reset.
 */
#include "launcher/info/GameInfo.h"

#include "launcher/app/CurrentScript.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"

CGameInfo::CGameInfo()
{
    Reset();
}

CGameInfo::~CGameInfo()
{
    Reset();
}

void CGameInfo::Reset()
{
    for (CInfoText& text : m_texts)
        text.Clear();
    m_infoBaseURL.Clear();
    m_packages.clear();
    m_processFunctions.Clear();
    // Clearing the flag means a reset record no longer counts as loaded until Load runs again.
    m_loaded = 0;
}

const char* CGameInfo::GetText(eGameInfoText index)
{
    return m_texts[index].GetNarrow(CurrentScriptCodePage());
}

uint32_t CGameInfo::SetText(eGameInfoText index, const char* text, const char* operation)
{
    // Gives 1 on success and 0 otherwise. A failure with real text is logged as a buffer overrun;
    // a null text fails without a log.
    if (m_texts[index].SetNarrow(text, CurrentScriptCodePage())) return 1;
    if (text) ZP_LOG_ERROR(ZP::kErrorBufferOverrun, operation);
    return 0;
}

int CGameInfo::Load(const char* data, uint32_t size, const char* operation)
{
    int r = CheckMemory(data, size);
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, operation);
        return r;
    }
    IScriptRunner* script = GetCurrentScript();
    // Without a script host nothing fills the record: it must not count as loaded.
    if (!script)
    {
        ZP_LOG_ERROR(ZP::kErrorInvalidPointer, operation);
        return ZP::kErrorInvalidPointer;
    }
    // The flag is set once the script has been given the buffer, whatever the script did with it.
    script->RunScriptBuffer(data, size);
    m_loaded = 1;
    return ZP::kResultOk;
}

int CGameInfo::LoadInfoFromMemoryA(const char* data, uint32_t size)
{
    return Load(data, size, "CGameInfo::LoadInfoFromMemoryA");
}

int CGameInfo::LoadInfoFromMemory(const char* data, uint32_t size)
{
    return Load(data, size, "CGameInfo::LoadInfoFromMemory");
}

sDistributePackageInfo* CGameInfo::AddNewDistPackageInfo()
{
    // Each entry is owned through a unique_ptr, so the returned pointer stays valid when the list
    // grows; it is lost only when Reset clears the list.
    m_packages.push_back(std::make_unique<sDistributePackageInfo>());
    return m_packages.back().get();
}
