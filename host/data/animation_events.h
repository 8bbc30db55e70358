// Timed animation events: one event of an animation's timeline, and a creature's table of
// timelines by animation name. Plain data shared by the central logic's caches and the
// creatures' event emitters.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lt {

enum class AniEventType : int32_t { None = 0, Damage = 1, Shake = 2, Sound = 3, Interrupted = 4, End = 5 };

struct AniEventObj {
  AniEventType eventType = AniEventType::None;
  float eventTime = 0;    // seconds from the start of the animation
  float fParam1 = 0;      // shake range
  float fParam2 = 0;      // shake time
  std::string strParam1;  // sound name
  bool fired_ = false;
  float life_ = 0;     // seconds since the animation started
  float endlife_ = 0;  // when it fires for the current playback
};

// Animation name -> its events, configured rows first (hits, shakes, sounds, interruption),
// then the end event of a non-looping clip of that name.
using AniEventTable = std::map<std::string, std::vector<AniEventObj>>;

}  // namespace lt
