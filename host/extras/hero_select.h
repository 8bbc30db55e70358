// The character-select model's animation-event receiver: a sound event plays the named sound
// on a free audio source of the model, an end event tells the scripts which animation ended.
#pragma once

#include <string>

#include "engine/scene/component.h"

namespace lt {

class AudioSource;

// What an animation event carries to its receiver.
struct AnimationEventArgs {
  std::string stringParameter;
  int intParameter = 0;
  float floatParameter = 0;
};

class HeroSelect : public Behaviour {
  LT_OBJECT(HeroSelect)
 public:
  // Plays the sound named by the text on the last audio source without a clip (one is added
  // when every source has a clip); looping when the integer is above 0.
  AudioSource* OnAnimationSound(const AnimationEventArgs& event);
  // Calls the script function "UIActor.OnAnimation<text>End" without arguments.
  void OnAnimationEnd(const AnimationEventArgs& event);
  static void Register();
};

}  // namespace lt
