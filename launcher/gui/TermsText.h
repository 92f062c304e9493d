#pragma once
// The terms of use as the install dialog's terms box shows them. Portals publish their terms as a
// web page as often as a text, and a page shown as it is reads as markup to the player, so a page is
// reduced to its text: tags dropped, entities decoded, paragraphs and line breaks kept as line
// breaks, scripts and styles dropped unread. The terms come from the server or the skin and are
// untrusted: any input gives a readable text or an empty one, in time linear in its length and
// never longer than gui_limits::kTermsChars.
#include <string>
#include <string_view>

// True when text reads as a web page rather than a plain text: it holds one of the tags a page is
// made of (html, body, head, doctype, p, br, div). A plain text may hold "<" and ">" ("제1조 <목적>").
bool LooksLikeHtml(std::wstring_view text);

// The page's text. Runs of white space become one space; p, div, headings, list items, table rows
// and the like end a line, and a paragraph leaves an empty line after it; br breaks a line. Lines end
// with "\r\n", as the terms box takes them on every system. The text of script, style, head and
// comments is dropped. Named entities a terms page uses (&amp; &nbsp; &copy; and the like) and
// numeric ones are decoded; a numeric one that names no character becomes U+FFFD; an unknown one
// stays as written.
std::wstring HtmlToText(std::wstring_view html);

// What the terms box shows for the terms: the text of a page, a plain text as it is; either cut to
// gui_limits::kTermsChars.
std::wstring ReadableTerms(std::wstring_view terms);
