#include "launcher/gui/SelectFolder.h"

#include "launcher/gui/InstallFolder.h"

bool ISelectFolder::SelectFolder(platform::ui::CWindow* owner, uint32_t requiredBytes,
                                 const std::wstring& initialFolder)
{
    m_path.clear();
    if (!owner) return false;
    platform::ui::sFolderRequest request;
    request.title = L"Select";
    request.initialFolder = initialFolder;
    request.describe = [requiredBytes](const std::wstring& folder)
    { return FolderPickerStatusText(FreeBytesForFolder(folder), requiredBytes); };
    m_path = owner->AskFolder(request);
    if (m_path.size() > kPathChars) m_path.resize(kPathChars);
    return !m_path.empty();
}
