// The play clock of AudioSource in game time: end, loop, pitch, pause, time scale, one-shots,
// and what enabling and disabling do.
#include <gtest/gtest.h>

#include "engine/audio/audio_source.h"
#include "engine/core/time.h"
#include "tests/engine/scene/scene_fixture.h"

namespace lt::test {
namespace {

class AudioSourceTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    RegisterAudioTypes();
    go = Make("speaker");
    src = go->AddComponent<AudioSource>();
  }
  void TearDown() override {
    Time::SetTimeScale(1);
    AudioListener::pause = false;
    SceneTest::TearDown();
  }
  // A clip of `seconds` at 1000 Hz, so that lengths are exact in frames of 0.02 s.
  static Handle<AudioClip> Clip(double seconds) {
    return AudioClip::Create("c", static_cast<int64_t>(seconds * 1000), 1, 1000);
  }
  Handle<GameObject> go;
  AudioSource* src = nullptr;
};

TEST_F(AudioSourceTest, PlayEndsAfterTheClipLengthInGameTimeUnlessLooping) {
  struct Case {
    const char* label;
    bool loop;
    float pitch, timeScale;
    int framesPlaying;  // frames of 0.02 s after which isPlaying is still true
  };
  // 0.1 s clip: 5 frames at 1x; pitch 2 halves it; time scale 0.5 doubles it.
  for (const Case& c : {Case{"plain", false, 1, 1, 4}, Case{"pitch 2", false, 2, 1, 2},
                        Case{"half speed", false, 1, 0.5f, 9}, Case{"looping", true, 1, 1, 50}}) {
    SCOPED_TRACE(c.label);
    Time::SetTimeScale(c.timeScale);
    src->loop = c.loop;
    src->pitch = c.pitch;
    src->set_clip(Clip(0.1));
    EXPECT_FALSE(src->isPlaying());
    src->Play();
    EXPECT_TRUE(src->isPlaying());
    Step(c.framesPlaying);
    EXPECT_TRUE(src->isPlaying());
    if (!c.loop) {
      Step();
      EXPECT_FALSE(src->isPlaying());
      EXPECT_EQ(src->time(), 0.0f);
    } else {
      EXPECT_LT(src->time(), 0.1f);
    }
    src->Stop();
  }
}

TEST_F(AudioSourceTest, PausingHoldsTheClockAndTimeScaleZeroToo) {
  src->set_clip(Clip(1.0));
  src->Play();
  Step(10);  // 0.2 s
  src->Pause();
  EXPECT_FALSE(src->isPlaying());
  Step(10);
  EXPECT_NEAR(src->time(), 0.2f, 1e-5);
  src->UnPause();
  Time::SetTimeScale(0);
  Step(10);
  EXPECT_TRUE(src->isPlaying());
  EXPECT_NEAR(src->time(), 0.2f, 1e-5);
  Time::SetTimeScale(1);
  AudioListener::pause = true;
  Step(10);
  EXPECT_NEAR(src->time(), 0.2f, 1e-5);
  AudioListener::pause = false;
  src->set_time(5.0f);  // clamped to the clip
  EXPECT_FLOAT_EQ(src->time(), 1.0f);
  src->Play();  // Play starts over
  EXPECT_EQ(src->time(), 0.0f);
}

TEST_F(AudioSourceTest, OneShotsPlayBesideTheClipWithoutTouchingIt) {
  src->PlayOneShot(Clip(0.1));
  src->PlayOneShot(Clip(0.2), 0.5f);
  src->PlayOneShot(nullptr);
  EXPECT_EQ(src->clip(), nullptr);
  EXPECT_TRUE(src->isPlaying());
  EXPECT_EQ(src->oneShotCount(), 2);
  Step(5);
  EXPECT_EQ(src->oneShotCount(), 1);
  Step(5);
  EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioSourceTest, EnablingPlaysOnAwakeAndDisablingStops) {
  src->set_clip(Clip(1.0));
  src->Play();
  src->PlayOneShot(Clip(1.0));
  go->SetActive(false);
  EXPECT_FALSE(src->isPlaying());
  EXPECT_EQ(src->oneShotCount(), 0);
  src->playOnAwake = true;
  go->SetActive(true);
  EXPECT_TRUE(src->isPlaying());
  src->set_enabled(false);
  EXPECT_FALSE(src->isPlaying());
  src->playOnAwake = false;
  src->set_enabled(true);
  EXPECT_FALSE(src->isPlaying());
  // Changing the clip stops the old one; the same clip again changes nothing.
  src->Play();
  Handle<AudioClip> same(src->clip());
  src->set_clip(same);
  EXPECT_TRUE(src->isPlaying());
  src->set_clip(Clip(1.0));
  EXPECT_FALSE(src->isPlaying());
  // No clip, nothing to play.
  src->set_clip(nullptr);
  src->Play();
  EXPECT_FALSE(src->isPlaying());
}

}  // namespace
}  // namespace lt::test
