#pragma once
// Whether the Windows build runs under Wine, for the few tests that meet a difference of Wine's own
// from Windows (named at each skip); on Windows itself they run.

namespace testsupport
{

bool UnderWine();

} // namespace testsupport
