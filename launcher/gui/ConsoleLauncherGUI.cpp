/*
 * Shows the launcher window's state as text on a stdio stream. Every setter stores its value under
 * m_lock, so Text, Progress and GetCheckBoxCheck return the last value set, even for buttons and
 * check boxes, which are never drawn. Status texts print as their own lines. The bars, the
 * transfer text and the current file go through DrawBars. On a terminal DrawBars rewrites one line
 * in place and sets m_lineOpen, so the next status line or FinalizeGUI ends that line with a
 * newline first. Patch results and actions are sent through ActionReport when the connector yields
 * game info.
 */
#include "launcher/gui/ConsoleLauncherGUI.h"

#include "launcher/app/StringTable.h"
#include "launcher/info/GameInfo.h"
#include "launcher/info/GameInfoManager.h"
#include "launcher/report/ActionReport.h"
#include "platform/text/TextCodec.h"
#include "platform/ui/Console.h"
#include "zpak/log/ZpakLog.h"

// Only stderr is tested for being a terminal. Any other stream, a file included, gets the plain
// output of one line per ten percent.
CConsoleLauncherGUI::CConsoleLauncherGUI(std::FILE* out)
    : m_out(out), m_terminal(out == stderr && platform::ui::StderrIsTerminal())
{
}

void CConsoleLauncherGUI::FinalizeGUI()
{
    // Ends a redrawn bar line so that later output does not start in the middle of it.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_lineOpen) std::fputc('\n', m_out);
    m_lineOpen = false;
}

bool CConsoleLauncherGUI::GetWindowPosition(sGUIPoint& out)
{
    // A console has no window, so both geometry calls return a default-constructed value and
    // report success.
    out = sGUIPoint();
    return true;
}

bool CConsoleLauncherGUI::GetWindowRect(sGUIRect& out)
{
    out = sGUIRect();
    return true;
}

void CConsoleLauncherGUI::DrawBars()
{
    // Callers must hold m_lock. The terminal form starts with a carriage return and pads or cuts
    // the file name to exactly 50 characters, so a short name fully covers a longer one drawn
    // before it.
    const std::string file = platform::text::WideToUtf8(m_texts[kTextCurrentFile]);
    const std::string transfer =
        m_transfer.empty() ? std::string() : "[" + platform::text::WideToUtf8(m_transfer) + "] ";
    if (m_terminal)
    {
        std::fprintf(m_out, "\r[total %3d%%] [file %3d%%] %s%-50.50s", m_bars[0], m_bars[1], transfer.c_str(),
                     file.c_str());
        std::fflush(m_out);
        m_lineOpen = true;
        return;
    }
    // Plain output: a line for each step of ten percent of the total bar.
    if (m_bars[0] / 10 != m_lastDrawn[0] / 10 || m_lastDrawn[0] < 0)
    {
        std::fprintf(m_out, "[total %3d%%] %s%s\n", m_bars[0], transfer.c_str(), file.c_str());
        m_lastDrawn[0] = m_bars[0];
    }
}

void CConsoleLauncherGUI::SetProgress(uint16_t index, int percent)
{
    // Only 0 (total) and 1 (file) are accepted. The percent is clamped, so -5 stores 0 and 140
    // stores 100.
    if (index >= 2) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_bars[index] = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    DrawBars();
}

void CConsoleLauncherGUI::SetTransferText(const wchar_t* text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_transfer = text ? text : L"";
    // Shown with the next line the bars draw; a terminal's line is redrawn at once.
    if (m_terminal) DrawBars();
}

void CConsoleLauncherGUI::SetTextFromStringTable(uint16_t index, unsigned entry)
{
    // Without a connector or a string table nothing changes, and the old text stays.
    CLauncherStringTable* table = m_connector ? m_connector->GetStringTable() : nullptr;
    if (!table) return;
    SetText(index, table->GetString(entry));
}

void CConsoleLauncherGUI::SetText(uint16_t index, const wchar_t* text)
{
    // A non-empty status prints at once as its own line, ending any open bar line first. An empty
    // status is stored but not printed. The current file is redrawn only on a terminal; plain
    // output shows it with the next ten-percent line. Any other index is only stored.
    if (index >= 3) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_texts[index] = text ? text : L"";
    if (index == kTextStatus && !m_texts[index].empty())
    {
        if (m_lineOpen) std::fputc('\n', m_out);
        m_lineOpen = false;
        std::fprintf(m_out, "%s\n", platform::text::WideToUtf8(m_texts[index]).c_str());
    }
    else if (index == kTextCurrentFile && m_terminal)
        DrawBars();
}

void CConsoleLauncherGUI::ShowButton(uint16_t index, bool show)
{
    if (index >= 4) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_buttons[index] = show;
}

void CConsoleLauncherGUI::SetCheckBoxText(uint16_t index, const wchar_t* text)
{
    if (index >= 3) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_checkTexts[index] = text ? text : L"";
}

void CConsoleLauncherGUI::SetCheckBoxCheck(uint16_t index, bool check)
{
    if (index >= 3) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_checks[index] = check;
}

bool CConsoleLauncherGUI::GetCheckBoxCheck(uint16_t index)
{
    // Out-of-range indexes read as unchecked.
    if (index >= 3) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    return m_checks[index];
}

// A console has no window to close: the run ends with the program.
void CConsoleLauncherGUI::CloseLauncher() {}

void CConsoleLauncherGUI::SetShowState(int state)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_showState = state;
}

int CConsoleLauncherGUI::GetShowState()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_showState;
}

void CConsoleLauncherGUI::OnPatchFinished(int result)
{
    // The patch result becomes the flag of launcher.patch.status. With no connector, manager or
    // game info, nothing is sent, and the console prints nothing for the result.
    CGameInfoManagerBase* manager = m_connector ? m_connector->GetGameInfoManager() : nullptr;
    CGameInfo* info = manager ? manager->GetGameInfo() : nullptr;
    if (info)
        ActionReport(platform::text::WideToUtf8(info->GetWide(kGameBIUrl)), "launcher.patch.status",
                     platform::text::WideToUtf8(info->GetWide(kGameEnv)),
                     platform::text::WideToUtf8(manager->GetMemberNo()), std::to_string(result));
}

void CConsoleLauncherGUI::SendActionReport(const char* actionCode)
{
    CGameInfoManagerBase* manager = m_connector ? m_connector->GetGameInfoManager() : nullptr;
    CGameInfo* info = manager ? manager->GetGameInfo() : nullptr;
    // Same report path with the flag fixed to "1". A null action code sends nothing.
    if (info && actionCode)
        ActionReport(platform::text::WideToUtf8(info->GetWide(kGameBIUrl)), actionCode,
                     platform::text::WideToUtf8(info->GetWide(kGameEnv)),
                     platform::text::WideToUtf8(manager->GetMemberNo()), "1");
}

void CConsoleLauncherGUI::SetCloseLock(int lock)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_closeLock = lock;
}

std::wstring CConsoleLauncherGUI::Text(uint16_t index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Out-of-range indexes give an empty text or 0 rather than failing.
    return index < 3 ? m_texts[index] : std::wstring();
}

int CConsoleLauncherGUI::Progress(uint16_t index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return index < 2 ? m_bars[index] : 0;
}
