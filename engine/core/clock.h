// Wall-clock readings in the two tick forms that stored files and peers use.
#pragma once

#include <cstdint>

namespace lt::Clock {

// Local time in 100-nanosecond ticks since 0001-01-01 00:00 (the cache-busting "?t=" value).
int64_t LocalTicksNow();
// UTC time in 100-nanosecond ticks since 1601-01-01 00:00 (a Windows file time).
int64_t FileTimeUtcNow();

// Seconds on the monotonic clock (steady, unrelated to the date): for wall-time spans such as
// pacing, timeouts and how long a step took.
double MonotonicSeconds();

// The conversions behind them, for tests: Unix seconds (UTC) and nanoseconds within the second,
// plus the local offset from UTC in seconds.
int64_t LocalTicksFromUnix(int64_t unixSeconds, int64_t nanos, int64_t utcOffsetSeconds);
int64_t FileTimeFromUnix(int64_t unixSeconds, int64_t nanos);

}  // namespace lt::Clock
