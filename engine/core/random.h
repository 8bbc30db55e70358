// Random: the engine's one seedable generator (xorshift128 seeded through a multiplicative
// congruential spread, so that nearby seeds give unrelated sequences).
//
// The first draw seeds it from the setting "random_seed" when that is present (so that two
// runs with the same seed draw the same numbers), else from the wall clock and the process.
// InitState replaces the state at any time. Frame thread only.
#pragma once

#include <cstdint>

#include "engine/math/vector.h"

namespace lt::Random {

void InitState(int32_t seed);
// [0, 1], both ends included.
float value();
// Integers: [min, max) when min < max, min when they are equal, (max, min] when max < min.
int32_t Range(int32_t min, int32_t max);
// Floats: [min, max] (either order).
float Range(float min, float max);
// A point inside (or on) the circle / sphere of radius 1; a point on the sphere.
Vector2 insideUnitCircle();
Vector3 insideUnitSphere();
Vector3 onUnitSphere();
// The next raw 32 bits.
uint32_t NextUInt();
// Forgets the state: the next draw seeds again from the setting (tests, a restart of the host).
void Reset();

}  // namespace lt::Random
