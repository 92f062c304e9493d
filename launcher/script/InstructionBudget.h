#pragma once
// The instruction budget of the script host. Every entry from C++ into the script (lua_tinker's
// dobuffer and call) opens an entry; the outermost one starts a fresh budget, so a launcher that
// runs for hours is never ended by the sum of its scripts' work, while entries nested inside
// (a bound method calling back into the script) share their caller's budget. A script that spends
// its budget gets a Lua error, and keeps getting it: the base library's pcall, xpcall and
// coroutine.resume are guarded so that the script cannot catch the error and go on.
//
// Hooks are off while the library runs an error handler for an error raised in a hook; script code
// that would run there (an xpcall handler, the script's own _ALERT) is therefore not run at all
// once the budget is spent.
#include "launcher/script/ScriptLimits.h"

#include <lua.hpp>

#include <cstdint>

namespace script_budget
{

struct sBudget
{
    uint64_t limit = script_limits::kInstructionBudget;
    uint64_t used = 0;
    int depth = 0;
    bool spent = false;
};

// For lua_cpcall with the budget (owned by the caller, outliving the state) as the light user data:
// sets the count hook and guards the base library's catching functions (call after luaopen_base).
int Install(lua_State* L);

// True when the state has a budget and the current entry has spent it.
bool Spent(lua_State* L);

class CEntry
{
public:
    explicit CEntry(lua_State* L);
    ~CEntry();
    CEntry(const CEntry&) = delete;
    CEntry& operator=(const CEntry&) = delete;

private:
    sBudget* m_budget;
};

} // namespace script_budget
