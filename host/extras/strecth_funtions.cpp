/*
 * Runs a bar of buttons through a cycle of four states: Ined, Outing, Outed, Ining. Start records
 * each button's local position, wires the two clicks and begins a first move. StrecthAllIn and
 * StrecthAllOut act only from the matching resting state and set a moving one; Step, run each
 * frame by Update, shifts the buttons and sets the next resting state. The recorded positions give
 * the slide its direction, its pace and its outer end.
 */
#include "host/extras/strecth_funtions.h"

#include "engine/core/time.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

namespace lt {

namespace {
void SetWidgetsAlpha(Transform* t, float alpha) {
  for (UIWidget* w : t->gameObject()->GetComponentsInChildren<UIWidget>(true)) w->set_alpha(alpha);
}
void Show(GameObject* go, bool on) {
  if (go) go->SetActive(on);
}
}  // namespace

void StrecthFuntions::Start() {
  function_info_list.clear();
  if (Transform* parent = funtions_trans.get()) {
    for (Transform* child : parent->children()) {
      // Read before any move, as this is the place the button returns to and, taken as a vector
      // from the origin, the line it slides along.
      const Vector3 p = child->localPosition();
      function_info_list.push_back(Function_Info{Handle<Transform>(child), p.x, p.y, p.z});
    }
  }
  // The click handlers hold a handle and resolve it at each click, so they do nothing once the
  // component is gone.
  Handle<StrecthFuntions> self(this);
  if (UIEventListener* in = UIEventListener::Get(in_btn_object.get()))
    in->onClick = [self](GameObject* go) {
      if (StrecthFuntions* s = self.get()) s->StrecthAllIn(go);
    };
  if (UIEventListener* out = UIEventListener::Get(out_btn_object.get()))
    out->onClick = [self](GameObject* go) {
      if (StrecthFuntions* s = self.get()) s->StrecthAllOut(go);
    };
  // The opposite resting state is set first, since the call after it returns at once unless it
  // finds that state.
  if (strecth_in < 1) {
    strecth_status = EStrecthStatus::StrecthStatus_Ined;
    StrecthAllOut(nullptr);
  } else {
    strecth_status = EStrecthStatus::StrecthStatus_Outed;
    StrecthAllIn(nullptr);
  }
}

void StrecthFuntions::StrecthAllIn(GameObject*) {
  // Only a bar that is fully out can go in, so a click during a move neither restarts nor reverses
  // it.
  if (strecth_status != EStrecthStatus::StrecthStatus_Outed) return;
  Show(in_btn_object.get(), false);
  Show(out_btn_object.get(), true);
  strecth_status = EStrecthStatus::StrecthStatus_Ining;
}

void StrecthFuntions::StrecthAllOut(GameObject*) {
  if (strecth_status != EStrecthStatus::StrecthStatus_Ined) return;
  Show(out_btn_object.get(), false);
  Show(in_btn_object.get(), true);
  // A finished inward move leaves the buttons inactive with alpha 0, so both are undone before
  // they slide out.
  for (const Function_Info& info : function_info_list) {
    if (Transform* t = info.fun_transform.get()) {
      t->gameObject()->SetActive(true);
      SetWidgetsAlpha(t, 1);
    }
  }
  strecth_status = EStrecthStatus::StrecthStatus_Outing;
}

// Does nothing while a move is running, as neither branch takes Outing or Ining.
void StrecthFuntions::StrecthAll(GameObject* go) {
  if (strecth_status == EStrecthStatus::StrecthStatus_Ined)
    StrecthAllOut(go);
  else if (strecth_status == EStrecthStatus::StrecthStatus_Outed)
    StrecthAllIn(go);
}

void StrecthFuntions::SetChildAlpha(float alpha) {
  for (const Function_Info& info : function_info_list)
    if (Transform* t = info.fun_transform.get()) SetWidgetsAlpha(t, alpha);
}

// During an inward move the buttons turn invisible but keep sliding; StrecthAllOut sets their
// alpha back to 1.
void StrecthFuntions::HideIconWhenIn() {
  if (strecth_status == EStrecthStatus::StrecthStatus_Ining || strecth_status == EStrecthStatus::StrecthStatus_Ined)
    SetChildAlpha(0);
}

void StrecthFuntions::Update() { Step(Time::deltaTime()); }

void StrecthFuntions::Step(float dt) {
  const bool ining = strecth_status == EStrecthStatus::StrecthStatus_Ining;
  const bool outing = strecth_status == EStrecthStatus::StrecthStatus_Outing;
  if (!ining && !outing) return;
  // Each button moves by its own recorded position times dt * strecth_speed, so near and far
  // buttons cover the same share of their way and arrive together. A recorded x of -200 with speed
  // 5 and dt 0.02 moves 20 per step.
  const float sign = ining ? -1.0f : 1.0f;
  for (const Function_Info& info : function_info_list)
    if (Transform* t = info.fun_transform.get())
      t->set_localPosition(t->localPosition() + info.position() * (sign * dt * strecth_speed));
  // The first recorded button decides the end; without one (an empty bar, or its first button
  // destroyed) there is nothing to move and the move ends at once.
  Transform* first = function_info_list.empty() ? nullptr : function_info_list.front().fun_transform.get();
  const float x = first ? first->localPosition().x : 0;
  if (ining) {
    // A right_side of 0 fits buttons laid out at negative x, other values those at positive x.
    // With a recorded x of -200 and strecth_cache 10, the inward move ends once x is above -10 and
    // the outward one once x is below -190.
    const bool done = !first || (right_side == 0 ? x > -strecth_cache : x < strecth_cache);
    if (!done) return;
    for (const Function_Info& info : function_info_list) {
      if (Transform* t = info.fun_transform.get()) {
        SetWidgetsAlpha(t, 0);
        t->gameObject()->SetActive(false);
        // The next outward move starts from this exact origin.
        t->set_localPosition(Vector3(0, 0, 0));
      }
    }
    strecth_status = EStrecthStatus::StrecthStatus_Ined;
  } else {
    const float x0 = function_info_list.empty() ? 0 : function_info_list.front().fun_position_x;
    const bool done = !first || (right_side == 0 ? x < x0 + strecth_cache : x > x0 - strecth_cache);
    if (!done) return;
    // Snapping to the recorded places removes any overshoot, so repeated moves don't drift.
    for (const Function_Info& info : function_info_list)
      if (Transform* t = info.fun_transform.get()) t->set_localPosition(info.position());
    strecth_status = EStrecthStatus::StrecthStatus_Outed;
  }
}

void StrecthFuntions::Register() {
  TypeBuilder<StrecthFuntions>("StrecthFuntions", Behaviour::StaticType)
      .Factory()
      .Field("strecth_speed", &StrecthFuntions::strecth_speed)
      .Field("strecth_status", &StrecthFuntions::strecth_status)
      .Field("strecth_cache", &StrecthFuntions::strecth_cache)
      .Field("funtions_trans", &StrecthFuntions::funtions_trans)
      .Field("btn_object", &StrecthFuntions::btn_object)
      .Field("in_btn_object", &StrecthFuntions::in_btn_object)
      .Field("out_btn_object", &StrecthFuntions::out_btn_object)
      .Field("right_side", &StrecthFuntions::right_side)
      .Field("strecth_in", &StrecthFuntions::strecth_in);
}

}  // namespace lt
