#include "launcher/script/InstructionBudget.h"

#include <charconv>

namespace script_budget
{
namespace
{
// The registry key of the budget: this variable's address.
const char kBudgetKey = 0;

sBudget* Find(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kBudgetKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    sBudget* budget = static_cast<sBudget*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return budget;
}

// level: where the script stands, as for lua_getstack (0 inside the hook, 1 inside a C function).
int RaiseSpent(lua_State* L, const sBudget& budget, int level)
{
    char number[24];
    auto written = std::to_chars(number, number + sizeof(number), budget.limit);
    luaL_where(L, level);
    lua_pushliteral(L, "the script ran longer than its budget of ");
    lua_pushlstring(L, number, static_cast<size_t>(written.ptr - number));
    lua_pushliteral(L, " instructions");
    lua_concat(L, 4);
    return lua_error(L);
}

void Count(lua_State* L, lua_Debug*)
{
    sBudget* budget = Find(L);
    // Outside every entry the launcher's own code is running the state (the checking tool's
    // report, a test's set-up): nothing of a server's to bound.
    if (!budget || budget->depth == 0) return;
    budget->used += script_limits::kInstructionStep;
    if (budget->used > budget->limit) budget->spent = true;
    if (budget->spent) RaiseSpent(L, *budget, 0);
}

// pcall, xpcall and coroutine.resume: the original (upvalue 1) catches, then a spent budget is
// raised again past the script's catch.
int GuardedCatch(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    sBudget* budget = Find(L);
    if (budget && budget->spent) return RaiseSpent(L, *budget, 1);
    return lua_gettop(L);
}

// The script's xpcall handler (upvalue 1), not run once the budget is spent.
int GuardedHandler(lua_State* L)
{
    lua_settop(L, 1);
    if (Spent(L)) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

int GuardedXpcall(lua_State* L)
{
    if (lua_isfunction(L, 2))
    {
        lua_pushvalue(L, 2);
        lua_pushcclosure(L, GuardedHandler, 1);
        lua_replace(L, 2);
    }
    return GuardedCatch(L);
}

// Replaces table[name] (table at the top) by the guard closed over the original, when there is one.
void Guard(lua_State* L, const char* name, lua_CFunction guard)
{
    lua_getfield(L, -1, name);
    if (!lua_isfunction(L, -1))
    {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, guard, 1);
    lua_setfield(L, -2, name);
}
} // namespace

int Install(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kBudgetKey));
    lua_pushvalue(L, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    Guard(L, "pcall", GuardedCatch);
    Guard(L, "xpcall", GuardedXpcall);
    lua_getglobal(L, "coroutine");
    if (lua_istable(L, -1)) Guard(L, "resume", GuardedCatch);
    lua_pop(L, 2);
    // Coroutines take the hook of the thread that makes them.
    lua_sethook(L, Count, LUA_MASKCOUNT, script_limits::kInstructionStep);
    return 0;
}

bool Spent(lua_State* L)
{
    sBudget* budget = L ? Find(L) : nullptr;
    return budget && budget->spent;
}

CEntry::CEntry(lua_State* L) : m_budget(L ? Find(L) : nullptr)
{
    if (m_budget && m_budget->depth++ == 0)
    {
        m_budget->used = 0;
        m_budget->spent = false;
    }
}

CEntry::~CEntry()
{
    if (m_budget && --m_budget->depth == 0) m_budget->spent = false;
}

} // namespace script_budget
