// The terms of use shown by the install dialog (a page or a text from the server or the skin): the
// input is read as the downloaded bytes are, and the text shown must stay within the box's limit
// and hold no character that would end it early.
#include "fuzz/FuzzSupport.h"
#include "launcher/gui/GuiLimits.h"
#include "launcher/gui/TermsText.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring terms =
        platform::text::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::wstring shown = ReadableTerms(terms);
    if (shown.size() > gui_limits::kTermsChars) fuzzsupport::PrivateFolder::Fail("terms beyond the limit");
    if (LooksLikeHtml(terms) && shown.find(L'\0') != std::wstring::npos)
        fuzzsupport::PrivateFolder::Fail("a page's text holds a NUL");
    fuzzsupport::EndRun();
    return 0;
}
