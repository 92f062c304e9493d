// The terms a portal publishes as a web page read as text in the terms box; a plain text stays as it
// is, and a hostile or broken page gives readable text or none, quickly and within the box's limit.
#include "launcher/gui/TermsText.h"
#include "launcher/gui/GuiLimits.h"
#include "platform/text/TextCodec.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace
{
std::string Shown(const std::wstring& text)
{
    return platform::text::WideToUtf8(text);
}
} // namespace

TEST(TermsText, PagesAreReducedToTheirTextPlainTextsStay)
{
    const struct
    {
        const wchar_t* terms;
        const wchar_t* shown;
    } cases[] = {
        // A page as portals publish it: head and style unread, paragraphs apart, br a line break.
        {L"<!DOCTYPE html>\n<html><head><title>약관</title><style>p { color: red }</style></head>\n"
         L"<body><h1>이용약관</h1>\n<p>제1조 (목적)<br>이 약관은   서비스\n 이용 조건을 정합니다.</p>"
         L"<p>제2조 &lt;정의&gt; &amp; &quot;회원&quot;</p></body></html>",
         L"이용약관\r\n\r\n제1조 (목적)\r\n이 약관은 서비스 이용 조건을 정합니다.\r\n\r\n"
         L"제2조 <정의> & \"회원\""},
        // Entities: named, decimal, hex, one without its semicolon, unknown ones and bare ampersands.
        {L"<p>&copy;&#169;&#xAC00;&#44032 &nbsp;x&unknown; a & b &#; &#x110000; &#0;</p>",
         L"©©가가  x&unknown; a & b &#; \uFFFD \uFFFD"},
        // Scripts and comments are never text; quoted ">" stays inside its tag; upper-case tags.
        {L"<BODY><SCRIPT>alert('<p>x</p>')</SCRIPT><!-- <p>hidden</p> --><A HREF=\"a>b\">링크</A></BODY>",
         L"링크"},
        // A head without its end tag ends where the body starts.
        {L"<html><head><title>t</title><body>본문</body></html>", L"본문"},
        // List items and table cells.
        {L"<div><ul><li>하나</li><li>둘</li></ul><table><tr><td>a</td><td>b</td></tr></table></div>",
         L"\u00B7 하나\r\n\u00B7 둘\r\n\r\na b"},
        // Pre keeps its lines and spaces.
        {L"<p>앞</p><pre>a  b\nc</pre>", L"앞\r\n\r\na  b\r\nc"},
        // A plain text with angle brackets is no page.
        {L"제1조 <목적>\r\n이 약관은 a<b 일 때", L"제1조 <목적>\r\n이 약관은 a<b 일 때"},
        {L"", L""},
        // Broken pages: a tag never closed, a quote never closed, a script never ended.
        {L"<p>앞<div", L"앞"},
        {L"<p>앞</p><a href=\"x>뒤</a><p>끝</p>", L"앞\r\n\r\n뒤\r\n\r\n끝"},
        {L"<p>보임</p><script>while(1){}", L"보임"},
        {L"<br><br><p></p>\x01\x7f<p>  </p>", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(ReadableTerms(c.terms)), Shown(c.shown)) << Shown(c.terms);
}

TEST(TermsText, HostilePagesStayWithinTheLimitAndLinearTime)
{
    const auto started = std::chrono::steady_clock::now();
    const std::wstring hostile[] = {
        // Far beyond the limit in text.
        L"<p>" + std::wstring(gui_limits::kTermsChars * 2, L'가'),
        // Many tags whose quote never closes, each of which could make a reader scan to the end.
        []
        {
            std::wstring s = L"<html>";
            for (int i = 0; i < 100000; ++i)
                s += L"<a \"x>";
            return s;
        }(),
        // Heads and scripts that are never ended, over and over.
        []
        {
            std::wstring s;
            for (int i = 0; i < 100000; ++i)
                s += L"<head><script><p>";
            return s;
        }(),
        // Entities that never end.
        L"<p>" + std::wstring(500000, L'&') + std::wstring(500000, L'#'),
    };
    for (const std::wstring& page : hostile)
    {
        const std::wstring text = ReadableTerms(page);
        EXPECT_LE(text.size(), gui_limits::kTermsChars);
        EXPECT_EQ(text.find(L'\0'), std::wstring::npos);
    }
    // Quadratic work on these inputs would take minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}
