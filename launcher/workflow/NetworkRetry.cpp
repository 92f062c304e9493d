/*
 * Asks the player whether to try again after a network failure. It builds one Yes/No message from
 * three parts: the string table's connection advice, the result code's message text with the code,
 * and a fixed question. It also logs the answer.
 */
#include "launcher/workflow/NetworkRetry.h"

#include "launcher/app/AppLimits.h"
#include "launcher/app/MessageBox.h"
#include "launcher/app/StringTable.h"
#include "zpak/common/Format.h"
#include "zpak/common/Stopper.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/message/ResultCodes.h"

namespace
{
// The string table holds the advice but no question; a Yes/No box needs one.
constexpr const wchar_t* kRetryQuestion = L"다시 시도하시겠습니까?";
} // namespace

bool AskNetworkRetry(CLauncherStringTable* table, int result)
{
    // Results that are not network failures, and a pending stop, return false before any box is
    // shown.
    if (!ZP::IsNetworkFailure(result) || ZP::CStopper::IsStopRequested()) return false;
    const wchar_t* advice = table ? table->GetString(kEntryCheckNetwork) : L"";
    const wchar_t* cause = ZP::GetMessageText(result);
    std::wstring text = ZP::FormatWide(app_limits::kMessageChars, L"%s\n%s[%d]\n%s", advice,
                                       cause ? cause : L"", result, kRetryQuestion);
    const bool retry = ShowMessage(text.c_str(), kMessageYesNo) == kMessageAnswerYes;
    ZP::LogF(L"Network failure %d: %s", result, retry ? L"retry" : L"no retry");
    // A stop asked for while the box was open overrides a Yes, so the caller's retry loop ends.
    return retry && !ZP::CStopper::IsStopRequested();
}
