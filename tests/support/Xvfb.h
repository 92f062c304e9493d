#pragma once
// A private X server for the tests that need one: Xvfb on a display number it picks itself, in a
// process group of the caller's (ended with it).
#include "tests/support/ProcessGroup.h"

#include <string>

namespace testsupport
{

#ifndef _WIN32
// ":N" once the server takes connections; empty when it did not start (not installed, or it failed).
// screen is Xvfb's "WIDTHxHEIGHTxDEPTH".
std::string StartXvfb(CProcessGroup& group, const std::string& screen);
#endif

} // namespace testsupport
