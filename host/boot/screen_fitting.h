// ScreenFitting: the root of the start scene's loading screen. It shows the logo, then the
// loading screen's elements, then activates the logic object that carries the boot object, so
// the boot sequence starts only once the screen is ready. It publishes that object as
// Helper.mainLogicObj, rotates the loading pictures, carries the status label and progress bar
// the boot sequence drives, and offers the message box that is the boot sequence's one dialog.
//
// Timing (unscaled time from the first frame): with hasFadeLogo nothing happens for 4 s, the
// logo's alpha is set from 4 to 4.5 s; after that every frame hides the logo and shows the
// other elements, and the fourth such frame activates logicObj.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace lt {

class UIRoot;
class UILabel;
class UIProgressBar;
class Texture2D;

class ScreenFitting : public Behaviour {
  LT_OBJECT(ScreenFitting)
 public:
  Handle<UIRoot> uiRoot;
  Handle<GameObject> logicObj;
  // 0: the logo, 1: the loading picture, the rest: the other parts of the screen.
  std::vector<Handle<GameObject>> selfComps;
  Handle<UILabel> textLabel;
  Handle<UIProgressBar> loadingBar;
  Handle<GameObject> msgBoxObj;
  Handle<UILabel> msgBoxText;
  Handle<GameObject> msgBoxBtn1;
  Handle<GameObject> msgBoxBtn2;
  bool hasFadeLogo = true;
  std::vector<std::string> loadingPicList;
  float loadingPicChangeInterval = 3;
  bool m_isInited = false;
  int32_t m_initCount = 0;
  double m_initTime = 0;  // unscaled time: a float loses the seconds after weeks of running
  int32_t m_nMsgBoxSel = 0;
  double m_loadingPicChangeTime = 0;

  void ShowMsgBox(const std::string& msg, int nType);
  void HideMsgBox();
  int32_t GetMsgBoxSel() const { return m_nMsgBoxSel; }

  // How the next loading picture is chosen: an index below n (random by default).
  void SetPicker(std::function<int(int n)> pick) { pick_ = std::move(pick); }

  void Awake() override;
  void OnEnable() override;
  void Update() override;

  static void RegisterType();

 private:
  void SetPicture(Texture2D* tex);
  void ChangeLoadingPicture();
  std::function<int(int n)> pick_;
  bool started_ = false;
};

}  // namespace lt
