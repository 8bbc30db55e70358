#include "engine/core/random.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unistd.h>

#include "engine/core/settings.h"

namespace lt::Random {
namespace {

struct State {
  uint32_t s[4] = {0, 0, 0, 0};
  bool seeded = false;
};
State& S() {
  static State st;
  return st;
}

void Seed(uint32_t seed) {
  State& st = S();
  st.s[0] = seed;
  for (int i = 1; i < 4; ++i) st.s[i] = 1812433253u * (st.s[i - 1] ^ (st.s[i - 1] >> 30)) + static_cast<uint32_t>(i);
  // xorshift128 must not start from all zeros (it would stay there).
  if ((st.s[0] | st.s[1] | st.s[2] | st.s[3]) == 0) st.s[3] = 1;
  st.seeded = true;
}

void EnsureSeeded() {
  if (S().seeded) return;
  if (Settings::Find("random_seed")) {
    Seed(static_cast<uint32_t>(Settings::GetInt("random_seed", 0)));
    return;
  }
  auto now = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  Seed(static_cast<uint32_t>(now ^ (now >> 32) ^ (static_cast<uint64_t>(getpid()) << 16)));
}

}  // namespace

void InitState(int32_t seed) { Seed(static_cast<uint32_t>(seed)); }

void Reset() { S() = State{}; }

uint32_t NextUInt() {
  EnsureSeeded();
  uint32_t* s = S().s;
  uint32_t t = s[0] ^ (s[0] << 11);
  s[0] = s[1];
  s[1] = s[2];
  s[2] = s[3];
  s[3] = s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8);
  return s[3];
}

namespace {
// [0, 1] in steps of 2^-23: the float grid a 23-bit draw fills exactly.
float Unit() { return static_cast<float>(NextUInt() & 0x7FFFFFu) / static_cast<float>(0x7FFFFF); }
}  // namespace

float value() { return Unit(); }

int32_t Range(int32_t min, int32_t max) {
  if (min == max) return min;
  // The span in 64 bits: max - min overflows int32 for the widest ranges.
  const int64_t lo = min < max ? min : max;
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(min < max ? max : min) - lo);
  const uint64_t r = NextUInt() % span;
  // min < max: [min, max); max < min: (max, min] counted down from min.
  return min < max ? static_cast<int32_t>(lo + static_cast<int64_t>(r))
                   : static_cast<int32_t>(static_cast<int64_t>(min) - static_cast<int64_t>(r));
}

float Range(float min, float max) {
  const float t = Unit();
  return min + (max - min) * t;
}

Vector2 insideUnitCircle() {
  // Uniform over the disc: angle uniform, radius as the root of a uniform draw.
  const float angle = Range(0.0f, 6.28318530718f);
  const float r = std::sqrt(Unit());
  return {r * std::cos(angle), r * std::sin(angle)};
}

Vector3 onUnitSphere() {
  const float z = Range(-1.0f, 1.0f);
  const float angle = Range(0.0f, 6.28318530718f);
  const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  return {r * std::cos(angle), r * std::sin(angle), z};
}

Vector3 insideUnitSphere() {
  Vector3 p = onUnitSphere();
  const float r = std::cbrt(Unit());
  return {p.x * r, p.y * r, p.z * r};
}

}  // namespace lt::Random
