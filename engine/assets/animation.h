// Animation: the controller asset and the Animator component that plays it.
//
// AnimatorController holds layer 0 only: its clips (name, length in seconds, looping flag) and
// its states (name, the clip it plays, playback speed), plus the state entered by default.
// Clip names may repeat (the first of a name is the one a state refers to); state names are
// unique.
//
// Animator keeps one current state and the seconds played in it. Each Update it advances by
// the frame's scaled delta times the state's speed times the animator's own speed. The
// normalised time is the played time over the state's length and keeps growing past 1 (its
// whole part counts completed loops), for looping and non-looping states alike; a non-looping
// state just holds its last pose. A state without a clip lasts one second.
// Play switches at once: right after Play the current state, its speed and normalised time are
// those of the new state. The animator enters the default state when it is first enabled with
// a controller, and whenever the controller is replaced.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/scene/component.h"

namespace lt {

struct AnimationClipInfo {
  std::string name;
  float length = 0;
  bool loop = false;
};

struct AnimatorStateDesc {
  std::string name;
  int clip = -1;  // index into clips(), -1 for a state without a clip
  float speed = 1;
};

class AnimatorController : public Asset {
  LT_OBJECT(AnimatorController)
 public:
  // Throws AssetError naming `name` and the field at fault.
  static Handle<AnimatorController> Decode(std::string_view json, std::string name);

  const std::vector<AnimationClipInfo>& clips() const { return clips_; }
  const std::vector<AnimatorStateDesc>& states() const { return states_; }
  int defaultState() const { return default_state_; }  // -1 when there are no states
  int FindState(std::string_view name) const;
  const AnimationClipInfo* FindClip(std::string_view name) const;  // the first of that name

 private:
  std::vector<AnimationClipInfo> clips_;
  std::vector<AnimatorStateDesc> states_;
  int default_state_ = -1;
};

struct AnimatorStateInfo {
  std::string name;  // empty when nothing plays
  float normalizedTime = 0;
  float length = 0;
  float speed = 1;  // the state's speed (the animator's own speed is separate)
  bool loop = false;
  bool IsName(std::string_view n) const { return !name.empty() && name == n; }
};

class Animator : public Behaviour {
  LT_OBJECT(Animator)
 public:
  AnimatorController* runtimeAnimatorController() const { return controller_.get(); }
  // Replacing the controller enters its default state (or none).
  void set_runtimeAnimatorController(Handle<AnimatorController> c);

  float speed = 1;  // the animator's own multiplier (serialised)

  bool HasState(int layer, std::string_view stateName) const;
  // Plays `stateName` on layer 0 (layer -1 means the same) from `normalizedTime` of its
  // length. An unknown state, another layer or no controller leaves the animator as it was and
  // writes a warning; the answer says whether it played.
  bool Play(std::string_view stateName, int layer = -1, float normalizedTime = 0);
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  // The current state's clip (empty when none plays or the state has none).
  std::vector<AnimationClipInfo> GetCurrentAnimatorClipInfo(int layer) const;
  // Advances the current state by `seconds` of game time (what Update does with the delta).
  void Advance(float seconds);

  void OnEnable() override;
  void Update() override;

 private:
  float StateLength() const;
  Handle<AnimatorController> controller_;
  int state_ = -1;
  double played_ = 0;  // seconds into the current state, at state speed
  bool entered_ = false;
};

}  // namespace lt
