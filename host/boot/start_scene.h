// The start scene of the executable, built in code: the loading screen (UI root, logo, loading
// picture, status label, progress bar, message box) under a ScreenFitting root, and the logic
// object carrying the boot object, inactive until the loading screen activates it.
#pragma once

#include "engine/scene/game_object.h"

namespace lt {

class Bootstrap;
class ScreenFitting;

struct StartSceneOptions {
  bool fadeLogo = false;  // the 4.5-second logo phase
  bool openFileTrace = false;
};

struct StartScene {
  Handle<GameObject> loadingScreen;
  Handle<GameObject> logic;
  ScreenFitting* screen = nullptr;
  Bootstrap* boot = nullptr;
};

StartScene BuildStartScene(const StartSceneOptions& options);

}  // namespace lt
