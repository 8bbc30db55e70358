#include "host/boot/start_scene.h"

#include "engine/audio/audio_source.h"
#include "engine/scene/transform.h"
#include "engine/stats/fps_counter.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"
#include "host/boot/bootstrap.h"
#include "host/boot/screen_fitting.h"

namespace lt {
namespace {

Handle<GameObject> Child(GameObject* parent, const char* name, bool active) {
  Handle<GameObject> go = GameObject::Create(name);
  go->transform()->SetParent(parent->transform(), false);
  go->SetActive(active);
  return go;
}

}  // namespace

StartScene BuildStartScene(const StartSceneOptions& options) {
  StartScene s;
  // Built inactive so that every reference is in place before the components wake.
  s.logic = GameObject::Create("GameLogic");
  // Tagged "Main": Helper finds the main component and the music's audio source by this tag.
  s.logic->set_tag("Main");
  s.logic->SetActive(false);
  s.boot = s.logic->AddComponent<Bootstrap>();
  // The music's audio source (Helper.PlayMusic) and the frame-rate counter that measures the
  // frames and hosts the host's long frame tasks.
  RegisterAudioTypes();
  RegisterStatsTypes();
  s.logic->AddComponent<AudioSource>()->playOnAwake = false;
  s.logic->AddComponent<FPSCounter>();
  s.boot->openFileTrace = options.openFileTrace;

  s.loadingScreen = GameObject::Create("LoadingScreen");
  GameObject* root = s.loadingScreen.get();
  root->SetActive(false);
  auto* uiRoot = root->AddComponent<UIRoot>();
  root->AddComponent<UIPanel>();
  Handle<GameObject> logo = Child(root, "Logo", true);
  logo->AddComponent<UITexture>();
  Handle<GameObject> picture = Child(root, "LoadingPicture", false);
  picture->AddComponent<UITexture>();
  Handle<GameObject> status = Child(root, "Status", false);
  auto* label = status->AddComponent<UILabel>();
  Handle<GameObject> bar = Child(root, "ProgressBar", false);
  auto* progress = bar->AddComponent<UIProgressBar>();
  Handle<GameObject> box = Child(root, "MessageBox", false);
  Handle<GameObject> text = Child(box.get(), "Text", true);
  auto* boxText = text->AddComponent<UILabel>();
  Handle<GameObject> btn1 = Child(box.get(), "Button1", true);
  btn1->AddComponent<UIButton>();
  Handle<GameObject> btn2 = Child(box.get(), "Button2", true);
  btn2->AddComponent<UIButton>();

  auto* sf = root->AddComponent<ScreenFitting>();
  sf->uiRoot = uiRoot;
  sf->logicObj = s.logic;
  sf->selfComps = {logo, picture, status, bar};
  sf->textLabel = label;
  sf->loadingBar = progress;
  sf->msgBoxObj = box;
  sf->msgBoxText = boxText;
  sf->msgBoxBtn1 = btn1;
  sf->msgBoxBtn2 = btn2;
  sf->hasFadeLogo = options.fadeLogo;
  s.screen = sf;
  s.boot->loadingUI = sf;
  root->SetActive(true);
  return s;
}

}  // namespace lt
