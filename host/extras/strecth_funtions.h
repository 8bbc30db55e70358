// The collapsible button bar: the buttons under `funtions_trans` slide in towards the bar's
// origin (and are then hidden) or back out to where they were laid out. The in and out buttons
// start the two moves; the first recorded button decides when a move ends.
#pragma once

#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace lt {

enum class EStrecthStatus : int32_t {
  StrecthStatus_Ined = 0,
  StrecthStatus_Outing = 1,
  StrecthStatus_Outed = 2,
  StrecthStatus_Ining = 3,
};

struct Function_Info {
  Handle<Transform> fun_transform;
  float fun_position_x = 0, fun_position_y = 0, fun_position_z = 0;
  Vector3 position() const { return {fun_position_x, fun_position_y, fun_position_z}; }
};

class StrecthFuntions : public Behaviour {
  LT_OBJECT(StrecthFuntions)
 public:
  float strecth_speed = 0.01f;
  EStrecthStatus strecth_status = EStrecthStatus::StrecthStatus_Outed;
  float strecth_cache = 10;
  std::vector<Function_Info> function_info_list;
  Handle<Transform> funtions_trans;
  Handle<GameObject> btn_object;
  Handle<GameObject> in_btn_object;
  Handle<GameObject> out_btn_object;
  int32_t right_side = 0;
  int32_t strecth_in = 0;

  // Records the buttons, wires the in and out buttons and takes the starting state. Runs when
  // the component starts, after its settings are in place.
  void Start() override;
  void Update() override;
  // One frame of a move of `dt` seconds (what Update does with the frame time).
  void Step(float dt);
  void StrecthAllIn(GameObject* go);
  void StrecthAllOut(GameObject* go);
  void StrecthAll(GameObject* go);
  void HideIconWhenIn();
  void OnDestroy() override { function_info_list.clear(); }
  static void Register();

 private:
  void SetChildAlpha(float alpha);
};

}  // namespace lt
