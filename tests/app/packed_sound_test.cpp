// Sounds packed by the real `lanthorn-pack` (MP3, OGG and WAV made here with libsndfile),
// fetched through the update path from the real dev server, read through the bundle catalogue
// and played as music by scripts in the real `lanthorn`.
#include <gtest/gtest.h>

#include "tests/app/packed_fixture.h"
#include "tests/support/sound_files.h"

namespace lt::updtest {
namespace {

class PackedSound : public PackedContentTest {};

TEST_F(PackedSound, PackedMp3OggAndWavPlayAsMusicForTheirLength) {
  WriteMain(R"(
local n, started, src = 0, nil, nil
function Main_Update()
  n = n + 1
  if n == 2 then
    for _, f in ipairs({'bgm.mp3', 'hit.ogg', 'step.wav', 'broken.mp3'}) do
      local clip = HotResManager.ReadSound(f)
      if clip then
        print(string.format('sound %s %s %d %d %.2f', f, clip.format, clip.channels, clip.frequency, clip.length))
      else
        print('sound ' .. f .. ' nil')
      end
    end
    -- The logic object is the one tagged Main; its audio source plays the music.
    src = GameObject.FindWithTag('Main'):GetComponent('AudioSource')
    Helper.PlayMusic('BGM.mp3', 0.8, false)  -- sound names are lower-cased
    print('music', src.clip and src.clip.name, src.isPlaying, src.loop, string.format('%.2f', src.volume), src.rolloffMode, src.spread)
    local fx = GameObject.New('fx'):AddComponent('AudioSource')
    Helper.PlayMusic(fx.gameObject, 'hit.ogg', 0.4)
    print('on object', fx.clip and fx.clip.name, fx.isPlaying, fx.loop, string.format('%.2f', fx.volume))
    Helper.PlayMusic(fx.gameObject, 'broken.mp3', 0.9)
    print('broken kept', fx.clip and fx.clip.name, string.format('%.2f', fx.volume))
    -- A packed template's audio source finds its clip in the template's bundle.
    local fountain = HotResManager.ReadModel('Models/speaker/Fountain'):Instantiate()
    local w = fountain:GetComponent('AudioSource')
    print(string.format('fountain %s %.2f %s %.2f %d %s', w.clip and w.clip.name, w.clip and w.clip.length or -1,
                        tostring(w.loop), w.volume, w.rolloffMode, tostring(w.isPlaying)))
    started = n
  elseif started and not src.isPlaying then
    print('music ended after ' .. (n - started) .. ' frames')
    Application.Quit(0)
  end
end
)");
  using lt::test::SoundBytes;
  using lt::test::SoundFormat;
  struct Sound {
    const char* name;
    std::string bytes;
  };
  const std::string mp3 = SoundBytes(SoundFormat::Mp3, 22050, 1, 11025);  // 0.5 s
  const std::vector<Sound> sounds = {
      {"bgm.mp3", mp3},
      {"hit.ogg", SoundBytes(SoundFormat::Ogg, 44100, 2, 44100)},
      {"step.wav", SoundBytes(SoundFormat::Wav, 16000, 1, 4000)},
      {"broken.mp3", mp3.substr(0, mp3.size() / 3)},
  };
  WriteAll(src() / "model" / "speaker" / "Fountain.tpl", R"({"root": {"name": "Fountain", "components": [
  {"type": "AudioSource", "fields": {"loop": true, "volume": 0.5, "rolloffMode": 1, "spread": 360},
   "assets": {"clip": "water.ogg"}}]}})");
  WriteAll(src() / "model" / "speaker" / "water.ogg", SoundBytes(SoundFormat::Ogg, 22050, 1, 33075));
  std::string extra =
      ",\n  {\"name\": \"model_speaker\", \"files\": [{\"path\": \"model/speaker/*\", \"root\": \"model/speaker\"}]}";
  for (const Sound& s : sounds) {
    WriteAll(src() / "snd" / s.name, s.bytes);
    extra += ",\n  {\"name\": \"sound_" + std::string(s.name) + "\", \"files\": [{\"path\": \"snd/" + s.name +
             "\", \"name\": \"" + s.name + "\"}]}";
  }
  AddBundles(extra);
  RunResult run;
  // Fixed frames of 0.0333 s, paced at 30 a second so that the update's requests (real time)
  // finish long before the run's bound of 60 s (counted in frame time).
  ASSERT_TRUE(PackAndRun(run, " --fixed-delta 0.0333 --seconds 60", 30));
  EXPECT_EQ(run.code, 0) << run.out;
  for (const char* line :
       {"sound bgm.mp3 mp3 1 22050 0.50", "sound hit.ogg ogg 2 44100 1.00", "sound step.wav wav 1 16000 0.25",
        "sound broken.mp3 nil", "music\tbgm.mp3\ttrue\tfalse\t0.80\t1\t360", "on object\thit.ogg\ttrue\ttrue\t0.40",
        "broken kept\thit.ogg\t0.40",
        // playOnAwake (the default) starts the template's looping clip
        "fountain water.ogg 1.50 true 0.50 1 true",
        // 0.5 s at 0.0333 s a frame: the logic object's source updates after the
        // boot object in each frame, the frame it started in first, so the
        // 16th update ends it (0.4995 s after 15) and the script sees it then.
        "music ended after 16 frames"})
    EXPECT_TRUE(run.Has(line)) << line << "\n" << run.out;
  // The damaged file is an error line naming the bundle and the asset.
  EXPECT_TRUE(run.Has("sound_broken.mp3: asset broken.mp3: broken.mp3: not a sound file that can be read")) << run.out;
}

}  // namespace
}  // namespace lt::updtest
