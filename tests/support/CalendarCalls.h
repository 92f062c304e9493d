#pragma once
// The C library's reentrant calendar calls under one name for both systems, for tests that check
// the product's time rules against the C library.
#include <ctime>

namespace testsupport
{

inline void UtcTm(std::time_t t, std::tm& out)
{
#ifdef _WIN32
    gmtime_s(&out, &t);
#else
    gmtime_r(&t, &out);
#endif
}

inline void LocalTm(std::time_t t, std::tm& out)
{
#ifdef _WIN32
    localtime_s(&out, &t);
#else
    localtime_r(&t, &out);
#endif
}

// The fields read as a UTC time.
inline std::time_t TmAsUtc(std::tm& tm)
{
#ifdef _WIN32
    return _mkgmtime(&tm);
#else
    return timegm(&tm);
#endif
}

} // namespace testsupport
