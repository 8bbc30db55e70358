// The cameras as scripts drive them, through the real `lanthorn` on a script folder stepped
// with a fixed delta: the follow camera's sphere, gliding, threshold, guide mode and camera
// action; the shake and its exact restore; the shadow and mini-map cameras; the pinch camera;
// the fading of "CamCover" scenery; and Helper's camera operations. Each script prints "ok
// <check>" or "FAIL <check>: <detail>" and ends the run with the number of failures.
#include <string>
#include <vector>

#include "tests/app/checks_fixture.h"

namespace lt::testing {
namespace {

// The folder's own Checks helpers.
constexpr const char* kCameraChecks = R"lua(-- A main camera (tagged "MainCamera") with a Camera component.
function M.mainCamera(name)
  local go = GameObject.New(name or "Main Camera")
  go.tag = "MainCamera"
  return go, go:AddComponent("Camera")
end
)lua";

// Runs Lua scripts against the cameras and compares what they print with the checks expected of
// them. A test hands its script to RunChecks and passes the returned text to ExpectChecks with a
// selection of check names. The scripts reach the shared helpers as T, build their own scene, and
// use T.wait to let frames pass, so a value set before a wait is read back after the components
// have updated. The tests share no scene: what one script creates is not used by another.
class CameraScriptsTest : public ChecksRunFixture {
 protected:
  void SetUp() override {
    // The call names RunFixture directly, so a SetUp that ChecksRunFixture might have is passed
    // over and the helpers are written by the next line instead. It comes first because the
    // helpers need the folder it prepares.
    RunFixture::SetUp();
    // The extra Lua text adds mainCamera to the table M, which the scripts see as T. It has to be
    // written before a script runs, since all of them call T.mainCamera. Tagging the object
    // "MainCamera" is what makes it Camera.main.
    WriteChecks("1e-4", kCameraChecks);
    // Frame budget for a whole script. The longest waiting is in the follow camera's glides, about
    // 1 + 1 + 1 + 2 seconds. The waiting loops in the scripts also have their own cut-offs, such
    // as 3 seconds or 200 frames, so a value that does not arrive gives a failed check instead of
    // using up the budget.
    frames_ = "3000";
  }
};

// The sphere, the re-snap, CalcTargetBeta, gliding the short way round, the threshold, a
// paused game, guide mode and the camera action.
constexpr const char* kFollowCamera = R"lua(
local function destination(cc, t)
  local d = cc.isInAction and cc.actionCurDistance or cc.distance_
  local a, b, p = cc.alpha_, cc.beta_, t.transform.position
  return Vector3.New(p.x + d * math.sin(a) * math.cos(b), p.y + d * math.cos(a), p.z + d * math.sin(a) * math.sin(b))
end
T.run(function()
  local camObj, cam = T.mainCamera()
  local target = GameObject.New("Target")
  target.transform.position = Vector3.New(1, 2, 3)
  local cc = camObj:AddComponent("CameraController")
  T.check("initial values", cc.offsetY_ == 0 and cc.alpha_temp_ == 0 and cc.alpha_target_ == 0 and cc.alphaSpeed_ == 0
    and cc.beta_temp_ == 0 and cc.beta_target_ == 0 and cc.betaSpeed_ == 0 and cc.speed_ == 0 and cc.target_ == nil
    and cc.tCameraSpeed_ == Vector3.zero and cc.distance_temp_ == 16 and cc.distance_target_ == 0
    and cc.distanceSpeed_ == 0 and cc.isGuide == false and cc.IsGuide == false and cc.isInAction == false
    and cc.actionCurFov == 0 and cc.actionCurDistance == 0 and cc.colliderType == 0, "a field differs")
  cam.fieldOfView = 50
  camObj.transform.position = Vector3.New(9, 9, 9)
  T.wait(3)
  T.near("FieldOfView read from the main camera at start", cc.FieldOfView, 50)
  T.nearV("without a target nothing moves", camObj.transform.position, Vector3.New(9, 9, 9))

  cc.target_ = target.transform
  T.check("the target is kept", cc.target_ == target.transform, tostring(cc.target_))
  cc.alpha_ = 0; cc.beta_ = 0.7; cc.distance_ = 5
  T.check("alpha_ beta_ distance_ are the current values", cc.alpha_temp_ == 0 and math.abs(cc.beta_temp_ - 0.7) < 1e-6
    and cc.distance_temp_ == 5, "")
  cc.enabled = false; cc.enabled = true  -- enabling re-snaps
  T.nearV("alpha 0: straight above the target at height d", camObj.transform.position, Vector3.New(1, 7, 3))
  T.check("the re-snap makes the targets the current values", cc.alpha_target_ == 0
    and math.abs(cc.beta_target_ - 0.7) < 1e-6 and cc.distance_target_ == 5, "")
  cc.alpha_ = math.pi / 2; cc.beta_ = 0
  T.wait(1)
  T.nearV("alpha pi/2, beta 0: d along +x at the target's height", camObj.transform.position, Vector3.New(6, 2, 3), 1e-3)
  cc.offsetY_ = 1.5
  cc:AdjustDirection()
  T.nearV("offsetY_ raises the look-at point", camObj.transform.forward,
    (Vector3.New(1, 3.5, 3) - Vector3.New(6, 2, 3)).normalized, 1e-4)
  T.wait(1)
  T.nearV("offsetY_ does not move the destination", camObj.transform.position, Vector3.New(6, 2, 3), 1e-3)
  cc.offsetY_ = 0

  local h = GameObject.New("Heading")
  T.near("CalcTargetBeta: heading 0 gives 270 degrees", cc:CalcTargetBeta(h.transform), 270 * 0.017453292, 1e-5)
  h.transform.eulerAngles = Vector3.New(0, 270, 0)
  T.near("CalcTargetBeta: heading 270 gives 0", cc:CalcTargetBeta(h.transform), 0, 1e-5)
  h.transform.eulerAngles = Vector3.New(0, 90, 0)
  T.near("CalcTargetBeta: heading 90 gives 180 degrees", cc:CalcTargetBeta(h.transform), math.pi, 1e-5)
  T.check("CalcTargetBeta without a transform gives 0", cc:CalcTargetBeta(nil) == 0, cc:CalcTargetBeta(nil))

  -- Gliding the azimuth at 90 degrees a second: 90 degrees ahead, then 270 ahead (the other way).
  for _, case in ipairs({ {name = "90 ahead", to = 90, mid = 45}, {name = "270 ahead", to = 270, mid = -45} }) do
    cc.beta_ = 0; cc.enabled = false; cc.enabled = true
    cc.betaSpeed_ = 90
    cc.beta_target_ = math.rad(case.to)
    local elapsed, seenMid = 0, false
    while math.abs(Mathf.DeltaAngle(math.deg(cc.beta_), case.to)) > 1e-3 and elapsed < 3 do
      T.wait(1)
      elapsed = elapsed + Time.deltaTime
      if not seenMid and elapsed >= 0.5 then
        seenMid = true
        T.near("glide " .. case.name .. ": half way after half a second", math.deg(cc.beta_), case.mid + 90 * (elapsed - 0.5) * (case.mid > 0 and 1 or -1), 0.01)
        T.nearV("glide " .. case.name .. ": placed exactly on the sphere while gliding", camObj.transform.position, destination(cc, target), 1e-3)
      end
    end
    T.check("glide " .. case.name .. ": arrives after 1 second", elapsed >= 1 - 1e-4 and elapsed < 1 + Time.deltaTime, elapsed)
  end
  cc.alphaSpeed_ = 45
  cc.alpha_target_ = cc.alpha_ - math.rad(45)
  local elapsed = 0
  while math.abs(cc.alpha_ - cc.alpha_target_) > 1e-5 and elapsed < 3 do T.wait(1); elapsed = elapsed + Time.deltaTime end
  T.check("the polar angle glides the same way", elapsed >= 1 - 1e-4 and elapsed < 1 + Time.deltaTime, elapsed)
  cc.distanceSpeed_ = 2
  cc.distance_target_ = cc.distance_ + 4
  elapsed = 0
  while math.abs(cc.distance_ - cc.distance_target_) > 1e-4 and elapsed < 5 do T.wait(1); elapsed = elapsed + Time.deltaTime end
  T.check("the distance glides at its speed", elapsed >= 2 - 1e-4 and elapsed < 2 + Time.deltaTime, elapsed)

  -- Within 0.0001 degrees: no re-placing, no re-aiming (slow smoothing shows any snap).
  cc.speed_ = 1000
  local away = Vector3.New(50, 50, 50)
  camObj.transform.position = away
  camObj.transform.eulerAngles = Vector3.New(10, 20, 30)
  local forward = camObj.transform.forward
  cc.beta_target_ = cc.beta_ + math.rad(0.00005)
  T.wait(1)
  T.check("a target within 0.0001 degrees does not re-place", (camObj.transform.position - away).magnitude < 0.5,
    tostring(camObj.transform.position))
  T.check("a target within 0.0001 degrees does not re-aim", Vector3.Angle(forward, camObj.transform.forward) < 1e-3, "")
  cc.beta_target_ = cc.beta_ + math.rad(0.01)
  T.wait(1)
  T.nearV("a target 0.01 degrees away re-places exactly", camObj.transform.position, destination(cc, target), 1e-3)
  cc.speed_ = 0

  -- A paused game: the frame takes no time, nothing becomes NaN.
  Time.timeScale = 0
  cc.beta_target_ = cc.beta_ + math.rad(10)
  T.wait(3)
  local p, v = camObj.transform.position, cc.tCameraSpeed_
  T.check("paused: no NaN in the camera", T.finite(p.x) and T.finite(p.y) and T.finite(p.z) and T.finite(v.x)
    and T.finite(v.y) and T.finite(v.z) and T.finite(cc.beta_), tostring(p) .. " " .. tostring(v))
  Time.timeScale = 1

  -- Guide mode leaves the camera alone but still applies the action's field of view.
  cc.betaSpeed_ = 0; cc.alphaSpeed_ = 0; cc.distanceSpeed_ = 0
  cc.IsGuide = true
  T.check("IsGuide stores isGuide", cc.isGuide == true, "")
  local parked = Vector3.New(-20, 5, 0)
  camObj.transform.position = parked
  cc:DoCameraAction()
  T.check("the action starts from the normal field of view and the distance in use", cc.isInAction
    and cc.actionCurFov == cc.FieldOfView and cc.actionCurDistance == cc.distance_, cc.actionCurFov)
  cc.actionCurFov = 30
  cc.alpha_ = 1.0
  T.wait(2)
  T.nearV("guide mode: the position is not touched", camObj.transform.position, parked)
  T.near("guide mode: the action's field of view is applied", cam.fieldOfView, 30)
  cc.IsGuide = false
  T.nearV("leaving guide mode snaps back", camObj.transform.position, destination(cc, target), 1e-3)
  cc.actionCurDistance = 3
  T.wait(1)
  T.near("the action's distance is used while it runs", (camObj.transform.position - target.transform.position).magnitude, 3, 1e-3)
  cc:StopCameraAction()
  T.check("stopping the action", not cc.isInAction and cam.fieldOfView == cc.FieldOfView, cam.fieldOfView)
  T.wait(1)
  T.near("the normal distance comes back", (camObj.transform.position - target.transform.position).magnitude, cc.distance_, 1e-3)
  cc.FieldOfView = 45
  T.check("FieldOfView applies to the main camera at once", cam.fieldOfView == 45 and cc.m_curFOV == 45, cam.fieldOfView)

  -- A moving target is followed without re-aiming.
  local before = camObj.transform.forward
  target.transform.position = target.transform.position + Vector3.New(0, 0, 4)
  T.wait(1)
  T.nearV("a moving target: followed", camObj.transform.position, destination(cc, target), 1e-3)
  T.nearV("a moving target: not re-aimed", camObj.transform.forward, before, 1e-5)
end)
)lua";

// The camera sits on a sphere round the target: x and z use sin(alpha), y uses cos(alpha). With
// the target at (1, 2, 3) and distance 5, alpha 0 gives (1, 7, 3), and alpha pi/2 with beta 0
// gives (6, 2, 3). offsetY_ changes the aim but not this position. CalcTargetBeta amounts to 270
// degrees minus the heading: 0 gives 270, 90 gives 180, 270 gives 0. Switching enabled off and on
// copies the current values into the targets, so a script must do that before it sets
// beta_target_, or the new target would be overwritten.
TEST_F(CameraScriptsTest, FollowCameraFromScripts) {
  // A glide covers speed times elapsed time, the short way round. From 0 to 270 degrees it runs
  // backwards through -45, so both cases cover 90 degrees at 90 a second and must arrive in the
  // first frame at or past 1 second. The half-way check allows for the frame overshooting 0.5: at
  // 0.51 seconds it expects 45.9 or -45.9. For the threshold, speed_ 1000 makes smoothing so slow
  // that a camera parked at (50, 50, 50) barely moves in a frame, while a target 0.01 degrees away
  // puts it straight on the sphere.
  const std::string out = RunChecks(kFollowCamera);
  // These names cover the sphere, the heading, both glide directions, the threshold, the pause and
  // guide mode. In guide mode the script changes alpha_ while the camera stays parked. Clearing
  // IsGuide then has to place the camera at once, as the check follows with no wait between.
  // During a camera action actionCurDistance replaces distance_, so 3 moves the camera to 3 units
  // from the target. Stopping the action restores the field of view immediately, but the normal
  // distance shows after the next frame.
  ExpectChecks(out, {"initial values", "alpha 0: straight above the target at height d",
                     "CalcTargetBeta: heading 0 gives 270 degrees", "CalcTargetBeta: heading 270 gives 0",
                     "glide 90 ahead: arrives after 1 second", "glide 270 ahead: arrives after 1 second",
                     "a target within 0.0001 degrees does not re-place", "paused: no NaN in the camera",
                     "guide mode: the action's field of view is applied", "leaving guide mode snaps back"});
}

// The shake: idle at first, jitters the angles within its amplitude, ends after time_ and
// restores them exactly; pauseShake false; a restart lasts the newer time; no follow camera.
constexpr const char* kShake = R"lua(
T.run(function()
  local camObj, cam = T.mainCamera()
  local hero = GameObject.New("Hero")
  local cc = camObj:AddComponent("CameraController")
  cc.target_ = hero.transform
  cc.alpha_ = 0.9; cc.beta_ = 2.1; cc.distance_ = 10
  local shake = hero:AddComponent("ShakeCameraSphereComp")
  T.check("a new shake component is idle", shake.enabled == false, "enabled")
  T.check("shake initial values", shake.current_ == 0 and math.abs(shake.range_ - 0.1) < 1e-6 and shake.speed_ == 0
    and math.abs(shake.time_ - 0.3) < 1e-6 and shake.alpha_ == 0 and shake.beta_ == 0 and shake.positive_ == 1
    and shake.pauseShake == true and shake.rand_.x == 0 and shake.rand_.y == 0, "a field differs")
  T.wait(2)
  local a0, b0 = cc.alpha_, cc.beta_
  -- Frames until the shake has ended, checking the jitter on the way; `changed` tells whether
  -- the angles ever left their start.
  local function untilEnded(range, noCamera)
    local frames, changed, bounded = 0, false, true
    while shake.enabled and frames < 200 do
      T.wait(1)
      frames = frames + 1
      if shake.enabled and not noCamera then
        if cc.alpha_ ~= a0 or cc.beta_ ~= b0 then changed = true end
        local off = math.sqrt((cc.alpha_ - a0) ^ 2 + (cc.beta_ - b0) ^ 2)
        if off > range + 1e-6 then bounded = false end
      end
    end
    return frames, changed, bounded
  end
  -- The shake was started in the frame before the first of `frames`; its wait ends in the task
  -- pass of the first frame at or past `seconds`, seen by the script one frame later.
  local function lasted(frames, seconds)
    local dt = Time.deltaTime
    return (frames - 1) * dt >= seconds - 1e-6 and (frames - 2) * dt < seconds
  end

  shake.range_ = 0.5; shake.time_ = 0.3
  shake.enabled = true
  T.check("enabling captures the angles and the amplitude", shake.alpha_ == a0 and shake.beta_ == b0
    and shake.current_ == 0.5 and shake.speed_ == 0, shake.alpha_)
  local frames, changed, bounded = untilEnded(0.5)
  T.check("the shake jitters the angles", changed, "never moved")
  T.check("the jitter stays within the amplitude", bounded, "")
  T.check("the shake ends after its time", lasted(frames, 0.3), frames)
  T.check("range 0.5, time 0.3: both angles exactly where they were", cc.alpha_ == a0 and cc.beta_ == b0,
    string.format("%.9g %.9g vs %.9g %.9g", cc.alpha_, cc.beta_, a0, b0))
  T.check("the amplitude is back at its range", shake.current_ == shake.range_ and shake.speed_ == 0, shake.current_)

  shake.pauseShake = false
  shake.enabled = true
  T.wait(3)
  T.check("pauseShake false: the camera does not move", cc.alpha_ == a0 and cc.beta_ == b0, cc.alpha_)
  cc.alpha_ = 1.3  -- something else moves the angle during the shake
  frames = untilEnded(0.5)
  T.check("pauseShake false: the angles are still restored at the end", cc.alpha_ == a0 and cc.beta_ == b0, cc.alpha_)
  shake.pauseShake = true

  -- Restarted after 5 frames with a longer time: the first wait does not end it.
  shake.time_ = 0.3
  shake.enabled = true
  T.wait(5)
  shake.time_ = 0.5
  shake.enabled = false
  shake.enabled = true
  frames = untilEnded(0.5)
  T.check("a restarted shake lasts the newer time", lasted(frames, 0.5), frames)
  T.check("and restores the angles", cc.alpha_ == a0 and cc.beta_ == b0, cc.alpha_)

  -- Without a follow camera on the main camera a shake changes nothing.
  Object.DestroyImmediate(cc)
  local p, r = camObj.transform.position, camObj.transform.forward
  shake.enabled = true
  frames = untilEnded(1, true)
  T.check("without a follow camera the shake still ends", lasted(frames, 0.5), frames)
  T.check("without a follow camera nothing moves", camObj.transform.position == p and camObj.transform.forward == r, "")
end)
)lua";

// Enabling the component captures the follow camera's angles and sets the amplitude to range_; the
// end of the shake writes the captured angles back. The script reads the angles into a0 and b0
// after two frames instead of using 0.9 and 2.1, because it compares with == and a stored number
// need not equal the literal bit for bit. The amplitude limits both angles together: the root of
// the two squared offsets must stay within 0.5. An angle changed by other code during a shake is
// lost, so alpha_ set to 1.3 is back at a0 afterwards.
TEST_F(CameraScriptsTest, ShakeRestoresTheAnglesExactly) {
  // The duration is counted in frames, with one extra because the script sees the end a frame
  // late. With a delta of 0.04, a shake of 0.3 seconds needs 8 steps to reach 0.32, so 9 frames
  // pass and 8 or 10 fail. After a restart the count begins anew, so the old 0.3 second wait
  // ending the new shake would show as too few frames for 0.5. The last case passes noCamera,
  // since the follow camera has been destroyed and its angles must not be read.
  const std::string out = RunChecks(kShake);
  // The restart also has to give back a0 and b0, which shows that the second capture did not take
  // jittered angles as its base. With pauseShake false the camera holds still, yet the component
  // keeps running to its end and still restores, so the two checks for that setting belong
  // together.
  ExpectChecks(
      out, {"a new shake component is idle", "the shake jitters the angles",
            "range 0.5, time 0.3: both angles exactly where they were", "pauseShake false: the camera does not move",
            "pauseShake false: the angles are still restored at the end", "a restarted shake lasts the newer time",
            "without a follow camera nothing moves"});
}

// The shadow camera's sphere placement, aim and field of view, the projector copying its
// object's pose; the mini-map camera above the hero turning with the main camera's yaw only.
constexpr const char* kAuxiliary = R"lua(
T.run(function()
  local camObj, cam = T.mainCamera()
  cam.fieldOfView = 42
  camObj.transform.eulerAngles = Vector3.New(40, 130, 20)
  local hero = GameObject.New("Hero")
  hero.transform.position = Vector3.New(3, 1, 4)
  local shadowObj = GameObject.New("ShadowCam")
  local sc = shadowObj:AddComponent("Camera")
  local projObj = GameObject.New("Projector")
  local proj = projObj:AddComponent("Projector")
  local shadow = shadowObj:AddComponent("ShadowCamera")
  T.check("shadow camera initial values", math.abs(shadow.distance_ - 6.26) < 1e-6 and math.abs(shadow.alpha_ - 0.94) < 1e-6
    and math.abs(shadow.beta_ - 3.63) < 1e-6 and shadow.sc_ == nil and shadow.projector_ == nil and shadow.hero_ == nil, "")
  shadow.sc_ = sc; shadow.projector_ = proj; shadow.hero_ = hero
  T.wait(2)
  local function checkShadow(label)
    local h = hero.transform.position
    local off = shadowObj.transform.position - h
    T.near(label .. ": 6.26 units from the hero", off.magnitude, 6.26, 1e-4)
    T.near(label .. ": about 36 degrees above the horizontal", math.deg(math.asin(off.y / off.magnitude)), 90 - math.deg(0.94), 1e-2)
    T.nearV(label .. ": on the sphere", off, Vector3.New(math.sin(0.94) * math.cos(3.63), math.cos(0.94), math.sin(0.94) * math.sin(3.63)) * 6.26, 1e-4)
    T.nearV(label .. ": looks at the hero", shadowObj.transform.forward, (h - shadowObj.transform.position).normalized, 1e-5)
    T.near(label .. ": the main camera's field of view", sc.fieldOfView, cam.fieldOfView)
    T.nearV(label .. ": the projector at the object", projObj.transform.position, shadowObj.transform.position)
    T.nearV(label .. ": with its rotation", projObj.transform.forward, shadowObj.transform.forward, 1e-5)
    T.nearV(label .. ": with its rotation (up)", projObj.transform.up, shadowObj.transform.up, 1e-5)
    T.near(label .. ": the projector's field of view", proj.fieldOfView, sc.fieldOfView)
  end
  checkShadow("shadow")
  hero.transform.position = Vector3.New(-10, 0, 2)
  cam.fieldOfView = 55
  T.wait(1)
  checkShadow("shadow follows")
  shadow.hero_ = nil
  local parked = shadowObj.transform.position
  hero.transform.position = Vector3.New(7, 7, 7)
  T.wait(1)
  T.nearV("shadow camera without a hero stays", shadowObj.transform.position, parked)

  local mm = GameObject.New("MiniMap")
  local mini = mm:AddComponent("MiniMapCamera")
  T.check("mini-map initial values", mini.height_ == 70 and mini.hero_ == nil and mini.camera_ == nil, "")
  mini.hero_ = hero
  mini.camera_ = mm:AddComponent("Camera")
  T.wait(2)
  local function checkMini(label, yaw)
    T.nearV(label .. ": 70 units above the hero", mm.transform.position, hero.transform.position + Vector3.New(0, 70, 0), 1e-4)
    T.nearV(label .. ": looking straight down", mm.transform.forward, Vector3.down, 1e-5)
    T.nearV(label .. ": the top of the picture where the main camera looks", mm.transform.up,
      Vector3.New(math.sin(math.rad(yaw)), 0, math.cos(math.rad(yaw))), 1e-4)
  end
  checkMini("mini-map", 130)
  camObj.transform.eulerAngles = Vector3.New(-25, 130, -70)
  T.wait(1)
  checkMini("mini-map: pitch and roll do not reach it", 130)
  camObj.transform.eulerAngles = Vector3.New(10, 200, 0)
  hero.transform.position = Vector3.New(1, 2, 3)
  T.wait(1)
  checkMini("mini-map follows", 200)
end)
)lua";

// The shadow camera stands on the same kind of sphere round the hero, with distance 6.26, alpha
// 0.94 and beta 3.63. An alpha of 0.94 radians is about 53.9 degrees from the vertical, hence
// about 36.1 above the horizontal. Its height over the hero is 6.26 * cos(0.94), about 3.69, so a
// hero at y 1 puts the camera near y 4.69. The projector's rotation is checked by forward and up,
// because forward alone would let a wrong roll pass. Without a hero the camera keeps its last
// position.
TEST_F(CameraScriptsTest, ShadowAndMiniMapCameras) {
  // The main camera starts with pitch 40, yaw 130 and roll 20, so pitch or roll leaking into the
  // mini-map would show. A camera looking straight down has the same forward for any yaw, so the
  // turn is read from its up vector: yaw 130 gives about (0.766, 0, -0.643). The second pose
  // changes pitch and roll but keeps yaw 130 and must give the same picture. The third changes yaw
  // to 200 and moves the hero, so that a value computed once at the start would fail.
  const std::string out = RunChecks(kAuxiliary);
  // The labels are put together in the script from the prefix given to checkShadow or checkMini
  // and the text inside that function. The last one has two colons because its prefix, "mini-map:
  // pitch and roll do not reach it", already contains one. A changed prefix or inner text has to
  // be changed here too.
  ExpectChecks(out, {"shadow: 6.26 units from the hero", "shadow: about 36 degrees above the horizontal",
                     "mini-map: pitch and roll do not reach it: the top of the picture where the main camera looks"});
}

// Helper's camera operations on an odd-sized screen (whole pixels for half the screen).
constexpr const char* kHelper = R"lua(
T.run(function()
  T.check("CalcCamearRotation without a main camera is the identity", Helper.CalcCamearRotation() == Quaternion.identity, "")
  T.check("no main camera yet", Camera.main == nil, tostring(Camera.main))
  local camObj, cam = T.mainCamera()
  T.check("Camera.main is the camera on the object tagged MainCamera", Camera.main == cam, tostring(Camera.main))
  T.check("camera defaults", cam.fieldOfView == 60 and math.abs(cam.nearClipPlane - 0.3) < 1e-6
    and cam.farClipPlane == 1000 and cam.orthographic == false and math.abs(cam.aspect - 1281 / 721) < 1e-5, "")
  local ray = cam:ScreenPointToRay(Vector3.New(640.5, 360.5, 0))
  T.nearV("a ray through the screen's centre looks ahead", ray.direction, Vector3.forward, 1e-5)
  T.nearV("from the near plane", ray.origin, Vector3.New(0, 0, cam.nearClipPlane), 1e-5)
  T.nearV("WorldToScreenPoint", cam:WorldToScreenPoint(Vector3.New(0, 0, 10)), Vector3.New(640.5, 360.5, 10), 1e-3)
  local r = Rect.New(10, 20, 30, 40)
  T.check("Rect", r.xMax == 40 and r.yMax == 60 and r:Contains(Vector2.New(10, 20)) and not r:Contains(Vector2.New(40, 30)), "")
  camObj.transform.eulerAngles = Vector3.New(30, 60, 25)
  local q = Helper.CalcCamearRotation()
  T.nearV("CalcCamearRotation looks along the camera's forward", q * Vector3.forward, camObj.transform.forward, 1e-5)
  T.near("CalcCamearRotation keeps world up (no roll)", (q * Vector3.right).y, 0, 1e-5)

  camObj.transform.eulerAngles = Vector3.New(30, 100, 0)
  local model = GameObject.New("Model")
  model.transform.eulerAngles = Vector3.New(0, 30, 0)
  local parent = GameObject.New("MapParent")
  parent.transform.eulerAngles = Vector3.New(0, 0, 40)
  local flag = GameObject.New("Flag")
  flag.transform:SetParent(parent.transform)
  Helper.SetSmallMapObjectRotation(flag, model)
  local e = flag.transform.localEulerAngles
  T.near("the marker turns about z by camera yaw - model yaw - 180", e.z, 250, 1e-3)
  T.check("and about nothing else", math.abs(e.x) < 1e-3 and math.abs(e.y) < 1e-3, tostring(e))
  Helper.SetSmallMapObjectRotation(nil, model)
  Helper.SetSmallMapObjectRotation(flag, nil)

  camObj.transform.eulerAngles = Vector3.New(0, 0, 0)
  camObj.transform.position = Vector3.New(4, 5, 6)
  local h = cam.nearClipPlane * math.tan(math.rad(cam.fieldOfView / 2))
  T.check("the screen is odd-sized", Screen.width == 1281 and Screen.height == 721, Screen.width .. "x" .. Screen.height)
  T.near("GetHalfScreenInWorldSpaceX: whole pixels at the near plane", Helper.GetHalfScreenInWorldSpaceX(cam),
    2 * h * (1281 / 721) * (640 / 1281), 1e-5)
  T.near("GetHalfScreenInWorldSpaceY: whole pixels at the near plane", Helper.GetHalfScreenInWorldSpaceY(cam),
    2 * h * (360 / 721), 1e-5)
  local near = cam.nearClipPlane
  T.near("GetHalfScreenInWorldSpaceX is the world x difference", Helper.GetHalfScreenInWorldSpaceX(cam),
    cam:ScreenToWorldPoint(Vector3.New(640, 0, near)).x - cam:ScreenToWorldPoint(Vector3.New(0, 0, near)).x, 1e-6)

  Helper.SetCameraFadeBlack(0.7)
  local fx = camObj:GetComponent("VignetteAndChromaticAberration")
  T.check("SetCameraFadeBlack adds the post effect, enabled", fx ~= nil and fx.enabled, tostring(fx))
  T.near("SetCameraFadeBlack sets the vignette intensity", fx.intensity, 0.7, 1e-6)
  T.check("SetCameraFadeBlack fills in the shaders", fx.vignetteShader ~= nil and fx.vignetteShader.name == "Hidden/Vignetting"
    and fx.separableBlurShader.name == "Hidden/SeparableBlur"
    and fx.chromAberrationShader.name == "Hidden/ChromaticAberration", tostring(fx.vignetteShader))
  local own = Shader.Find("Standard")
  fx.separableBlurShader = own
  fx.enabled = false
  Helper.SetCameraFadeBlack(0)
  T.check("a second fade reuses and enables the same effect", camObj:GetComponent("VignetteAndChromaticAberration") == fx
    and fx.enabled and fx.intensity == 0, "")
  T.check("a shader already set is kept", fx.separableBlurShader == own, tostring(fx.separableBlurShader))
  camObj.tag = "Untagged"
  Helper.SetCameraFadeBlack(1)
  T.check("without a main camera nothing changes", fx.intensity == 0, fx.intensity)
end)
)lua";

// The order of the script matters. The identity rotation is checked before any main camera exists,
// and removing the tag comes last because it leaves Helper without a main camera. The map marker
// turns by camera yaw minus model yaw minus 180: 100 - 30 - 180 is -110, read back as 250. Its
// parent is turned by 40 to show that the local angle is meant. The calls with nil have no check
// of their own; they must simply not raise an error.
TEST_F(CameraScriptsTest, HelperCameraOperations) {
  // Both sides are odd so that whole pixels and exact halves differ: half of 1281 is 640.5, but
  // the helper uses 640. With near plane 0.3 and field of view 60, the visible height there is 2 *
  // 0.3 * tan(30 degrees), about 0.34641. Times 640 / 721 that gives 0.30749, where 640.5 would
  // give 0.30773, a gap well above the 1e-5 tolerance. The script contains 640.5, 360.5 and 1281 /
  // 721 as literals, so they must change together with this argument.
  const std::string out = RunChecks(kHelper, {"--screen", "1281x721"});
  // The fade checks run in steps on one effect. The first call adds it and fills in its shaders.
  // The script then puts in its own blur shader and disables the effect, and the second call must
  // enable that same effect while keeping the shader. The final call asks for intensity 1 with no
  // main camera, so the 0 left by the second call has to remain.
  ExpectChecks(out, {"CalcCamearRotation looks along the camera's forward",
                     "the marker turns about z by camera yaw - model yaw - 180",
                     "GetHalfScreenInWorldSpaceX: whole pixels at the near plane",
                     "SetCameraFadeBlack sets the vignette intensity"});
}

// The pinch camera: start-up (touch rectangle, height ratio, detached camera, far plane from
// "CameraParams"), the fixed offset, spreading and pinching inside the rectangle, the limits,
// and the first pinch counted as spreading.
constexpr const char* kPinch = R"lua(
T.run(function()
  local camObj, cam = T.mainCamera()
  cam.farClipPlane = 200
  local params = GameObject.New("CameraParams")
  params:AddComponent("Camera").farClipPlane = 77
  local holder = GameObject.New("Holder")
  holder.transform.position = Vector3.New(10, 0, 20)
  local rigParent = GameObject.New("RigParent")
  local pinchCam = GameObject.New("PinchCam")
  pinchCam.transform:SetParent(rigParent.transform)
  local pcam = pinchCam:AddComponent("Camera")
  local rig = holder:AddComponent("CameraController1")
  T.check("initial values", rig.CamHeight == 12 and rig.CamHeightPushback == 8 and rig.CamHeightPushleft == 8
    and rig.HeightDivLeft == 1 and rig.Cam == nil and rig.oldPosition1 == Vector2.New(0, 0)
    and rig.oldPosition2 == Vector2.New(0, 0), "a field differs")
  rig.Cam = pinchCam
  T.wait(2)
  local r = rig.TouchRect
  T.check("TouchRect is the middle three fifths of the screen", r.x == 256 and r.y == 144 and r.width == 768
    and r.height == 432, string.format("%g %g %g %g", r.x, r.y, r.width, r.height))
  T.near("HeightDivLeft is CamHeight / CamHeightPushleft", rig.HeightDivLeft, 1.5, 1e-6)
  T.check("Cam is detached from its parent", pinchCam.transform.parent == nil, "")
  T.near("Cam's far plane comes from CameraParams", pcam.farClipPlane, 77)
  T.nearV("Cam sits at the fixed offset", pinchCam.transform.position, Vector3.New(2, 12, 12))

  local function move(x1, x2, phase)
    Input.SimulateTouch(0, x1, 300, phase or TouchPhase.Moved)
    Input.SimulateTouch(1, x2, 300, phase or TouchPhase.Moved)
    T.wait(2)  -- seen by the next frame's Update
  end
  move(600, 700, TouchPhase.Began)
  T.near("fingers down without moving change nothing", rig.CamHeight, 12)
  move(610, 690)  -- closer together, but the first pinch compares against the origin pair
  T.near("the first pinch counts as spreading", rig.CamHeight, 11.5)
  T.near("the push-backs follow the height", rig.CamHeightPushback, 11.5 / 1.5, 1e-5)
  T.near("both push-backs", rig.CamHeightPushleft, 11.5 / 1.5, 1e-5)
  T.near("spreading pulls the main camera's far plane in", cam.farClipPlane, 199)
  T.check("the pair is remembered", rig.oldPosition1 == Vector2.New(610, 300) and rig.oldPosition2 == Vector2.New(690, 300), "")
  T.wait(1)  -- the camera is placed before the pinch is read: the new height shows a frame later
  T.nearV("the camera follows the new offset", pinchCam.transform.position, Vector3.New(10 - 11.5 / 1.5, 11.5, 20 - 11.5 / 1.5), 1e-4)
  move(620, 680)
  T.near("pinching raises the camera", rig.CamHeight, 12)
  T.near("pinching pushes the far plane out", cam.farClipPlane, 200)
  move(600, 1100)
  T.near("a finger outside TouchRect: no zoom", rig.CamHeight, 12)
  Input.SimulateTouch(1, 1100, 300, TouchPhase.Ended)
  T.wait(2)
  move(500, 800)
  T.near("one finger: no zoom", rig.CamHeight, 12)
  Input.SimulateTouch(1, 700, 300, TouchPhase.Began)
  T.wait(2)
  local spread = 100
  for i = 1, 16 do spread = spread + 10; move(640 - spread / 2, 640 + spread / 2) end
  T.near("spreading stops at height 6", rig.CamHeight, 6)
  T.near("and so does the far plane", cam.farClipPlane, 200 - 12)
  for i = 1, 20 do spread = spread - 5; move(640 - spread / 2, 640 + spread / 2) end
  T.near("pinching stops at height 13", rig.CamHeight, 13)
  T.near("the far plane rose once per step", cam.farClipPlane, 200 - 12 + 14)
end)
)lua";

// Fingers moving apart lower the camera by 0.5 and the main camera's far plane by 1 per step;
// moving together does the opposite. The old pair starts as (0, 0) twice, a gap of 0, so the first
// move, to a gap of 80, counts as spreading although the fingers came closer from 100. The height
// goes from 12 to 11.5. Both push-backs are the height divided by HeightDivLeft, 12 / 8 = 1.5,
// which makes them about 7.67. The next move narrows the gap from 80 to 60 and brings back 12 and
// 200.
TEST_F(CameraScriptsTest, PinchCamera) {
  // No screen size is given, so the touch rectangle rests on the default screen: 256, 144, 768 and
  // 432 are one and three fifths of 1280 by 720. Its right edge is 256 + 768 = 1024, which is why
  // a finger at 1100 stops the zoom. CameraParams and rig.Cam must be set up before the first
  // wait, because start-up reads the far plane and detaches the camera. The far plane of 77 goes
  // to Cam, while zooming changes the main camera's.
  const std::string out = RunChecks(kPinch);
  // At a limit the far plane stops together with the height. Falling from 12 to 6 takes 12 steps
  // of 0.5, so the far plane ends at 200 - 12 = 188 although the loop makes 16 moves. Rising from
  // 6 to 13 takes 14 steps, giving 202, although the loop makes 20. A far plane that went on
  // changing at the limit would miss these numbers.
  ExpectChecks(out, {"TouchRect is the middle three fifths of the screen", "the first pinch counts as spreading",
                     "pinching raises the camera", "spreading stops at height 6", "pinching stops at height 13"});
}

// Scenery tagged "CamCover" fades while it is in the rod in front of the camera.
constexpr const char* kCover = R"lua(
T.run(function()
  local camObj, cam = T.mainCamera()
  local hero = GameObject.New("Hero")
  local cc = camObj:AddComponent("CameraController")
  cc.colliderType = 1
  cc.target_ = hero.transform
  cc.alpha_ = math.pi / 2; cc.beta_ = math.pi * 1.5; cc.distance_ = 10  -- on the -z side, looking along +z
  T.wait(2)
  local body = camObj:GetComponent("Rigidbody")
  T.check("the camera gets a kinematic body", body ~= nil and body.isKinematic, tostring(body))
  local rod = camObj:GetComponent("BoxCollider")
  T.check("and a trigger rod 6 units in front", rod ~= nil and rod.isTrigger and rod.center == Vector3.New(0, 0, 3)
    and (rod.size - Vector3.New(0.1, 0.1, 6)).magnitude < 1e-6, tostring(rod))
  T.nearV("the camera is on the -z side", camObj.transform.position, Vector3.New(0, 0, -10), 1e-3)

  local function scenery(name, tag)
    local go = GameObject.New(name)
    go.tag = tag
    go:AddComponent("BoxCollider")
    local mat = Material.New(Shader.Find("Standard"))
    mat.color = Color.New(1, 1, 1, 0.8)
    local r1 = go:AddComponent("MeshRenderer")
    r1.sharedMaterial = mat
    local part = GameObject.New(name .. "Part")
    part.transform:SetParent(go.transform)
    local r2 = part:AddComponent("MeshRenderer")
    r2.sharedMaterial = mat
    go.transform.position = Vector3.New(100, 0, 0)
    return go, r1, r2
  end
  local wall, w1, w2 = scenery("Wall", "CamCover")
  local post, p1 = scenery("Post", "Untagged")
  T.wait(2)
  wall.transform.position = Vector3.New(0, 0, -7)
  post.transform.position = Vector3.New(0, 0, -6)
  T.wait(2)
  T.near("entering fades the cover to a quarter", w1.material.color.a, 0.2, 1e-6)
  T.near("its descendants too", w2.material.color.a, 0.2, 1e-6)
  T.near("untagged scenery does not fade", p1.material.color.a, 0.8, 1e-6)
  wall.transform.position = Vector3.New(100, 0, 0)
  T.wait(2)
  T.near("leaving restores the alpha (times 4)", w1.material.color.a, 0.8, 1e-6)
  T.near("leaving restores the descendants", w2.material.color.a, 0.8, 1e-6)

  wall.transform.position = Vector3.New(0, 0, -7)
  T.wait(2)
  local c = w1.material.color
  w1.material.color = Color.New(c.r, c.g, c.b, 0.1)  -- changed in between
  wall.transform.position = Vector3.New(100, 0, 0)
  T.wait(2)
  T.near("a change in between is multiplied back, not restored", w1.material.color.a, 0.4, 1e-6)

  cc.colliderType = 0
  w1.material.color = Color.New(1, 1, 1, 0.8)
  wall.transform.position = Vector3.New(0, 0, -7)
  T.wait(2)
  T.near("with colliderType 0 nothing fades", w1.material.color.a, 0.8, 1e-6)
end)
)lua";

// With alpha pi/2, beta 270 degrees and distance 10, the camera stands at (0, 0, -10) looking
// along +z. The rod is centred 3 units ahead and 6 long, so it reaches from z -10 to -4, and the
// wall at -7 and the post at -6 both lie in it. Both stand inside, so the tag alone decides which
// one fades. Scenery is first parked at x 100 and moved in later, because fading starts on
// entering the trigger. The two-frame waits give the physics step and its callback time to run.
TEST_F(CameraScriptsTest, CoverSceneryFadesThroughTheTrigger) {
  // Fading multiplies alpha by a quarter and leaving multiplies it by 4; no original value is
  // stored. So 0.8 becomes 0.2 and returns to 0.8, but an alpha set to 0.1 while the wall is in
  // the rod comes out as 0.4. The child's renderer is checked as well, since the fade covers the
  // whole tree below the tagged object. Wall and post get separate materials from separate calls,
  // so the post's 0.8 is not tied to the wall's.
  const std::string out = RunChecks(kCover);
  // The last name covers the switch. The script sets colliderType to 0 and alpha back to 0.8 while
  // the wall is outside, then moves it in, so 0.8 afterwards means that entering the rod had no
  // effect on it.
  ExpectChecks(out, {"the camera gets a kinematic body", "entering fades the cover to a quarter",
                     "leaving restores the alpha (times 4)", "with colliderType 0 nothing fades"});
}

}  // namespace
}  // namespace lt::testing
