/*
 * Parses a comma-separated text into numbered slots. The first non-empty line is a header and is
 * skipped. Each later line with a comma gives its second field to the next slot. A line whose
 * first field is "end" stops the parse.
 */
#include "launcher/app/StringTable.h"

#include "platform/debug/DebugOutput.h"
#include "platform/text/TextCodec.h"
#include "zpak/message/ResultCodes.h"

#include <string_view>

int CFWLStringTable::Load(const char* text, size_t size)
{
    // Each load starts from kSlotCount empty slots, so a shorter text leaves the rest empty rather
    // than holding earlier values.
    m_slots.assign(kSlotCount, std::wstring());
    if (!text) size = 0;
    // Works on a view of exactly size bytes: a text without its "end" line ends at its size.
    std::string_view all(text ? text : "", size);
    size_t pos = 0;
    bool header = true;
    size_t filled = 0;
    while (pos < all.size())
    {
        size_t end = all.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(pos, end - pos);
        // Skipping every following CR and LF handles CRLF endings and blank lines in one step.
        pos = all.find_first_not_of("\r\n", end);
        if (pos == std::string_view::npos) pos = all.size();
        if (line.empty()) continue;
        if (header)
        {
            header = false;
            continue;
        }
        size_t comma = line.find(',');
        std::string_view key = line.substr(0, comma);
        if (key == "end") break;
        if (comma == std::string_view::npos) continue;
        std::string_view value = line.substr(comma + 1);
        value = value.substr(0, value.find(','));
        // The pre-increment puts the first value in slot 1. After slot 37, further values are
        // dropped.
        if (filled < kSlotCount - 1) m_slots[++filled] = platform::text::Utf8ToWide(value);
    }
    for (const std::wstring& slot : m_slots)
        platform::debug::DebugOutput(slot + L"\n");
    return ZP::kResultOk;
}

const wchar_t* CFWLStringTable::GetString(unsigned id)
{
    // Only the low byte selects the slot: 0x121 reads slot 33.
    unsigned slot = id & 0xFF;
    if (slot < m_slots.size()) return m_slots[slot].c_str();
    return L"";
}
