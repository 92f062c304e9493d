/*
 * Draws the progress of a long command on stderr. Whether stderr is a terminal is decided once, at
 * construction: on a terminal Update redraws one line at most every 100 ms, otherwise it prints a
 * new line only when the whole percent changes. AttachByteHook installs a hooks scope whose byte
 * callback calls Update; Finish ends a redrawn line left without a newline.
 */
#include "tools/zpak/Progress.h"

#include "platform/ui/Console.h"
#include "zpak/common/NotifyHooks.h"

#include <cstdio>

namespace zpak_cli
{
CProgressLine::CProgressLine(std::string unit)
    : m_unit(std::move(unit)), m_terminal(platform::ui::StderrIsTerminal())
{
}

CProgressLine::~CProgressLine()
{
    // The hook is released first so no callback reaches this object while it is finishing or
    // after.
    m_byteHook.reset();
    Finish();
}

void CProgressLine::AttachByteHook()
{
    if (m_byteHook) return;
    ZP::sNotifyHooks hooks;
    // The hook passes (total, done); Update takes them the other way round.
    hooks.byteProgress = [this](uint64_t total, uint64_t done) { Update(done, total); };
    m_byteHook = std::make_unique<ZP::CNotifyHooksScope>(hooks);
}

void CProgressLine::Update(uint64_t done, uint64_t total)
{
    // A zero total counts as 100%; done 50 of 200 gives 25.
    int percent = total ? static_cast<int>(done * 100 / total) : 100;
    auto now = std::chrono::steady_clock::now();
    bool finished = done >= total;
    // On a terminal the finished update always prints, so the last counts shown are the final
    // ones. The first update always prints on either output, since m_lastPercent starts at -1.
    if (m_terminal ? (!finished && now - m_lastPrint < std::chrono::milliseconds(100))
                   : percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    m_lastPrint = now;
    // The trailing blanks wipe what a longer line drawn before left behind.
    std::fprintf(stderr, m_terminal ? "\r%3d%% %llu / %llu %s%s   " : "%3d%% %llu / %llu %s%s\n", percent,
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                 m_unit.c_str(), m_suffix.c_str());
    // Only a terminal line is left without its newline, so only then does Finish need to end it.
    m_open = m_terminal;
}

void CProgressLine::Finish()
{
    if (m_open) std::fputc('\n', stderr);
    m_open = false;
}

} // namespace zpak_cli
