// What a run changes: the server list against the pak set and the loose files, giving the
// records to delete and the files to download. Names the list refused keep what the folder holds.
#include "launcher/patch/Downloader.h"

#include "zpak/common/PathSafety.h"

using namespace ZP;

void CDownloader::KeepRefusedLocalRecords()
{
    // The list is not to be believed about a name it refused (a name it names twice may well be a
    // file the player has): what the game folder holds under it stays as it is.
    if (m_refusedKeys.empty()) return;
    auto& items = m_deleteList.Raw();
    for (auto it = items.begin(); it != items.end();)
    {
        if (*it && m_refusedKeys.count(CListNameCheck::CompareKey((*it)->Name())))
        {
            delete *it;
            it = items.erase(it);
        }
        else
            ++it;
    }
}

int CDownloader::BuildLists()
{
    Status(L"다운로드 될 파일리스트 가져오기 시작.");
    m_deleteList.Clear();
    m_downloadList.Clear();
    m_downloadCount = m_deleteCount = 0;
    DropStage();
    DropDeltaStage();
    const bool compared = m_paks.CompareWithServer(m_gameFolder, m_serverList, m_deleteList);
    if (compared) KeepRefusedLocalRecords();
    auto deltasFirst = [this]
    {
        if (m_downloadList.Count() == 0) return;
        IndexManifest();
        PrepareDeltas();
    };
    if (StagedRun())
    {
        // Outdated records (and loose files) go only once every new file has proved signed: a
        // refused run leaves the game folder as it was.
        int r = compared && m_paks.BuildDownloadList(m_gameFolder, m_serverList, m_downloadList) ? 1 : 0;
        if (r == kResultOk) r = StageSignedFiles();
        if (r == kResultOk && !m_paks.ApplyDeletions(m_gameFolder, m_deleteList)) r = 0;
        if (r != kResultOk)
        {
            DropStage();
            m_downloadList.Clear();
            m_deleteList.Clear();
            Status(L"다운로드 될 파일리스트 가져오기 실패.");
            return r;
        }
    }
    else if (!compared || !m_paks.BuildDownloadList(m_gameFolder, m_serverList, m_downloadList) ||
             (deltasFirst(), !m_paks.ApplyDeletions(m_gameFolder, m_deleteList)))
    {
        DropDeltaStage();
        Status(L"다운로드 될 파일리스트 가져오기 실패.");
        return 0;
    }
    m_downloadCount = static_cast<uint32_t>(m_downloadList.Count());
    m_deleteCount = static_cast<uint32_t>(m_deleteList.Count());
    Status(L"다운로드 될 파일리스트 가져오기 완료.");
    return kResultOk;
}
