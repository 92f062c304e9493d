/*
 * Gathers machine facts from m_source, cuts each to its fixed field width and keeps nine texts in
 * m_texts, in the same order as kKeys. GetSystemInfo collects on first use or on "UPDATEALL". It
 * then answers either one text by its key or all nine joined with '^' for "PC" and "UPDATEALL".
 */
#include "control/SystemInfoCollector.h"

#include "control/ControlLimits.h"

namespace control
{
namespace
{

constexpr std::array<std::wstring_view, 9> kKeys = {L"CPU",  L"OS",      L"RAM", L"DirectX", L"VGA",
                                                    L"VRAM", L"DISPLAY", L"HDD", L"SOUND"};

// The reader keeps each fact in a fixed field (ControlLimits.h).
using namespace limits;

std::wstring Field(const std::wstring& text, size_t field)
{
    // Keeps at most field - 1 characters, the field's size less one.
    return text.substr(0, field - 1);
}

void AppendSize(std::wstring& out, uint64_t bytes, wchar_t end)
{
    // Sizes of 1 GiB or more show whole GiB, smaller ones whole MiB, both rounded down:
    // 536870912000 bytes gives "500GB" and 268435456 gives "256MB".
    uint64_t gib = bytes >> 30;
    if (gib >= 1)
        out += std::to_wstring(gib) + L"GB";
    else
        out += std::to_wstring(bytes >> 20) + L"MB";
    out += end;
}

} // namespace

std::wstring FormatMemoryText(std::wstring_view memory)
{
    std::wstring rest(memory);
    // Every "MB" is removed and the leading digits after whitespace are read. For example, "16384
    // MB" gives 16384 megabytes and then "16 GB". Under 1024, such as "512 MB", the original text
    // is returned unchanged.
    for (size_t at; (at = rest.find(L"MB")) != std::wstring::npos;)
        rest.erase(at, 2);
    size_t pos = rest.find_first_not_of(L" \t\r\n");
    uint64_t megabytes = 0;
    for (; pos < rest.size() && rest[pos] >= L'0' && rest[pos] <= L'9'; ++pos)
        megabytes = megabytes * 10 + uint64_t(rest[pos] - L'0');
    uint64_t gigabytes = megabytes / 1024;
    if (gigabytes > 0) return std::to_wstring(gigabytes) + L" GB";
    return std::wstring(memory);
}

std::wstring FormatDisks(const std::vector<platform::sysinfo::sDiskFacts>& disks)
{
    std::wstring out;
    for (const platform::sysinfo::sDiskFacts& disk : disks)
    {
        // Disks reporting zero total size are skipped; each other disk adds "mount (free/total)",
        // such as "C: (500GB/1024GB)".
        if (disk.totalBytes == 0) continue;
        out += Field(disk.mountPoint, kMountPointField) + L" (";
        AppendSize(out, disk.freeBytes, L'/');
        AppendSize(out, disk.totalBytes, L')');
    }
    return out;
}

bool CSystemInfoCollector::Collect()
{
    platform::sysinfo::sMachineFacts facts;
    // A source that is unset, fails or gives no processor text leaves the texts as they were and
    // reports failure.
    if (!m_source || !m_source(facts) || facts.processor.empty()) return false;
    m_texts[0] = Field(facts.processor, kProcessorField);
    m_texts[1] = Field(facts.operatingSystem, kSystemField);
    m_texts[2] = FormatMemoryText(Field(facts.memory, kMemoryField));
    m_texts[3] = Field(facts.graphicsApi, kApiVersionField);
    if (facts.hasDisplayDevice)
    {
        m_texts[4] = Field(facts.displayDescription, kDescriptionField);
        m_texts[5] = Field(facts.displayMemory, kDisplayMemoryField);
        m_texts[6] = Field(facts.displayMode, kDisplayModeField);
    }
    m_texts[7] = FormatDisks(facts.disks);
    // Only the first non-empty sound device is kept.
    for (const std::wstring& sound : facts.soundDevices)
    {
        if (sound.empty()) continue;
        m_texts[8] = Field(sound, kDescriptionField);
        break;
    }
    return true;
}

bool CSystemInfoCollector::GetSystemInfo(std::wstring_view name, std::wstring& info)
{
    if (!IsCollected() || name == L"UPDATEALL")
    {
        if (!Collect()) return false;
    }
    if (name == L"PC" || name == L"UPDATEALL")
    {
        info.clear();
        for (size_t i = 0; i < m_texts.size(); ++i)
            info += (i ? L"^" : L"") + m_texts[i];
        return true;
    }
    // An unknown name still succeeds, with empty info.
    info.clear();
    for (size_t i = 0; i < kKeys.size(); ++i)
        if (name == kKeys[i]) info = m_texts[i];
    return true;
}

} // namespace control
