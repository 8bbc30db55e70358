/*
 * Decodes animator controllers from JSON and plays their states. Decode checks the whole document
 * and turns clip and default state names into indices, so Animator can index the controller's
 * lists without further checks. Play and the controller setter choose state_ and reset played_;
 * Update then moves played_ on through Advance, and the query methods derive length and normalised
 * time from those two values on each call.
 */
#include "engine/assets/animation.h"

#include <cmath>
#include <unordered_set>

#include "engine/assets/json_reader.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/scene/game_object.h"

namespace lt {

namespace {
constexpr size_t kMaxEntries = 100000;  // clips or states in one controller
}

// Works in the order clips, states, default state, because each step looks up names stored by the
// one before. A failure throws, so the caller gets a complete controller or none.
Handle<AnimatorController> AnimatorController::Decode(std::string_view json, std::string name) {
  nlohmann::json doc = detail::ParseJson(json, name);
  detail::JsonReader root(doc, name, "");
  root.OnlyKeys({"clips", "states", "defaultState"});
  Handle<AnimatorController> c = MakeObject<AnimatorController>();
  const nlohmann::json& clips = root.Array("clips");
  const nlohmann::json& states = root.Array("states");
  // Checked before either loop copies anything. The limit applies to each list separately: 100000
  // entries pass, 100001 fail.
  if (clips.size() > kMaxEntries || states.size() > kMaxEntries) root.Fail("", "too many clips or states");
  for (size_t i = 0; i < clips.size(); ++i) {
    detail::JsonReader r = root.Element(clips, "clips", i);
    r.OnlyKeys({"name", "length", "loop"});
    AnimationClipInfo clip;
    clip.name = r.String("name");
    double length = r.Number("length");
    if (length < 0) r.Fail("length", "must not be negative");
    clip.length = static_cast<float>(length);
    clip.loop = r.Bool("loop", false);
    c->clips_.push_back(std::move(clip));
  }
  std::unordered_set<std::string> seen;
  for (size_t i = 0; i < states.size(); ++i) {
    detail::JsonReader r = root.Element(states, "states", i);
    r.OnlyKeys({"name", "clip", "speed"});
    AnimatorStateDesc s;
    s.name = r.String("name");
    if (s.name.empty()) r.Fail("name", "must not be empty");
    // insert reports false for a name already seen. Unique names are what let FindState stop at
    // its first match.
    if (!seen.insert(s.name).second) r.Fail("name", "state \"" + s.name + "\" defined twice");
    if (r.Has("clip")) {
      std::string clip = r.String("clip");
      // The s.clip < 0 condition ends the search at the first match: with clips run, walk, run, a
      // state naming "run" gets index 0.
      for (size_t k = 0; k < c->clips_.size() && s.clip < 0; ++k)
        if (c->clips_[k].name == clip) s.clip = static_cast<int>(k);
      if (s.clip < 0) r.Fail("clip", "no clip named \"" + clip + "\"");
    }
    // The sign is not restricted: a negative speed makes Advance count down towards the start.
    s.speed = static_cast<float>(r.Number("speed", 1.0));
    c->states_.push_back(std::move(s));
  }
  // A named default must exist. Without one the first state is used, and with no states the index
  // stays -1, which Animator treats as nothing playing.
  if (root.Has("defaultState")) {
    std::string d = root.String("defaultState");
    c->default_state_ = c->FindState(d);
    if (c->default_state_ < 0) root.Fail("defaultState", "no state named \"" + d + "\"");
  } else if (!c->states_.empty()) {
    c->default_state_ = 0;
  }
  c->set_name(std::move(name));
  return c;
}

int AnimatorController::FindState(std::string_view n) const {
  for (size_t i = 0; i < states_.size(); ++i)
    if (states_[i].name == n) return static_cast<int>(i);
  return -1;
}

const AnimationClipInfo* AnimatorController::FindClip(std::string_view n) const {
  for (const AnimationClipInfo& c : clips_)
    if (c.name == n) return &c;
  return nullptr;
}

// Assigning the same controller again also restarts it, since state and played time are reset
// without a comparison.
void Animator::set_runtimeAnimatorController(Handle<AnimatorController> c) {
  controller_ = std::move(c);
  state_ = controller_ ? controller_->defaultState() : -1;
  played_ = 0;
  entered_ = controller_ != nullptr;
}

void Animator::OnEnable() {
  if (!entered_ && controller_) set_runtimeAnimatorController(controller_);
}

// Accepts layer 0 only, whereas Play also takes -1 for the same layer.
bool Animator::HasState(int layer, std::string_view stateName) const {
  return layer == 0 && controller_ && controller_->FindState(stateName) >= 0;
}

// Layer and state name are both checked before any member changes, which is how a failed call
// leaves the current state running.
bool Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
  std::string who = gameObject() ? gameObject()->name() : name();
  if (layer != 0 && layer != -1) {
    Debug::LogWarning("Animator.Play: \"" + who + "\" has no layer " + std::to_string(layer));
    return false;
  }
  int s = controller_ ? controller_->FindState(stateName) : -1;
  if (s < 0) {
    Debug::LogWarning("Animator.Play: state \"" + std::string(stateName) + "\" could not be found on \"" + who + "\"");
    return false;
  }
  state_ = s;
  entered_ = true;
  // Must follow the assignment to state_, because StateLength measures the current state.
  float length = StateLength();
  // Turns a fraction into seconds: 0.5 in a 4 second clip starts at 2.0. NaN or infinity starts at
  // 0, as it would otherwise stay in played_ through later additions.
  played_ = std::isfinite(normalizedTime) ? static_cast<double>(normalizedTime) * length : 0.0;
  return true;
}

float Animator::StateLength() const {
  if (!controller_ || state_ < 0) return 0;
  int clip = controller_->states()[state_].clip;
  return clip < 0 ? 1.0f : controller_->clips()[clip].length;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  AnimatorStateInfo info;
  if (layer != 0 || !controller_ || state_ < 0) return info;
  const AnimatorStateDesc& s = controller_->states()[state_];
  info.name = s.name;
  info.speed = s.speed;
  info.length = StateLength();
  info.loop = s.clip >= 0 && controller_->clips()[s.clip].loop;
  // 3 seconds played of a 2 second clip give 1.5. Decode allows clips of length 0, which report 0
  // here and avoid a division by zero.
  info.normalizedTime = info.length > 0 ? static_cast<float>(played_ / info.length) : 0.0f;
  return info;
}

std::vector<AnimationClipInfo> Animator::GetCurrentAnimatorClipInfo(int layer) const {
  if (layer != 0 || !controller_ || state_ < 0) return {};
  int clip = controller_->states()[state_].clip;
  if (clip < 0) return {};
  return {controller_->clips()[clip]};
}

void Animator::Advance(float seconds) {
  if (!controller_ || state_ < 0) return;
  // With a state speed of 2 and an animator speed of 0.5, half a second of game time adds 0.5 * 2
  // * 0.5 = 0.5 seconds.
  played_ += static_cast<double>(seconds) * controller_->states()[state_].speed * speed;
  if (played_ < 0) played_ = 0;  // a reversed state stops at its start
}

void Animator::Update() { Advance(Time::deltaTime()); }

}  // namespace lt
