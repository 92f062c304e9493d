/*
 * Parses JSON by recursive descent and writes JSON string literals. CParser reads a byte view with
 * one position that only moves forward. Value looks at the first character and hands off to
 * Object, Array, String, Literal or Number; each of these consumes its text and advances the
 * position, and the depth grows by one for each array or object level. The first failure's reason
 * is kept and reported with the byte offset where parsing stopped. Strings are checked as UTF-8,
 * and their escapes, surrogate pairs included, are turned into UTF-8 bytes.
 */
#include "control/Json.h"

#include <cstdint>

namespace control
{
namespace
{

// A parser holds a view of the text, not a copy, so the text must outlive it; ParseJson uses a
// fresh one per document.
class CParser
{
public:
    explicit CParser(std::string_view text) : m_text(text) {}

    // Accepts one value followed only by white space, so a valid value with anything after it
    // fails: "{}x" reports "text after the value" at the x.
    bool Document(sJsonValue& out, std::string& reason)
    {
        bool ok = Value(out, 0);
        if (ok)
        {
            SkipSpace();
            if (m_pos != m_text.size()) ok = Fail("text after the value");
        }
        // m_pos is where parsing stopped; for "[1,]" the item after the comma finds "]", so the
        // reason reads "value expected at byte 3".
        if (!ok) reason = m_reason + " at byte " + std::to_string(m_pos);
        return ok;
    }

private:
    // Only the first reason is kept, so the innermost cause survives while the recursion unwinds
    // with false.
    bool Fail(const char* reason)
    {
        if (m_reason.empty()) m_reason = reason;
        return false;
    }

    void SkipSpace()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                         m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }

    bool Literal(std::string_view word)
    {
        // substr shortens at the end of the text, so a cut-off "tru" fails here too; the kind set
        // before the call does not matter, because a failure ends the parse.
        if (m_text.substr(m_pos, word.size()) != word) return Fail("unknown literal");
        m_pos += word.size();
        return true;
    }

    bool Value(sJsonValue& out, int depth)
    {
        // A value's depth is the number of arrays and objects around it, so 16 nested empty arrays
        // pass and 17 fail.
        if (depth >= kMaxJsonDepth) return Fail("nesting too deep");
        SkipSpace();
        if (m_pos >= m_text.size()) return Fail("value expected");
        char c = m_text[m_pos];
        switch (c)
        {
        case '{':
            return Object(out, depth);
        case '[':
            return Array(out, depth);
        case '"':
            out.kind = eJsonKind::String;
            return String(out.text);
        case 't':
            out.kind = eJsonKind::Boolean;
            out.boolean = true;
            return Literal("true");
        case 'f':
            out.kind = eJsonKind::Boolean;
            return Literal("false");
        case 'n':
            out.kind = eJsonKind::Null;
            return Literal("null");
        // Any other character, an invalid one included, goes to Number, whose first digit check
        // fails with "value expected".
        default:
            return Number(out);
        }
    }

    bool Digits()
    {
        size_t start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
            ++m_pos;
        return m_pos > start;
    }

    // Follows JSON's number grammar: an optional minus, then a single 0 or a run of digits, then
    // an optional fraction and exponent, each needing at least one digit. The text is kept as
    // written, not converted. "01" parses as 0, and the "1" then fails as text after the value.
    bool Number(sJsonValue& out)
    {
        size_t start = m_pos;
        if (m_text[m_pos] == '-') ++m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '0')
            ++m_pos;
        else if (!Digits())
            return Fail("value expected");
        if (m_pos < m_text.size() && m_text[m_pos] == '.')
        {
            ++m_pos;
            if (!Digits()) return Fail("digits expected");
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E'))
        {
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')) ++m_pos;
            if (!Digits()) return Fail("digits expected");
        }
        out.kind = eJsonKind::Number;
        out.text = std::string(m_text.substr(start, m_pos - start));
        return true;
    }

    // A code point arrives here at most 0x10FFFF and never as a single surrogate. Example: 0xE9
    // gives 0xC3 (0xC0|3), then 0xA9 (0x80|0x29).
    static void AppendUtf8(std::string& out, uint32_t code)
    {
        if (code < 0x80)
        {
            out += char(code);
        }
        else if (code < 0x800)
        {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
        else
        {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // Takes exactly four hex digits in either case, so "00e9" yields 0xE9; fewer than four
    // remaining bytes fail before any is read.
    bool Hex4(uint32_t& out)
    {
        if (m_pos + 4 > m_text.size()) return Fail("short \\u escape");
        out = 0;
        for (int i = 0; i < 4; ++i)
        {
            char c = m_text[m_pos++];
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                out |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                out |= uint32_t(c - 'A' + 10);
            else
                return Fail("bad \\u escape");
        }
        return true;
    }

    // One UTF-8 sequence copied as it is, checked for shortest form and range.
    bool Utf8Sequence(std::string& out)
    {
        unsigned char lead = static_cast<unsigned char>(m_text[m_pos]);
        // Bytes 0x80 to 0xC1 get no length and are refused: continuation bytes cannot start a
        // sequence, and 0xC0 and 0xC1 would start overlong two-byte forms.
        int extra = lead >= 0xF0 && lead <= 0xF4  ? 3
                    : lead >= 0xE0                ? 2
                    : lead >= 0xC2 && lead < 0xE0 ? 1
                                                  : -1;
        // m_pos + extra is the index of the last continuation byte, so it must lie inside the
        // text.
        if (extra < 0 || m_pos + size_t(extra) >= m_text.size()) return Fail("invalid UTF-8");
        // The mask keeps the lead byte's payload bits: 0x1F for two-byte sequences, 0x0F for
        // three, 0x07 for four.
        uint32_t code = lead & (0x3F >> extra);
        for (int i = 1; i <= extra; ++i)
        {
            unsigned char next = static_cast<unsigned char>(m_text[m_pos + i]);
            if ((next & 0xC0) != 0x80) return Fail("invalid UTF-8");
            code = (code << 6) | (next & 0x3F);
        }
        // Refuses overlong three- and four-byte forms, UTF-16 surrogates and values past 0x10FFFF;
        // E0 80 80 decodes to 0 and fails.
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code < 0xE000))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return Fail("invalid UTF-8");
        out.append(m_text.substr(m_pos, size_t(extra) + 1));
        m_pos += size_t(extra) + 1;
        return true;
    }

    // Entered with m_pos on the opening quote and leaves it past the closing one. Raw bytes below
    // 0x20 are refused, bytes from 0x80 are checked as UTF-8, and escapes are decoded.
    bool String(std::string& out)
    {
        ++m_pos; // opening quote
        out.clear();
        while (m_pos < m_text.size())
        {
            unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"')
            {
                ++m_pos;
                return true;
            }
            if (c < 0x20) return Fail("control character in a string");
            if (c >= 0x80)
            {
                if (!Utf8Sequence(out)) return false;
                continue;
            }
            ++m_pos;
            if (c != '\\')
            {
                out += char(c);
                continue;
            }
            // A backslash as the last byte leaves the loop and is reported as an unterminated
            // string.
            if (m_pos >= m_text.size()) break;
            char e = m_text[m_pos++];
            switch (e)
            {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
            {
                uint32_t code = 0;
                if (!Hex4(code)) return false;
                if (code >= 0xD800 && code < 0xDC00)
                {
                    uint32_t low = 0;
                    if (m_text.substr(m_pos, 2) != "\\u") return Fail("lone surrogate");
                    m_pos += 2;
                    if (!Hex4(low)) return false;
                    if (low < 0xDC00 || low >= 0xE000) return Fail("lone surrogate");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                else if (code >= 0xDC00 && code < 0xE000)
                {
                    return Fail("lone surrogate");
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                return Fail("bad escape");
            }
        }
        return Fail("unterminated string");
    }

    // Entered on "[". After a comma a value is required, so "[1,]" fails. Each item is added first
    // and then filled in place.
    bool Array(sJsonValue& out, int depth)
    {
        ++m_pos;
        out.kind = eJsonKind::Array;
        SkipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == ']')
        {
            ++m_pos;
            return true;
        }
        for (;;)
        {
            out.items.emplace_back();
            if (!Value(out.items.back(), depth + 1)) return false;
            SkipSpace();
            if (m_pos >= m_text.size()) return Fail("unterminated array");
            char c = m_text[m_pos++];
            if (c == ']') return true;
            if (c != ',') return Fail("\",\" or \"]\" expected");
        }
    }

    // Entered on "{". Each member is pushed holding a null value that Value then fills. A comma
    // must be followed by a name, so a trailing comma fails with "member name expected".
    bool Object(sJsonValue& out, int depth)
    {
        ++m_pos;
        out.kind = eJsonKind::Object;
        SkipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == '}')
        {
            ++m_pos;
            return true;
        }
        for (;;)
        {
            SkipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != '"') return Fail("member name expected");
            std::string name;
            if (!String(name)) return false;
            // Member scans the members already read, so {"a":1,"a":2} fails at the second name.
            if (out.Member(name)) return Fail("repeated member name");
            SkipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != ':') return Fail("\":\" expected");
            ++m_pos;
            out.members.push_back(sJsonMember{std::move(name), sJsonValue{}});
            if (!Value(out.members.back().second, depth + 1)) return false;
            SkipSpace();
            if (m_pos >= m_text.size()) return Fail("unterminated object");
            char c = m_text[m_pos++];
            if (c == '}') return true;
            if (c != ',') return Fail("\",\" or \"}\" expected");
        }
    }

    std::string_view m_text;
    size_t m_pos = 0;
    std::string m_reason;
};

} // namespace

// Searches in member order and returns the first match, or null; a value that is not an object has
// no members, so it always gives null.
const sJsonValue* sJsonValue::Member(std::string_view name) const
{
    for (const auto& [key, value] : members)
        if (key == name) return &value;
    return nullptr;
}

bool ParseJson(std::string_view text, sJsonValue& out, std::string& reason)
{
    // Reset first so nothing from an earlier call remains; after a failure out holds whatever was
    // built before the error.
    out = sJsonValue{};
    return CParser(text).Document(out, reason);
}

std::string JsonString(std::string_view utf8)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : utf8)
    {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (c == '\n')
        {
            out += "\\n";
        }
        else if (u < 0x20 || u == 0x7F)
        {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        }
        else
        {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace control
