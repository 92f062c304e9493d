/*
 * Implements the compiled half of the Lua binding: the class-table metamethods, the release of
 * object holders, running chunks, calling script globals and reporting errors. Each C++ entry
 * point (dobuffer, the call overloads, report_error) packs its arguments into a job struct and
 * does its Lua work inside lua_cpcall, so a raised error ends in that protected call. Inner
 * lua_pcall calls use on_script_error as their message handler. Reports go through Deliver to the
 * script's _ALERT, or to standard output. dobuffer and the calls hold a script_budget::CEntry
 * while they run.
 */
#include "launcher/script/LuaTinker.h"

#include "launcher/script/InstructionBudget.h"
#include "launcher/script/ScriptLimits.h"

#include <cstdarg>
#include <cstdio>

namespace lua_tinker
{
namespace
{
using script_limits::kMaxParentDepth;

// Shows up as the source of every frame of a buffer run, in error messages and in dump_call_stack
// output.
const char* const kChunkName = "lua_tinker::dobuffer()";

// Gives text for a key in error messages; lua_tostring turns a numeric key in that slot into a
// string in place.
const char* KeyText(lua_State* L, int index)
{
    int t = lua_type(L, index);
    return t == LUA_TSTRING || t == LUA_TNUMBER ? lua_tostring(L, index) : luaL_typename(L, index);
}

// Flushes at once so a report is not held in the buffer.
void WriteToStdout(const char* text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Runs under lua_cpcall with the text as the light user data at position 1; after the budget is
// spent, only a C function _ALERT is still called.
int ProtectedDeliver(lua_State* L)
{
    const char* text = static_cast<const char*>(lua_touserdata(L, 1));
    lua_getglobal(L, "_ALERT");
    // Once the budget is spent no more of the script runs, also not its own _ALERT (which could
    // run without bound: see InstructionBudget.h); the report goes where it goes without one.
    if (!lua_isfunction(L, -1) || (script_budget::Spent(L) && !lua_iscfunction(L, -1)))
    {
        WriteToStdout(text);
        return 0;
    }
    lua_pushstring(L, text);
    // A failing _ALERT must not take the report (or the host) with it.
    if (lua_pcall(L, 1, 0, 0) != 0) WriteToStdout(text);
    return 0;
}

// lua_cpcall fails when the _ALERT lookup itself raises, for example on memory; the error object
// is dropped and the text still reaches stdout. The const_cast only fits lua_cpcall's void*
// parameter: ProtectedDeliver only reads the text.
void Deliver(lua_State* L, const char* text)
{
    if (lua_cpcall(L, ProtectedDeliver, const_cast<char*>(text)) != 0)
    {
        lua_pop(L, 1);
        WriteToStdout(text);
    }
}

// An error that the handler never saw: out of memory (no handler runs) or a failing handler.
void ReportUnhandled(lua_State* L, int status)
{
    // Run-time errors were already reported by on_script_error, and status 0 needs nothing. In
    // every case the value on top stays for the caller to pop.
    if (status != LUA_ERRMEM && status != LUA_ERRERR) return;
    const char* message = lua_tostring(L, -1);
    report_error(L, "%s", message ? message : "error in error handling");
}

struct sBufferJob
{
    const char* bytes;
    size_t length;
};

// The handler sits below the chunk, so exactly one value ends up above it: the chunk's first
// result, the error object or the load message. Removing the handler and popping that one value
// leaves the stack as it was found. A load error ran no code, so it is reported here rather than
// by the handler.
int ProtectedDoBuffer(lua_State* L)
{
    const sBufferJob* job = static_cast<const sBufferJob*>(lua_touserdata(L, 1));
    lua_pushcfunction(L, on_script_error);
    int handler = lua_gettop(L);
    if (luaL_loadbuffer(L, job->bytes, job->length, kChunkName) == 0)
        ReportUnhandled(L, lua_pcall(L, 0, 1, handler));
    else
        report_error(L, "%s", lua_tostring(L, -1) ? lua_tostring(L, -1) : "");
    lua_remove(L, handler);
    lua_pop(L, 1);
    return 0;
}

enum class eArgument
{
    None,
    Text,
    Number,
    Boolean,
};

struct sCallJob
{
    const char* name;
    eArgument kind;
    const char* text;
    lua_Number number;
    bool boolean;
    lua_Number result;
};

int ProtectedCall(lua_State* L)
{
    // Follows the same stack discipline as ProtectedDoBuffer; count stays 1 for the three kinds
    // that push one argument.
    sCallJob* job = static_cast<sCallJob*>(lua_touserdata(L, 1));
    lua_pushcfunction(L, on_script_error);
    int handler = lua_gettop(L);
    lua_getglobal(L, job->name);
    if (lua_isfunction(L, -1))
    {
        int count = 1;
        switch (job->kind)
        {
        case eArgument::None:
            count = 0;
            break;
        case eArgument::Text:
            value_traits<const char*>::push(L, job->text);
            break;
        case eArgument::Number:
            lua_pushnumber(L, job->number);
            break;
        case eArgument::Boolean:
            lua_pushboolean(L, job->boolean ? 1 : 0);
            break;
        }
        ReportUnhandled(L, lua_pcall(L, count, 1, handler));
    }
    else
    {
        // What was found stays: a global holding a number answers with that number.
        report_error(L, "lua_tinker::call() attempt to call global `%s' (not a function)", job->name);
    }
    lua_remove(L, handler);
    // lua_tonumber gives 0 for non-numbers and converts numeric strings, so a function returning
    // "42" yields 42.
    job->result = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return 0;
}

// A null state or name returns 0 without touching Lua. A successful result goes through
// to_integer: 3.9 gives 3, -3.9 gives -3, NaN gives 0, and 4294967297 wraps to 1.
int RunCall(lua_State* L, sCallJob& job)
{
    if (!L || !job.name) return 0;
    script_budget::CEntry entry(L);
    job.result = 0;
    if (lua_cpcall(L, ProtectedCall, &job) != 0)
    {
        // Raised outside the function's own protected call (a metamethod of the globals table).
        const char* message = lua_tostring(L, -1);
        // The message is copied before the pop, because popping frees the string it points into;
        // longer text is cut to the buffer size.
        char text[script_limits::kAlertTextBytes];
        std::snprintf(text, sizeof(text), "%s", message ? message : "lua_tinker::call() failed");
        lua_pop(L, 1);
        Deliver(L, text);
        return 0;
    }
    return detail::to_integer<int32_t>(job.result);
}
} // namespace

// The __index of objects once a member variable is bound, with the object at 1 and the key at 2.
// It looks in the metatable, then up to kMaxParentDepth "__parent" tables. A member box pushes the
// member's value above itself, and that top value is returned. Any other non-nil value is returned
// as it is.
int class_index(lua_State* L)
{
    if (lua_getmetatable(L, 1))
    {
        for (int depth = 0;; ++depth)
        {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            int type = lua_type(L, -1);
            // Methods are the common case: one type test and out.
            if (type == LUA_TFUNCTION) return 1;
            if (type == LUA_TUSERDATA)
            {
                detail::box_header* h = detail::header_at(L, -1);
                if (h && h->kind == &detail::member_kind && h->member) h->member->get(L);
                return 1;
            }
            if (type != LUA_TNIL) return 1;
            lua_pop(L, 1);
            if (depth >= kMaxParentDepth) break;
            lua_pushstring(L, "__parent");
            lua_rawget(L, -2);
            if (!lua_istable(L, -1)) break;
            // Puts the parent in place of the current table, so the stack does not grow with
            // depth.
            lua_remove(L, -2);
        }
    }
    return luaL_error(L, "can't find '%s' class variable. (forgot registering class variable ?)",
                      KeyText(L, 2));
}

// Starts with the class's parent, because the raw lookup in the class table itself has already
// missed.
int class_missing(lua_State* L)
{
    // 1: the class table, which lacks the key 2.
    lua_settop(L, 2);
    lua_pushvalue(L, 1);
    for (int depth = 0; depth < kMaxParentDepth; ++depth)
    {
        lua_pushstring(L, "__parent");
        lua_rawget(L, -2);
        if (!lua_istable(L, -1)) break;
        lua_remove(L, -2);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        int type = lua_type(L, -1);
        // A member variable of a parent cannot be read without the object: it is not found here.
        if (type != LUA_TNIL && type != LUA_TUSERDATA) return 1;
        lua_pop(L, 1);
    }
    return luaL_error(L, "can't find '%s' class variable. (forgot registering class variable ?)",
                      KeyText(L, 2));
}

// Fixes the stack to object, key and value so that a member's set always finds the value at 3. A
// key that exists but is not a member box is left unchanged, and an object without a metatable
// ignores the assignment.
int class_newindex(lua_State* L)
{
    lua_settop(L, 3);
    if (!lua_getmetatable(L, 1)) return 0;
    int table = lua_gettop(L);
    lua_pushvalue(L, 2);
    lua_rawget(L, table);
    if (lua_isnil(L, -1))
    {
        // A new key belongs to the class: every object of it sees the value.
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_rawset(L, table);
    }
    else if (detail::box_header* h = detail::header_at(L, -1);
             h && h->kind == &detail::member_kind && h->member)
    {
        h->member->set(L);
    }
    lua_settop(L, 3);
    return 0;
}

// The holder was built with placement new in Lua's memory, so only its destructor runs here.
// Clearing kind and object first makes a repeated call, or a later header_at check, find no
// object.
int collect_user(lua_State* L)
{
    detail::box_header* h = detail::header_at(L, 1);
    if (h && h->kind && h->kind->family == detail::kObjectFamily && h->object)
    {
        user* holder = h->object;
        h->kind = nullptr;
        h->object = nullptr;
        holder->~user();
    }
    return 0;
}

void dobuffer(lua_State* L, const char* bytes, size_t length)
{
    if (!L) return;
    script_budget::CEntry entry(L);
    // A null buffer runs as an empty chunk, and its length is ignored.
    sBufferJob job{bytes ? bytes : "", bytes ? length : 0};
    if (lua_cpcall(L, ProtectedDoBuffer, &job) != 0)
    {
        const char* message = lua_tostring(L, -1);
        char text[script_limits::kAlertTextBytes];
        std::snprintf(text, sizeof(text), "%s", message ? message : "lua_tinker::dobuffer() failed");
        lua_pop(L, 1);
        Deliver(L, text);
    }
}

// Each overload fills only the field of its own argument kind.
int call(lua_State* L, const char* name)
{
    sCallJob job{name, eArgument::None, nullptr, 0, false, 0};
    return RunCall(L, job);
}

int call(lua_State* L, const char* name, const char* text)
{
    sCallJob job{name, eArgument::Text, text, 0, false, 0};
    return RunCall(L, job);
}

int call(lua_State* L, const char* name, bool value)
{
    sCallJob job{name, eArgument::Boolean, nullptr, 0, value, 0};
    return RunCall(L, job);
}

int call_number(lua_State* L, const char* name, lua_Number number)
{
    sCallJob job{name, eArgument::Number, nullptr, number, false, 0};
    return RunCall(L, job);
}

// vsnprintf cuts the text to fit kAlertTextBytes with its terminator; without a state the text
// goes straight to stdout.
void report_error(lua_State* L, const char* format, ...)
{
    char text[script_limits::kAlertTextBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (L)
        Deliver(L, text);
    else
        WriteToStdout(text);
}

// Level 0 is this handler's own frame, so the listing starts there.
int on_script_error(lua_State* L)
{
    int t = lua_type(L, 1);
    if (t == LUA_TSTRING || t == LUA_TNUMBER)
        report_error(L, "%s", lua_tostring(L, 1));
    else
        report_error(L, "(error object is a %s value)", luaL_typename(L, 1));
    dump_call_stack(L, 0);
    return 0;
}

void dump_call_stack(lua_State* L, int level)
{
    lua_Debug ar;
    bool first = true;
    for (int n = level; lua_getstack(L, n, &ar); ++n)
    {
        // The "f" option pushes the running function; lua_tocfunction gives null for a Lua
        // function, and the pop keeps the stack level.
        lua_getinfo(L, "nSluf", &ar);
        lua_CFunction function = lua_tocfunction(L, -1);
        lua_pop(L, 1);
        // The protected calls made here to shield the launcher's frames are not the script's.
        if (function == ProtectedDoBuffer || function == ProtectedCall || function == ProtectedDeliver) break;
        // The header comes only before the first listed frame, and that frame alone is marked
        // "->"; every line is delivered separately.
        if (first) report_error(L, "%s", "\t<call stack>");
        const char* indent = first ? "->\t" : "\t";
        if (ar.name)
            report_error(L, "%s%s() : line %d [%s : line %d]", indent, ar.name, ar.currentline, ar.source,
                         ar.linedefined);
        else
            report_error(L, "%sunknown : line %d [%s : line %d]", indent, ar.currentline, ar.source,
                         ar.linedefined);
        first = false;
    }
}

} // namespace lua_tinker
