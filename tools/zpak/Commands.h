#pragma once
// The zpak tool's commands. Each takes its arguments as the shared parser read them against the
// command's sCommandSpec (main.cpp) and returns the exit code; 2 means a usage error (the caller
// prints the command's usage after what the command said was wrong).
#include "tools/zpak/Options.h"

#include <string>
#include <string_view>
#include <vector>

namespace zpak_cli
{

int CmdCrc(const CCommandLine& line);
int CmdHash(const CCommandLine& line);
int CmdFetch(const CCommandLine& line);
int CmdInfo(const CCommandLine& line);
int CmdAdd(const CCommandLine& line);
int CmdLs(const CCommandLine& line);
int CmdExtract(const CCommandLine& line);
int CmdCompact(const CCommandLine& line);
int CmdRm(const CCommandLine& line);
int CmdPublish(const CCommandLine& line);
int CmdPatch(const CCommandLine& line);
int CmdVerify(const CCommandLine& line);
int CmdKeygen(const CCommandLine& line);
int CmdSign(const CCommandLine& line);

// The command running, which every line on stderr names first ("zpak publish: ..."); "" before
// one is chosen ("zpak: ...").
void SetCommandName(std::string_view name);
// "zpak publish" (or "zpak").
std::string CommandPrefix();

// Prints "zpak COMMAND: OPERATION SUBJECT: error CODE: MESSAGE" on stderr and returns exit code 1:
// what the command was doing (a verb: "scan", "read", "open", "extract") to which path, URL or
// record name. The subject is printed with control characters escaped.
int PrintError(int code, std::string_view operation, const std::wstring& subject);
// The same without an operation ("zpak COMMAND: SUBJECT: error CODE: MESSAGE"), and without both.
int PrintError(int code, const std::wstring& subject);
int PrintError(int code);
// Prints "zpak COMMAND: TEXT" on stderr and returns exit code 2 (the caller adds the usage).
int UsageError(const std::string& text);

} // namespace zpak_cli
