#pragma once
// The plain folder picker: the window back end's folder chooser, titled "Select", starting at a
// given folder, whose status text tells the free space of the selected folder beside the space the
// game needs. Used by the install dialog's browse button and when the workflow asks for an install
// folder without the dialog.
#include "launcher/gui/GuiLimits.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <string>

class ISelectFolder
{
public:
    // Longest path the picker hands back, in characters; a longer one is cut.
    static constexpr size_t kPathChars = gui_limits::kPathChars;

    // Asks through owner (any thread; the question is answered on the owner's thread while its loop
    // runs). True when a non-empty folder was chosen; GetPath then holds it. False without an owner.
    bool SelectFolder(platform::ui::CWindow* owner, uint32_t requiredBytes,
                      const std::wstring& initialFolder);

    const std::wstring& GetPath() const { return m_path; }

private:
    std::wstring m_path;
};
