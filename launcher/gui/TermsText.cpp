#include "launcher/gui/TermsText.h"

#include "launcher/gui/GuiLimits.h"

#include <algorithm>
#include <cstdint>

namespace
{
constexpr wchar_t kReplacement = 0xFFFD;
// A line break as the terms box takes it on every system (the Windows edit breaks only at CR LF).
constexpr std::wstring_view kLineBreak = L"\r\n";
// More line breaks in a row than this show as this many: one empty line between paragraphs.
constexpr int kMostBreaks = 2;
// Longest entity name looked for ("&hellip;"); a longer one is no entity.
constexpr size_t kLongestEntityName = 8;

wchar_t Lower(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool IsAsciiLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f';
}

// text at i starts with word, letters compared without case.
bool StartsWithNoCase(std::wstring_view text, size_t i, std::wstring_view word)
{
    if (text.size() - std::min(i, text.size()) < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (Lower(text[i + k]) != word[k]) return false;
    return true;
}

bool EndsName(std::wstring_view text, size_t i)
{
    return i >= text.size() || IsSpace(text[i]) || text[i] == L'>' || text[i] == L'/';
}

struct sEntity
{
    std::wstring_view name;
    wchar_t character;
};
// The named entities a terms page uses; others stay as written.
constexpr sEntity kEntities[] = {
    {L"amp", L'&'},     {L"lt", L'<'},       {L"gt", L'>'},      {L"quot", L'"'},    {L"apos", L'\''},
    {L"nbsp", L' '},    {L"copy", 0x00A9},   {L"reg", 0x00AE},   {L"trade", 0x2122}, {L"middot", 0x00B7},
    {L"bull", 0x2022},  {L"hellip", 0x2026}, {L"ndash", 0x2013}, {L"mdash", 0x2014}, {L"lsquo", 0x2018},
    {L"rsquo", 0x2019}, {L"ldquo", 0x201C},  {L"rdquo", 0x201D}, {L"laquo", 0x00AB}, {L"raquo", 0x00BB},
    {L"times", 0x00D7}, {L"sect", 0x00A7},   {L"para", 0x00B6},  {L"deg", 0x00B0},
};

enum class eTagEffect
{
    None,
    Cell,      // a table cell: a space from its neighbour
    Line,      // ends a line
    Paragraph, // ends a line and leaves an empty one
    Break,     // br: one more line break
    Item,      // a list item: a line of its own with a mark
    Skip,      // its content is no text (script, style, head, title)
    Pre,       // its white space is kept
};

struct sTagName
{
    std::wstring_view name;
    eTagEffect effect;
};
constexpr sTagName kTags[] = {
    {L"br", eTagEffect::Break},
    {L"p", eTagEffect::Paragraph},
    {L"div", eTagEffect::Line},
    {L"li", eTagEffect::Item},
    {L"h1", eTagEffect::Paragraph},
    {L"h2", eTagEffect::Paragraph},
    {L"h3", eTagEffect::Paragraph},
    {L"h4", eTagEffect::Paragraph},
    {L"h5", eTagEffect::Paragraph},
    {L"h6", eTagEffect::Paragraph},
    {L"ul", eTagEffect::Paragraph},
    {L"ol", eTagEffect::Paragraph},
    {L"dl", eTagEffect::Paragraph},
    {L"table", eTagEffect::Paragraph},
    {L"blockquote", eTagEffect::Paragraph},
    {L"hr", eTagEffect::Paragraph},
    {L"section", eTagEffect::Paragraph},
    {L"article", eTagEffect::Paragraph},
    {L"pre", eTagEffect::Pre},
    {L"tr", eTagEffect::Line},
    {L"dt", eTagEffect::Line},
    {L"dd", eTagEffect::Line},
    {L"header", eTagEffect::Line},
    {L"footer", eTagEffect::Line},
    {L"address", eTagEffect::Line},
    {L"center", eTagEffect::Line},
    {L"form", eTagEffect::Line},
    {L"nav", eTagEffect::Line},
    {L"main", eTagEffect::Line},
    {L"aside", eTagEffect::Line},
    {L"figure", eTagEffect::Line},
    {L"caption", eTagEffect::Line},
    {L"td", eTagEffect::Cell},
    {L"th", eTagEffect::Cell},
    {L"script", eTagEffect::Skip},
    {L"style", eTagEffect::Skip},
    {L"head", eTagEffect::Skip},
    {L"title", eTagEffect::Skip},
    {L"template", eTagEffect::Skip},
    {L"noscript", eTagEffect::Skip},
    {L"textarea", eTagEffect::Skip},
    {L"select", eTagEffect::Skip},
};

eTagEffect EffectOf(std::wstring_view name)
{
    for (const sTagName& tag : kTags)
        if (tag.name == name) return tag.effect;
    return eTagEffect::None;
}

// Builds the text: white space and line breaks wait until the next visible character, so none
// stands at the start or the end, and each run shows once.
class CTextWriter
{
public:
    void Visible(wchar_t c)
    {
        if (Full()) return;
        if (!m_out.empty())
        {
            if (m_breaks > 0)
                for (int i = 0; i < std::min(m_breaks, kMostBreaks); ++i)
                    m_out += kLineBreak;
            else if (m_space)
                m_out.push_back(L' ');
        }
        m_breaks = 0;
        m_space = false;
        m_out.push_back(c);
    }
    void Visible(std::wstring_view text)
    {
        for (wchar_t c : text)
            Visible(c);
    }
    void Space() { m_space = true; }
    void AtLeastBreaks(int breaks) { m_breaks = std::max(m_breaks, breaks); }
    void OneMoreBreak() { m_breaks = std::min(m_breaks + 1, kMostBreaks); }
    bool Full() const { return m_out.size() >= gui_limits::kTermsChars; }
    std::wstring Take()
    {
        if (m_out.size() > gui_limits::kTermsChars) m_out.resize(gui_limits::kTermsChars);
        return std::move(m_out);
    }

private:
    std::wstring m_out;
    int m_breaks = 0;
    bool m_space = false;
};

class CReducer
{
public:
    explicit CReducer(std::wstring_view html) : m_in(html) {}

    std::wstring Run()
    {
        while (m_at < m_in.size() && !m_out.Full())
        {
            const wchar_t c = m_in[m_at];
            if (c == L'<' && Markup()) continue;
            ++m_at;
            if (c == L'&')
                Entity();
            else if (m_preDepth > 0 && c == L'\n')
                m_out.OneMoreBreak();
            else if (m_preDepth > 0 && (c == L' ' || c == L'\t'))
                m_out.Visible(L' ');
            else if (IsSpace(c))
                m_out.Space();
            else if (c < 0x20 || c == 0x7F)
                continue; // control characters are no text (and a NUL would end it for the toolkit)
            else
                m_out.Visible(c);
        }
        return m_out.Take();
    }

private:
    // At a "<": consumes a tag, a comment or a declaration and true; false when the "<" is text.
    bool Markup()
    {
        const size_t start = m_at;
        if (StartsWithNoCase(m_in, start, L"<!--"))
        {
            const size_t end = m_in.find(L"-->", start + 4);
            m_at = end == std::wstring_view::npos ? m_in.size() : end + 3;
            return true;
        }
        if (StartsWithNoCase(m_in, start, L"<!") || StartsWithNoCase(m_in, start, L"<?"))
        {
            const size_t end = m_in.find(L'>', start + 2);
            m_at = end == std::wstring_view::npos ? m_in.size() : end + 1;
            return true;
        }
        const bool closing = start + 1 < m_in.size() && m_in[start + 1] == L'/';
        size_t i = start + (closing ? 2 : 1);
        if (i >= m_in.size() || !IsAsciiLetter(m_in[i])) return false;
        std::wstring name;
        while (i < m_in.size() && (IsAsciiLetter(m_in[i]) || (m_in[i] >= L'0' && m_in[i] <= L'9')))
        {
            // Longer than any name looked for: the rest does not matter.
            if (name.size() < 16) name.push_back(Lower(m_in[i]));
            ++i;
        }
        m_at = TagEnd(i);
        Apply(EffectOf(name), closing, name);
        return true;
    }

    // Just past the ">" that ends the tag whose attributes start at i; a ">" inside a quoted value
    // does not end it. A quote left open (a broken page) makes the first ">" the end, and every tag
    // after it is read that way too, so no page costs more than one scan to its end.
    size_t TagEnd(size_t i)
    {
        if (!m_quotesBroken)
        {
            wchar_t quote = 0;
            for (size_t k = i; k < m_in.size(); ++k)
            {
                const wchar_t c = m_in[k];
                if (quote)
                {
                    if (c == quote) quote = 0;
                }
                else if (c == L'"' || c == L'\'')
                    quote = c;
                else if (c == L'>')
                    return k + 1;
            }
            m_quotesBroken = true;
        }
        const size_t end = m_in.find(L'>', i);
        return end == std::wstring_view::npos ? m_in.size() : end + 1;
    }

    void Apply(eTagEffect effect, bool closing, const std::wstring& name)
    {
        switch (effect)
        {
        case eTagEffect::Cell:
            m_out.Space();
            break;
        case eTagEffect::Line:
            m_out.AtLeastBreaks(1);
            break;
        case eTagEffect::Paragraph:
            m_out.AtLeastBreaks(2);
            break;
        case eTagEffect::Break:
            if (!closing) m_out.OneMoreBreak();
            break;
        case eTagEffect::Item:
            m_out.AtLeastBreaks(1);
            if (!closing)
            {
                m_out.Visible(L"\u00B7");
                m_out.Space();
            }
            break;
        case eTagEffect::Pre:
            m_out.AtLeastBreaks(2);
            m_preDepth = closing ? std::max(0, m_preDepth - 1) : m_preDepth + 1;
            break;
        case eTagEffect::Skip:
            if (!closing) SkipContent(name);
            break;
        case eTagEffect::None:
            break;
        }
    }

    // Past the end tag of the element whose content is no text; a head also ends where the body
    // starts (pages leave out its end tag), and an element never ended takes the rest of the page.
    void SkipContent(const std::wstring& name)
    {
        const std::wstring endTag = L"</" + name;
        for (size_t k = m_in.find(L'<', m_at); k != std::wstring_view::npos; k = m_in.find(L'<', k + 1))
        {
            if (StartsWithNoCase(m_in, k, endTag) && EndsName(m_in, k + endTag.size()))
            {
                m_at = TagEnd(k + endTag.size());
                return;
            }
            if (name == L"head" && StartsWithNoCase(m_in, k, L"<body") && EndsName(m_in, k + 5))
            {
                m_at = k;
                return;
            }
        }
        m_at = m_in.size();
    }

    // A character above the 16-bit plane takes two units where wide text is UTF-16.
    void Character(uint32_t value)
    {
        if constexpr (sizeof(wchar_t) == 2)
        {
            if (value > 0xFFFF)
            {
                value -= 0x10000;
                m_out.Visible(static_cast<wchar_t>(0xD800 + (value >> 10)));
                m_out.Visible(static_cast<wchar_t>(0xDC00 + (value & 0x3FF)));
                return;
            }
        }
        m_out.Visible(static_cast<wchar_t>(value));
    }

    // Just past an "&": the entity's character, or the "&" itself when what follows is none.
    void Entity()
    {
        size_t i = m_at;
        if (i < m_in.size() && m_in[i] == L'#')
        {
            ++i;
            const bool hex = i < m_in.size() && (m_in[i] == L'x' || m_in[i] == L'X');
            if (hex) ++i;
            const size_t digitsFrom = i;
            uint32_t value = 0;
            bool tooLarge = false;
            while (i < m_in.size())
            {
                const wchar_t c = m_in[i];
                int digit = -1;
                if (c >= L'0' && c <= L'9')
                    digit = c - L'0';
                else if (hex && Lower(c) >= L'a' && Lower(c) <= L'f')
                    digit = Lower(c) - L'a' + 10;
                if (digit < 0) break;
                if (!tooLarge) value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
                tooLarge = tooLarge || value > 0x10FFFF;
                ++i;
            }
            if (i == digitsFrom)
            {
                m_out.Visible(L'&');
                return;
            }
            if (i < m_in.size() && m_in[i] == L';') ++i;
            m_at = i;
            const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
            if (tooLarge || surrogate || value == 0)
                m_out.Visible(kReplacement);
            else if (value < 0x20 || value == 0x7F)
                m_out.Space(); // a control character written as a number is no more text
            else
                Character(value);
            return;
        }
        size_t end = i;
        while (end < m_in.size() && end - i <= kLongestEntityName && IsAsciiLetter(m_in[end]))
            ++end;
        if (end < m_in.size() && m_in[end] == L';')
        {
            const std::wstring_view name = m_in.substr(i, end - i);
            for (const sEntity& entity : kEntities)
                if (entity.name == name)
                {
                    m_at = end + 1;
                    m_out.Visible(entity.character);
                    return;
                }
        }
        m_out.Visible(L'&');
    }

    std::wstring_view m_in;
    size_t m_at = 0;
    CTextWriter m_out;
    int m_preDepth = 0;
    bool m_quotesBroken = false;
};
} // namespace

bool LooksLikeHtml(std::wstring_view text)
{
    constexpr std::wstring_view kPageTags[] = {L"html", L"body", L"head", L"!doctype", L"p", L"br", L"div"};
    for (size_t i = text.find(L'<'); i != std::wstring_view::npos; i = text.find(L'<', i + 1))
    {
        const size_t name = i + 1 + (i + 1 < text.size() && text[i + 1] == L'/' ? 1 : 0);
        for (std::wstring_view tag : kPageTags)
            if (StartsWithNoCase(text, name, tag) && EndsName(text, name + tag.size())) return true;
    }
    return false;
}

std::wstring HtmlToText(std::wstring_view html)
{
    return CReducer(html).Run();
}

std::wstring ReadableTerms(std::wstring_view terms)
{
    std::wstring text = LooksLikeHtml(terms) ? HtmlToText(terms) : std::wstring(terms);
    if (text.size() > gui_limits::kTermsChars) text.resize(gui_limits::kTermsChars);
    return text;
}
