// Sound, touches, the generator and the frame-rate counter driven by a script folder through
// the real `lanthorn` at a fixed delta: what an outside script set sees by these names.
#include <gtest/gtest.h>

#include <regex>

#include "tests/app/run_fixture.h"

namespace lt::testing {
namespace {

// Runs the real program on a small script folder and judges it by its exit code and printed text.
// Each test writes a Main.lua that counts its own frames in Main_Update, prints what it sees and
// quits. Lua's print puts a tab between its arguments, hence the \t in the expected texts.
class AudioInputRun : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    // An empty module table, so that each test has only Main.lua to write.
    Script("SceneManager.lua", "return {}\n");
  }
  // The run with what the scripts print (stderr) after the host's own stdout lines.
  RunResult Run(const std::vector<std::string>& more = {}) {
    // 400 frames of 0.0333 s are about 13.3 s of game time, a limit for a script that never
    // reaches its Application.Quit; the scripts here are written to quit far sooner. The extra
    // arguments go last.
    RunResult r = Lanthorn(Common() + std::vector<std::string>{"--fixed-delta", "0.0333", "--frames", "400"} + more);
    r.out += r.err;
    return r;
  }
  // Returns the first whole line that starts with the prefix, or an empty string when there is
  // none. Callers that compare two results must therefore rule out the empty case first.
  static std::string Line(const RunResult& r, const std::string& prefix) {
    std::smatch m;
    // The prefix is put into the pattern unescaped, so characters special to regular expressions
    // would act as such. The leading group ties the match to a line start, and group 2 leaves the
    // newline out.
    const std::regex re("(^|\n)(" + prefix + "[^\n]*)");
    return std::regex_search(r.out, m, re) ? m[2].str() : std::string();
  }
};

// Three sources run side by side: a 0.5 s clip, a looping 0.1 s clip and a 0.1 s one-shot. The
// script waits for the first to end, counting frames from the Play call in frame 1, and then looks
// at the other two.
TEST_F(AudioInputRun, SourcesPlayClipsForTheirLengthInGameTime) {
  Script("Main.lua", R"(
local n, started = 0, nil
local src, loopSrc, shot
function Main_Update()
  n = n + 1
  if n == 1 then
    local go = GameObject.New("speaker")
    src = go:AddComponent("AudioSource")
    src.playOnAwake = false
    src.clip = AudioClip.Create("half", 22050, 1, 44100)  -- 0.5 s
    print(string.format("clip %.3f %d %d %s", src.clip.length, src.clip.channels, src.clip.frequency, src.clip.format))
    src.volume = 0.25
    src.rolloffMode = AudioRolloffMode.Linear
    src.spread = 360
    print("settings", src.volume, src.rolloffMode, src.spread, src.loop, src.isPlaying)
    src:Play()
    started = n
    loopSrc = go:AddComponent("AudioSource")
    loopSrc.clip = AudioClip.Create("tick", 4410, 1, 44100)
    loopSrc.loop = true
    loopSrc:Play()
    shot = GameObject.New("shot"):AddComponent("AudioSource")
    shot:PlayOneShot(AudioClip.Create("blip", 4410, 1, 44100), 0.5)
    print("one shot playing", shot.isPlaying, shot.clip == nil)
    local ok = pcall(AudioClip.Create, "bad", 10, 0, 44100)
    print("bad clip refused", not ok)
  elseif started and not src.isPlaying then
    print("stopped after " .. (n - started) .. " frames, time " .. src.time)
    print("shot done", not shot.isPlaying, "loop still playing", loopSrc.isPlaying)
    loopSrc:Pause()
    print("paused", loopSrc.isPlaying)
    AudioListener.pause = true
    print("listener", AudioListener.volume, AudioListener.pause)
    started = nil
    Application.Quit()
  end
end
)");
  RunResult r = Run();
  // Asserted first, because after a failed run the missing lines below would only hide the real
  // error.
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // 22050 samples at 44100 a second give the 0.500.
  EXPECT_NE(r.out.find("clip 0.500 1 44100 none"), std::string::npos) << r.out;
  // Printed before Play, so the last false shows that assigning a clip does not start it. The 1 is
  // AudioRolloffMode.Linear as a number.
  EXPECT_NE(r.out.find("settings\t0.25\t1\t360\tfalse\tfalse"), std::string::npos) << r.out;
  // The second true says that PlayOneShot leaves the source's own clip unset.
  EXPECT_NE(r.out.find("one shot playing\ttrue\ttrue"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("bad clip refused\ttrue"), std::string::npos) << r.out;
  // 0.5 s at 0.0333 s a frame: still playing after 15 updates (0.4995 s), over at the 16th;
  // the source's first update comes in the frame after the one it was added in, and the
  // script sees the end a frame after that update.
  EXPECT_NE(r.out.find("stopped after 17 frames, time 0"), std::string::npos) << r.out;
  // Both 0.1 s clips have passed their length by now, about 17 frames in; only the looping one is
  // still playing.
  EXPECT_NE(r.out.find("shot done\ttrue\tloop still playing\ttrue"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("paused\tfalse"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("listener\t1\ttrue"), std::string::npos) << r.out;
}

// Each PlayMusic call uses a volume different from the one in force, so the printed volume tells
// whether the call took effect. The type of the second argument decides what a leading nil means:
// before a text it is a missing object, before a number a missing name.
TEST_F(AudioInputRun, HelperMusicStepSoundsAndFrameRate) {
  Script("Main.lua", R"(
local n = 0
local function r(x) return string.format("%.2f", x) end
function Main_Update()
  n = n + 1
  if n == 1 then
    -- The logic object is tagged Main and carries the music's audio source.
    local main = Helper.mainLogicObj
    print("logic object is Main", main.tag, GameObject.FindWithTag("Main") == main)
    local src = main:GetComponent("AudioSource")
    -- Not in the catalogue: the clip is none, the settings are made all the same.
    Helper.PlayMusic("bgm.mp3", 0.6)
    print("main music", src.clip == nil, r(src.volume), src.rolloffMode, src.spread, src.loop, src.isPlaying)
    Helper.PlayMusic("bgm.mp3", 0.7, false)
    print("no loop", src.loop, r(src.volume))
    -- On an object: only with a readable sound.
    Helper.PlayMusic(main, "bgm.mp3", 0.1, true)
    print("on object unread", r(src.volume), src.loop)
    Helper.PlayMusic(GameObject.New("silent"), "bgm.mp3", 0.1)
    Helper.PlayMusic(nil, "bgm.mp3", 0.1)  -- a missing object: nothing
    print("nil object", r(src.volume))
    Helper.PlayMusic(nil, 0.3)  -- a missing name: no clip, the settings all the same
    print("nil name", r(src.volume), src.clip == nil)
    src.clip = AudioClip.Create("made", 44100, 2, 44100)
    src:Play()
    print("made clip playing", src.isPlaying)
    Helper.StopMusic()
    print("stopped", src.isPlaying)
    Helper.SetHeroFootStepSound("walk.mp3")
    Helper.SetHeroRideStepSound("ride.mp3")
    Helper.SetHeroFootStepSound(nil)
    print("steps", Helper.strHeroWalkStepSound, Helper.strHeroRideStepSound)
  elseif n == 40 then
    print(string.format("fps %.1f", Helper.GetCurFPS()))
    local counter = Helper.mainLogicObj:GetComponent("FPSCounter")
    print(string.format("counter %.1f %.2f", counter.fps, counter.updateInterval))
    Application.Quit()
  end
end
)");
  RunResult r = Run();
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("logic object is Main\tMain\ttrue"), std::string::npos) << r.out;
  // Looping is on although the call did not ask for it, so that is the default. Nothing plays
  // because there is no clip.
  EXPECT_NE(r.out.find("main music\ttrue\t0.60\t1\t360\ttrue\tfalse"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no loop\tfalse\t0.70"), std::string::npos) << r.out;
  // The call asked for 0.1 and looping; the old 0.70 and false show that an unreadable sound
  // changes nothing on a given object.
  EXPECT_NE(r.out.find("on object unread\t0.70\tfalse"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("nil object\t0.70"), std::string::npos) << r.out;
  // Logged for the call with the missing name. Run joins both output streams, so the check does
  // not depend on which one carries it.
  EXPECT_NE(r.out.find("HotResManager ReadSound fileName == null"), std::string::npos) << r.out;
  // Unlike the missing object before it, the missing name still changes the volume, from 0.70 to
  // 0.30.
  EXPECT_NE(r.out.find("nil name\t0.30\ttrue"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("made clip playing\ttrue"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stopped\tfalse"), std::string::npos) << r.out;
  // The later SetHeroFootStepSound(nil) has not cleared the name, so walk.mp3 is still there.
  EXPECT_NE(r.out.find("steps\twalk.mp3\tride.mp3"), std::string::npos) << r.out;
  // The logic object's frame-rate counter at a fixed 0.0333 s a frame.
  EXPECT_NE(r.out.find("fps 30.0"), std::string::npos) << r.out;
  // 1 / 0.0333 is 30.03, printed as 30.0. The script reads it at frame 40, about 1.33 s in, when
  // the 0.5 s interval has passed more than once.
  EXPECT_NE(r.out.find("counter 30.0 0.50"), std::string::npos) << r.out;
}

// Each frame prints its touches before feeding new ones, so a touch fed in frame n belongs in the
// line of frame n + 1. An entry reads finger/phase@x,y+dx, with phases 0 began, 1 moved, 2
// stationary, 3 ended and 4 canceled.
TEST_F(AudioInputRun, TouchesFromScriptsShowFromTheNextFrame) {
  Script("Main.lua", R"(
local n = 0
local feeds = {
  [1] = function() Input.SimulateTouch(3, 10, 20, TouchPhase.Began) end,
  [2] = function() Input.SimulateTouch(3, 15, 20, TouchPhase.Moved); Input.SimulateTouch(4, 1, 1, TouchPhase.Began) end,
  [4] = function() Input.SimulateTouch(3, 15, 20, TouchPhase.Ended); Input.SimulateTouch(4, 1, 1, TouchPhase.Canceled) end,
}
function Main_Update()
  n = n + 1
  local s = "touches " .. n .. ":"
  for i = 0, Input.touchCount - 1 do
    local t = Input.GetTouch(i)
    s = s .. string.format(" %d/%d@%g,%g+%g", t.fingerId, t.phase, t.position.x, t.position.y, t.deltaPosition.x)
  end
  print(s)
  if feeds[n] then feeds[n]() end
  if n == 1 then
    print("bad phase refused", not pcall(Input.SimulateTouch, 1, 0, 0, 9))
    print("bad index refused", not pcall(Input.GetTouch, 0))
  end
  if n == 6 then Application.Quit() end
end
)");
  RunResult r = Run();
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // The whole line is compared, since a search for the prefix would also succeed with touches
  // listed after it.
  EXPECT_EQ(Line(r, "touches 1:"), "touches 1:");
  EXPECT_EQ(Line(r, "touches 2:"), "touches 2: 3/0@10,20+0");
  // Finger 3 went from x 10 to 15, hence +5; finger 4 has just begun and has no movement yet.
  EXPECT_EQ(Line(r, "touches 3:"), "touches 3: 3/1@15,20+5 4/0@1,1+0");
  // Frame 3 fed nothing, so both fingers stay down as stationary and the movement returns to 0.
  EXPECT_EQ(Line(r, "touches 4:"), "touches 4: 3/2@15,20+0 4/2@1,1+0");
  EXPECT_EQ(Line(r, "touches 5:"), "touches 5: 3/3@15,20+0 4/4@1,1+0");
  // Ended and canceled touches show for one frame, then leave the list.
  EXPECT_EQ(Line(r, "touches 6:"), "touches 6:");
  EXPECT_NE(r.out.find("bad phase refused\ttrue"), std::string::npos) << r.out;
  // Asked in frame 1 after the first touch was fed; index 0 is still refused because that touch
  // does not count until the next frame.
  EXPECT_NE(r.out.find("bad index refused\ttrue"), std::string::npos) << r.out;
}

// The script draws every kind of value into one line, so comparing that line between runs compares
// the whole sequence. Whole-number ranges leave out the upper end: Range(2, 5) gives 2, 3 or 4,
// and 200 draws make a missing value practically impossible.
TEST_F(AudioInputRun, TheSameSeedDrawsTheSameNumbers) {
  Script("Main.lua", R"(
local n = 0
function Main_Update()
  n = n + 1
  if n < 3 then return end
  local t = {}
  for i = 1, 4 do t[#t + 1] = string.format("%.6f", Random.value) end
  t[#t + 1] = Random.Range(0, 1000)
  t[#t + 1] = string.format("%.4f", Random.Range(-1.5, 1.5))
  local p = Random.insideUnitCircle
  t[#t + 1] = string.format("%.4f,%.4f", p.x, p.y)
  print("draws " .. table.concat(t, " "))
  local ints = {}
  for i = 1, 200 do
    local v = Random.Range(2, 5)
    if v < 2 or v > 4 or v ~= math.floor(v) then print("int range broken", v) end
    ints[v] = true
  end
  print("ints seen", ints[2], ints[3], ints[4])
  Random.InitState(5)
  local a = Random.value
  Random.InitState(5)
  print("reseeded same", a == Random.value)
  Application.Quit()
end
)");
  RunResult first = Run({"--set", "random_seed=12345"});
  RunResult second = Run({"--set", "random_seed=12345"});
  RunResult other = Run({"--set", "random_seed=54321"});
  ASSERT_EQ(first.code, 0) << first.out << first.err;
  const std::string draws = Line(first, "draws ");
  // Line gives an empty string when nothing matches, and two missing lines would compare equal
  // below.
  ASSERT_FALSE(draws.empty()) << first.out;
  EXPECT_EQ(Line(second, "draws "), draws);
  EXPECT_NE(Line(other, "draws "), draws);
  EXPECT_NE(first.out.find("ints seen\ttrue\ttrue\ttrue"), std::string::npos) << first.out;
  // The script prints this text only for a value outside 2 to 4 or a fraction, so here its absence
  // is the pass.
  EXPECT_EQ(first.out.find("int range broken"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("reseeded same\ttrue"), std::string::npos) << first.out;
  // A seed that is not a number ends the run with exit code 2 and a message naming the setting,
  // instead of falling back to some default.
  RunResult bad = Run({"--set", "random_seed=seven"});
  EXPECT_EQ(bad.code, 2) << bad.out << bad.err;
  EXPECT_NE((bad.out + bad.err).find("random_seed"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace lt::testing
