#pragma once
// The skinned message box behind ShowMessage. Its look comes from the resource module; its answers
// come from the window back end: through the launcher window while that runs (a worker asking waits
// until the window's thread has the answer), straight from the back end before and after. When
// the skin cannot be loaded, the text goes to the system's plain box with the caption "Caution".
#include "launcher/app/Components.h"
#include "launcher/app/MessageBox.h"
#include "launcher/gui/LauncherGUI.h"
#include "platform/ui/Window.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Ids of the box's buttons.
constexpr int kMessageButtonLeft = 1040;
constexpr int kMessageButtonRight = 1041;
constexpr int kMessageButtonClose = 1042;

class CDefaultGUISetup;

// The skin's parts in the resource module: template, positions, frame bitmaps. A skin that can be
// drawn also names its module, its bitmaps and the positions it read.
class IMessageBoxSkin
{
public:
    virtual ~IMessageBoxSkin() = default;
    virtual bool LoadTemplate() = 0;
    virtual bool LoadPositions() = 0;
    virtual bool LoadFrameBitmaps() = 0;
    virtual const platform::resource::CResourceModule* Module() { return nullptr; }
    // The resource id of a skin table entry's bitmap; 0 when it cannot be read.
    virtual int BitmapId(int /*entry*/) { return 0; }
    // A rectangle read by LoadPositions; nothing for a name it did not give.
    virtual std::optional<sGUIRect> Position(const wchar_t* /*name*/) { return std::nullopt; }
};

// The parts one box is laid out from.
struct sMessageBoxParts
{
    const platform::resource::CResourceModule* module = nullptr;
    std::function<std::optional<sGUIRect>(const wchar_t* name)> position;
    std::function<int(int entry)> bitmap;
    std::wstring face = L"굴림";
    int points = 8;
};

class CSkinMessageBox : public CGUIMessageBox, public CObjectConnectorReceiver
{
public:
    CSkinMessageBox(std::shared_ptr<platform::ui::IWindowBackend> backend,
                    std::shared_ptr<IMessageBoxSkin> skin);

    void SetConnector(CObjectConnector* connector) override { m_connector = connector; }

    // 1; 0 without the template; 14004 when the frame bitmaps are missing.
    int InitializeGUI();
    void FinalizeGUI();
    int Show() override;

    // The launcher window while its loop runs (null otherwise). Any thread.
    void SetOwnerWindow(platform::ui::CWindow* window);
    // The content's font comes from the GUI setup (the default font otherwise). Not owned.
    void SetGUISetup(CDefaultGUISetup* setup);

    // The drawn box for a type and text: the initial rectangle widened to the measured text, the
    // close and type buttons moved right by the same amount, the title panel and the content.
    static std::shared_ptr<platform::ui::sMessageSkin>
    Layout(const sMessageBoxParts& parts, unsigned type, const std::wstring& text,
           const std::function<platform::ui::sSize(const platform::ui::sTextStyle&, const std::wstring&)>&
               measure);

    // The answer a button of the box gives for a box type: 1 OK, 2 Cancel, 4 Retry, 6 Yes, 7 No, 8
    // the close button; 0 for an id that is no button of the box.
    static int AnswerForButton(unsigned type, int buttonId);
    // The system box's style for a box type.
    static unsigned PlainStyle(unsigned type);

private:
    CObjectConnector* m_connector = nullptr;
    std::shared_ptr<platform::ui::IWindowBackend> m_backend;
    std::shared_ptr<IMessageBoxSkin> m_skin;
    std::mutex m_lock;
    platform::ui::CWindow* m_owner = nullptr;
    CDefaultGUISetup* m_setup = nullptr;
    bool m_initialised = false;
};
