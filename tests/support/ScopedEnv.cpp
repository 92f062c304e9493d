#include "tests/support/ScopedEnv.h"

#include "platform/text/TextCodec.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace testsupport
{
namespace
{
void Put(const std::string& name, const std::optional<std::string>& value)
{
#ifdef _WIN32
    // The C runtime's copy and the system's both change. An empty value removes a variable from
    // the runtime's copy; the system keeps it as set but empty, as Linux does. The texts are UTF-8,
    // as the tests write them on every system, so they go in through the wide calls.
    const std::wstring wideName = platform::text::Utf8ToWide(name);
    const std::wstring wideValue = value ? platform::text::Utf8ToWide(*value) : std::wstring();
    ::_wputenv_s(wideName.c_str(), wideValue.c_str());
    if (value && value->empty()) ::SetEnvironmentVariableW(wideName.c_str(), L"");
#else
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
#endif
}
} // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : m_name(std::move(name))
{
    if (const char* old = std::getenv(m_name.c_str())) m_old = old;
    Put(m_name, value);
}

ScopedEnv::~ScopedEnv()
{
    Put(m_name, m_old);
}

} // namespace testsupport
