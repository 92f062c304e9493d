/*
 * Reads the launcher's skin from the current resource module, using the resource manager to turn
 * entries into resource ids. The window position source and the message box skin each fill a
 * position map from the module's position texts and keep only the names their lists register; the
 * message box skin also checks that its template and frame bitmaps exist.
 */
#include "launcher/program/SkinSources.h"

#include "launcher/gui/CurrentResourceModule.h"
#include "launcher/gui/CustomResourceManager.h"
#include "launcher/gui/PositionMap.h"
#include "launcher/gui/PositionText.h"
#include "launcher/gui/SkinBitmap.h"
#include "zpak/message/ResultCodes.h"

namespace
{

// False when the manager or the current module is missing, or when the module lacks that id under
// that type.
bool Has(CCustomResourceManager* manager, int entry, const char* type)
{
    const platform::resource::CResourceModule* module = GetResourceModule();
    return manager && module && module->Contains(type, manager->GetResourceId(entry));
}
} // namespace

int CResourceWindowPositions::ReadWindowPositions(WindowPositionTable& out)
{
    if (!m_manager) return ZP::kErrorInvalidPointer;
    IWindowResourceLoader loader;
    CPositionMap map;
    RegisterLauncherWindowNames(map);
    int r = ReadLauncherWindowPositions(loader, GetResourceModule(), *m_manager, map);
    if (r != ZP::kResultOk) return r;
    // The table is cleared only after a successful read, so a failure leaves it as it was.
    out.clear();
    for (const wchar_t* name : LauncherWindowNames())
    {
        if (std::optional<sGUIRect> rect = map.Find(name)) out[name] = *rect;
    }
    return ZP::kResultOk;
}

bool CResourceMessageBoxSkin::LoadTemplate()
{
    // Only checks that the dialog resource exists.
    return Has(m_manager, kResMessageBoxDialog, kResourceTypeDialog);
}

bool CResourceMessageBoxSkin::LoadPositions()
{
    if (!m_manager) return false;
    IWindowResourceLoader loader;
    CPositionMap map;
    RegisterMessageBoxNames(map);
    if (ReadMessageBoxPositions(loader, GetResourceModule(), *m_manager, map) != ZP::kResultOk) return false;
    // Position reads m_positions under the same lock.
    std::lock_guard<std::mutex> hold(m_lock);
    m_positions.clear();
    for (const wchar_t* name : MessageBoxNames())
    {
        if (std::optional<sGUIRect> rect = map.Find(name)) m_positions[name] = *rect;
    }
    return true;
}

const platform::resource::CResourceModule* CResourceMessageBoxSkin::Module()
{
    return GetResourceModule();
}

int CResourceMessageBoxSkin::BitmapId(int entry)
{
    return SkinBitmapId(GetResourceModule(), m_manager, entry);
}

std::optional<sGUIRect> CResourceMessageBoxSkin::Position(const wchar_t* name)
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_positions.find(name);
    if (it == m_positions.end()) return std::nullopt;
    return it->second;
}

bool CResourceMessageBoxSkin::LoadFrameBitmaps()
{
    // All three frame pieces must exist; the first missing one gives false.
    for (int entry : {kResMessageBoxFrameMiddle, kResMessageBoxFrameLeft, kResMessageBoxFrameRight})
    {
        if (!Has(m_manager, entry, kResourceTypeBitmap)) return false;
    }
    return true;
}
