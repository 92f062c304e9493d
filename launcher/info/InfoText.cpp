/*
 * Keeps a text property's wide and narrow copies in step, converting through the platform codec
 * and enforcing the kMaxChars length.
 */
#include "launcher/info/InfoText.h"

#include "platform/text/TextCodec.h"
#include "zpak/message/ResultCodes.h"

int CInfoText::SetWide(const wchar_t* text)
{
    std::wstring value = text ? std::wstring(text) : std::wstring();
    if (value.size() > kMaxChars) return ZP::kErrorBufferOverrun;
    m_wide = std::move(value);
    return ZP::kResultOk;
}

const char* CInfoText::GetNarrow(unsigned codePage)
{
    // Re-encoded on every call, so the result follows the current wide value and the code page
    // passed in.
    m_narrow = platform::text::WideToMultiByte(m_wide, codePage);
    return m_narrow.c_str();
}

bool CInfoText::SetNarrow(const char* text, unsigned codePage)
{
    if (!text) return false;
    std::wstring wide = platform::text::MultiByteToWide(text, codePage);
    // A cut URL or path would quietly point somewhere else: refuse it whole.
    if (wide.size() > kMaxChars) return false;
    // Both copies change only after the length check, so a refused text leaves the property
    // untouched.
    m_narrow = text;
    m_wide = std::move(wide);
    return true;
}

void CInfoText::Clear()
{
    m_wide.clear();
    m_narrow.clear();
}
