#pragma once
// The control's description of the computer: nine texts collected once from the machine facts and
// answered by key. "PC" and "UPDATEALL" give all nine joined by "^"; "UPDATEALL" collects again.
#include "platform/sysinfo/MachineFacts.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace control
{

using MachineFactsSource = std::function<bool(platform::sysinfo::sMachineFacts&)>;

// "8192MB RAM" -> "8 GB"; a text under 1024 MB is kept as it is.
std::wstring FormatMemoryText(std::wstring_view memory);
// "/ (120GB/238GB)/data (500MB/900MB)": file systems of size 0 are left out.
std::wstring FormatDisks(const std::vector<platform::sysinfo::sDiskFacts>& disks);

class CSystemInfoCollector
{
public:
    explicit CSystemInfoCollector(MachineFactsSource source) : m_source(std::move(source)) {}

    // False when the texts were needed and the facts could not be read; the texts then stay as
    // they were and info is left alone.
    bool GetSystemInfo(std::wstring_view name, std::wstring& info);

private:
    bool Collect();
    bool IsCollected() const { return !m_texts[0].empty(); }

    MachineFactsSource m_source;
    // CPU, OS, RAM, DirectX, VGA, VRAM, DISPLAY, HDD, SOUND.
    std::array<std::wstring, 9> m_texts;
};

} // namespace control
