// How the tool reports a failure: the command, what it was doing to which file, the code and its
// message.
#include "platform/text/TextCodec.h"
#include "tools/zpak/Commands.h"
#include "tools/zpak/Printable.h"
#include "zpak/message/PatchSystemMessage.h"

#include <cstdio>

namespace zpak_cli
{
namespace
{
// Function-local static shared by SetCommandName and CommandPrefix; it is empty until a command
// name is set.
std::string& CommandName()
{
    static std::string name;
    return name;
}
} // namespace

void SetCommandName(std::string_view name)
{
    CommandName() = name;
}

std::string CommandPrefix()
{
    return CommandName().empty() ? std::string("zpak") : "zpak " + CommandName();
}

int PrintError(int code, std::string_view operation, const std::wstring& subject)
{
    std::string where = CommandPrefix() + ": ";
    // A subject follows the operation after a space and the subject itself ends in ": ", so "read"
    // with "a.pak" gives "zpak sign: read a.pak: error CODE: ..."; without a subject the operation
    // ends in ": " itself.
    if (!operation.empty()) where.append(operation).append(subject.empty() ? ": " : " ");
    if (!subject.empty()) where += PrintableName(subject) + ": ";
    const std::string message = platform::text::WideToUtf8(ZP::GetMessageText(code));
    std::fprintf(stderr, "%serror %d: %s\n", where.c_str(), code, message.c_str());
    // Always 1, so callers can write "return PrintError(...)" as their exit code.
    return 1;
}

int PrintError(int code, const std::wstring& subject)
{
    return PrintError(code, std::string_view(), subject);
}

int PrintError(int code)
{
    return PrintError(code, std::string_view(), std::wstring());
}

int UsageError(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", CommandPrefix().c_str(), text.c_str());
    // 2 rather than 1 tells the caller to print the command's usage next.
    return 2;
}

} // namespace zpak_cli
