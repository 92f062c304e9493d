#include "launcher/gui/SkinMessageBox.h"

#include "launcher/gui/CustomResourceManager.h"
#include "launcher/gui/DefaultGUISetup.h"
#include "platform/ui/SystemMessageBox.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"

namespace
{
// The plain box's caption.
constexpr const wchar_t* kPlainCaption = L"Caution";
// The system style of the Retry/Cancel buttons (OK, OK/Cancel and Yes/No are named by the platform).
constexpr unsigned kStyleRetryCancel = 0x5;
// Ids of the content label and the title panel.
constexpr int kMessageContent = 0;
constexpr int kMessageTitle = 1043;

platform::ui::sRect Moved(const sGUIRect& r, int dx)
{
    return platform::ui::sRect{r.left + dx, r.top, r.right + dx, r.bottom};
}
} // namespace

CSkinMessageBox::CSkinMessageBox(std::shared_ptr<platform::ui::IWindowBackend> backend,
                                 std::shared_ptr<IMessageBoxSkin> skin)
    : m_backend(std::move(backend)), m_skin(std::move(skin))
{
}

int CSkinMessageBox::InitializeGUI()
{
    if (!m_skin || !m_backend || !m_skin->LoadTemplate()) return ZP::kResultFail;
    // Missing positions leave the parts at their template places.
    m_skin->LoadPositions();
    if (!m_skin->LoadFrameBitmaps())
    {
        ZP_LOG_ERROR(ZP::kErrorInvalidData, "CSkinMessageBox::InitializeGUI", 119);
        return ZP::kErrorInvalidData;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_initialised = true;
    return ZP::kResultOk;
}

void CSkinMessageBox::FinalizeGUI()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_initialised = false;
}

void CSkinMessageBox::SetOwnerWindow(platform::ui::CWindow* window)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_owner = window;
}

void CSkinMessageBox::SetGUISetup(CDefaultGUISetup* setup)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_setup = setup;
}

std::shared_ptr<platform::ui::sMessageSkin> CSkinMessageBox::Layout(
    const sMessageBoxParts& parts, unsigned type, const std::wstring& text,
    const std::function<platform::ui::sSize(const platform::ui::sTextStyle&, const std::wstring&)>& measure)
{
    using platform::ui::eControlKind;
    auto skin = std::make_shared<platform::ui::sMessageSkin>();
    skin->module = parts.module;
    skin->frameLeft = parts.bitmap(kResMessageBoxFrameLeft);
    skin->frameMiddle = parts.bitmap(kResMessageBoxFrameMiddle);
    skin->frameRight = parts.bitmap(kResMessageBoxFrameRight);
    auto at = [&](const wchar_t* name) { return parts.position(name).value_or(sGUIRect{}); };

    platform::ui::sControl content;
    content.id = kMessageContent;
    content.kind = eControlKind::Text;
    content.text = text;
    content.style.face = parts.face;
    content.style.points = parts.points;
    content.style.bold = false;
    content.style.colour = content.style.shadowColour = 0x999999;
    content.style.align = platform::ui::eTextAlign::Centre;
    const sGUIRect contentRect = at(L"Message_Content");
    content.rect = Moved(contentRect, 0);

    sGUIRect window = at(L"Message_InitRect");
    const int initialRight = window.right;
    const platform::ui::sSize needed = measure(content.style, text);
    if (needed.width > window.right - window.left)
    {
        window.right = needed.width + 2 * contentRect.left;
        content.rect = platform::ui::sRect{contentRect.left, contentRect.top, contentRect.left + needed.width,
                                           contentRect.bottom};
    }
    const int d = window.right - initialRight;
    skin->size = platform::ui::sSize{window.right - window.left, window.bottom - window.top};
    skin->controls.push_back(content);

    platform::ui::sControl title;
    title.id = kMessageTitle;
    title.kind = eControlKind::Image;
    title.rect = Moved(at(L"Message_Title"), 0);
    title.images.normal = parts.bitmap(kResMessageBoxTitle);
    skin->controls.push_back(title);

    // Message box buttons have groups of three: normal (also focused and disabled), hover, pressed.
    auto button = [&](int id, const wchar_t* position, int firstEntry)
    {
        platform::ui::sControl b;
        b.id = id;
        b.kind = eControlKind::Button;
        // Enter answers with the first of the box's own buttons.
        if (id == kMessageButtonLeft) b.role = platform::ui::eControlRole::ProceedButton;
        b.rect = Moved(at(position), d);
        b.images = platform::ui::sControlImages{parts.bitmap(firstEntry), parts.bitmap(firstEntry + 1),
                                                parts.bitmap(firstEntry + 2), parts.bitmap(firstEntry)};
        skin->controls.push_back(b);
        skin->answers[id] = AnswerForButton(type, id);
    };
    button(kMessageButtonClose, L"BUTTON_Close", kResMessageBoxCloseButton);
    switch (type)
    {
    case platform::ui::kBoxOk:
        button(kMessageButtonLeft, L"Message_Button02", kResMessageBoxOkButton);
        break;
    case platform::ui::kBoxOkCancel:
        button(kMessageButtonLeft, L"Message_Button01", kResMessageBoxOkButton);
        button(kMessageButtonRight, L"Message_Button02", kResMessageBoxCancelButton);
        break;
    case platform::ui::kBoxYesNo:
        button(kMessageButtonLeft, L"Message_Button01", kResMessageBoxYesButton);
        button(kMessageButtonRight, L"Message_Button02", kResMessageBoxNoButton);
        break;
    case platform::ui::kBoxRetryCancel:
        button(kMessageButtonLeft, L"Message_Button01", kResMessageBoxRetryButton);
        button(kMessageButtonRight, L"Message_Button02", kResMessageBoxCancelButton);
        break;
    default:
        break;
    }
    return skin;
}

int CSkinMessageBox::AnswerForButton(unsigned type, int buttonId)
{
    switch (buttonId)
    {
    case kMessageButtonLeft:
        return type == platform::ui::kBoxYesNo         ? platform::ui::kAnswerYes
               : type == platform::ui::kBoxRetryCancel ? platform::ui::kAnswerRetry
                                                       : platform::ui::kAnswerOk;
    case kMessageButtonRight:
        return type == platform::ui::kBoxYesNo ? platform::ui::kAnswerNo : platform::ui::kAnswerCancel;
    case kMessageButtonClose:
        return platform::ui::kAnswerClosed;
    default:
        return 0;
    }
}

unsigned CSkinMessageBox::PlainStyle(unsigned type)
{
    switch (type)
    {
    case platform::ui::kBoxOkCancel:
        return platform::ui::kStyleOkCancel;
    case platform::ui::kBoxYesNo:
        return platform::ui::kStyleYesNo;
    case platform::ui::kBoxRetryCancel:
        return kStyleRetryCancel;
    default:
        return platform::ui::kStyleOk;
    }
}

int CSkinMessageBox::Show()
{
    bool ready;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ready = m_initialised;
    }
    if (!ready) ready = InitializeGUI() == ZP::kResultOk;
    if (!ready) return platform::ui::SystemMessageBox(GetText(), kPlainCaption, PlainStyle(GetType()));

    platform::ui::sMessageRequest request;
    request.text = GetText();
    request.type = GetType();
    platform::ui::CWindow* owner;
    sMessageBoxParts parts;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        owner = m_owner;
        if (m_setup)
        {
            parts.face = m_setup->GetSettings().DefaultFont;
            parts.points = m_setup->GetSettings().DefaultFontSize;
        }
    }
    parts.module = m_skin->Module();
    if (parts.module)
    {
        IMessageBoxSkin* skin = m_skin.get();
        parts.position = [skin](const wchar_t* name) { return skin->Position(name); };
        parts.bitmap = [skin](int entry) { return skin->BitmapId(entry); };
        request.skin = Layout(parts, request.type, request.text,
                              [this](const platform::ui::sTextStyle& style, const std::wstring& text)
                              { return m_backend->MeasureText(style, text, 0); });
    }
    return owner ? owner->AskMessage(request) : m_backend->AnswerMessage(nullptr, request);
}
