#pragma once
// The shipped skin of the message box, read straight from the resource module, for the tests that
// put a real message box on a screen (either window back end).
#include "launcher/gui/CustomResourceManager.h"
#include "launcher/gui/PositionMap.h"
#include "launcher/gui/PositionText.h"
#include "launcher/gui/SkinMessageBox.h"
#include "launcher/gui/WindowResourceLoader.h"
#include "platform/resource/ResourceModule.h"

#include <optional>

namespace testsupport
{

class CModuleMessageBoxSkin : public IMessageBoxSkin
{
public:
    CModuleMessageBoxSkin(platform::resource::CResourceModule& module, CCustomResourceManager& manager)
        : m_module(module), m_manager(manager)
    {
    }
    bool LoadTemplate() override
    {
        return m_module.Contains(kResourceTypeDialog, m_manager.GetResourceId(kResMessageBoxDialog));
    }
    bool LoadPositions() override
    {
        IWindowResourceLoader loader;
        RegisterMessageBoxNames(m_map);
        return ReadMessageBoxPositions(loader, &m_module, m_manager, m_map) == ZP::kResultOk;
    }
    bool LoadFrameBitmaps() override { return true; }
    const platform::resource::CResourceModule* Module() override { return &m_module; }
    int BitmapId(int entry) override { return m_manager.GetResourceId(entry); }
    std::optional<sGUIRect> Position(const wchar_t* name) override { return m_map.Find(name); }

private:
    platform::resource::CResourceModule& m_module;
    CCustomResourceManager& m_manager;
    CPositionMap m_map;
};

} // namespace testsupport
