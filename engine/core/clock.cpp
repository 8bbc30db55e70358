/*
 * Turns system clock readings into 100-nanosecond ticks from two different epochs, and gives a
 * steady reading for measuring spans.
 */
#include "engine/core/clock.h"

#include <chrono>
#include <ctime>

namespace lt::Clock {
namespace {
// Seconds from 0001-01-01 to 1970-01-01 and from 1601-01-01 to 1970-01-01 (proleptic Gregorian).
constexpr int64_t kSecondsYear1ToUnix = 62135596800LL;
constexpr int64_t kSecondsYear1601ToUnix = 11644473600LL;
constexpr int64_t kTicksPerSecond = 10000000LL;

void Now(int64_t& sec, int64_t& nanos) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  sec = ts.tv_sec;
  nanos = ts.tv_nsec;
}
}  // namespace

// Unix second 0 at an offset of 3600 gives (3600 + 62135596800) * 10000000 = 621356004000000000
// ticks. The division drops what is below one tick: 199 ns count as 1.
int64_t LocalTicksFromUnix(int64_t unixSeconds, int64_t nanos, int64_t utcOffsetSeconds) {
  return (unixSeconds + utcOffsetSeconds + kSecondsYear1ToUnix) * kTicksPerSecond + nanos / 100;
}

int64_t FileTimeFromUnix(int64_t unixSeconds, int64_t nanos) {
  return (unixSeconds + kSecondsYear1601ToUnix) * kTicksPerSecond + nanos / 100;
}

int64_t LocalTicksNow() {
  int64_t sec, nanos;
  Now(sec, nanos);
  time_t t = static_cast<time_t>(sec);
  tm local{};
  // Fills the caller's own tm, so threads do not share a buffer; tm_gmtoff includes any daylight
  // saving in force at that moment.
  localtime_r(&t, &local);
  return LocalTicksFromUnix(sec, nanos, local.tm_gmtoff);
}

int64_t FileTimeUtcNow() {
  int64_t sec, nanos;
  Now(sec, nanos);
  return FileTimeFromUnix(sec, nanos);
}

double MonotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace lt::Clock
