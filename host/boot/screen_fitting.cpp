/*
 * Drives the loading screen frame by frame. Awake prepares layers, buttons, picture size and the
 * picker. Update then passes through the logo phase and a few settling frames, after which it
 * wakes the logic object and only swaps loading pictures. Picture changes end in SetPicture, which
 * draws on the second entry of selfComps. The message box shares one field, m_nMsgBoxSel: a click
 * stores the choice there and the boot sequence polls it.
 */
#include "host/boot/screen_fitting.h"

#include <filesystem>
#include <random>

#include "engine/assets/bundle_assets.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/io/paths.h"
#include "engine/scene/layers.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"
#include "host/resources/hot_res_manager.h"
#include "host/script/helper.h"

namespace lt {
namespace {

constexpr float kLogoSeconds = 4.0f;
constexpr float kLogoFadeEnd = 4.5f;
constexpr int kReadyFrames = 4;

// The object and everything under it; an explicit stack, so a deep chain cannot overflow.
void SetLayerRecursively(GameObject* go, int layer) {
  std::vector<GameObject*> todo{go};
  while (!todo.empty()) {
    GameObject* g = todo.back();
    todo.pop_back();
    if (!g) continue;
    g->set_layer(layer);
    for (Transform* child : g->transform()->children()) todo.push_back(child->gameObject());
  }
}

// Null when the screen has no second entry or its handle is empty, so callers test the result.
UITexture* PictureOf(const std::vector<Handle<GameObject>>& comps) {
  if (comps.size() < 2 || !comps[1]) return nullptr;
  return comps[1]->GetComponent<UITexture>();
}

}  // namespace

void ScreenFitting::Awake() {
  World::Current().DontDestroyOnLoad(gameObject());
  Helper::mainLogicObj = logicObj;
  if (uiRoot) {
    const int w = Screen::width(), h = Screen::height();
    // Integer division: a window wider than tall gives h / w = 0 and takes 720, while 720x1280
    // gives (1280 / 720) * 1280 = 1280.
    uiRoot->manualHeight = (h / w != 0) ? (1280 / w) * h : 720;
  }
  const int loading = LayerMask::NameToLayer("Loading");
  if (loading >= 0) SetLayerRecursively(gameObject(), loading);
  if (!selfComps.empty() && selfComps[0]) selfComps[0]->SetActive(true);
  auto wire = [this](const Handle<GameObject>& btn, int choice) {
    if (!btn) return;
    // The handle is tested before any member is touched, because a click may arrive after this
    // component is gone.
    UIEventListener::Get(btn.get())->onClick = [this, self = Handle<ScreenFitting>(this), choice](GameObject*) {
      if (!self) return;
      m_nMsgBoxSel = choice;
      HideMsgBox();
    };
  };
  wire(msgBoxBtn1, 1);
  wire(msgBoxBtn2, 2);
  // A loading picture that an update delivered replaces the shipped one.
  const std::string custom = Paths::persistentDir() + "/image_loading9.png";
  std::error_code ec;
  if (std::filesystem::exists(custom, ec)) {
    if (Handle<Bundle> b = Bundle::Open(custom)) SetPicture(LoadAsset<Texture2D>(*b, "loading9").get());
  }
  if (UITexture* pic = PictureOf(selfComps)) {
    const int w = Screen::width(), h = Screen::height();
    // Wider than 16:9, the picture grows to fill the width and keeps its shape: 2400x1080 gives
    // 2400 / 1.5 + 1 = 1601 wide and 900 high. Otherwise it is 1280x720.
    const int width = (static_cast<float>(w) / h > 1.7777778f) ? static_cast<int>(w / (h / 720.0f)) + 1 : 1280;
    pic->set_width(width);
    pic->set_height(width * 720 / 1280);
  }
  // A picker set before Awake is kept. The generator is shared so that copies of the function
  // advance one sequence.
  if (!pick_) {
    auto rng = std::make_shared<std::mt19937>(std::random_device{}());
    pick_ = [rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(*rng); };
  }
}

void ScreenFitting::OnEnable() { m_loadingPicChangeTime = Time::unscaledTime(); }

void ScreenFitting::Update() {
  const double now = Time::unscaledTime();
  if (!m_isInited) {
    // The clock starts at the first Update, not in Awake, so time spent before the first frame
    // does not shorten the logo.
    if (!started_) {
      started_ = true;
      m_initTime = now;
    }
    const float t = static_cast<float>(now - m_initTime);  // seconds since the start: small
    if (hasFadeLogo && t < kLogoSeconds) return;
    if (hasFadeLogo && t < kLogoFadeEnd) {
      if (!selfComps.empty() && selfComps[0])
        if (auto* w = selfComps[0]->GetComponent<UIWidget>()) w->set_alpha(1 - 1.333f * (t - 0.75f));
      return;
    }
    if (!selfComps.empty() && selfComps[0]) selfComps[0]->SetActive(false);
    for (size_t i = 1; i < selfComps.size(); ++i)
      if (selfComps[i]) selfComps[i]->SetActive(true);
    if (++m_initCount >= kReadyFrames) {
      m_isInited = true;
      if (logicObj) logicObj->SetActive(true);
    }
    return;
  }
  if (loadingPicList.size() >= 2 && now - m_loadingPicChangeTime > loadingPicChangeInterval) {
    // Stamped before the attempt, so a picture that fails to load is retried, and logged, once per
    // interval and not every frame.
    m_loadingPicChangeTime = now;
    ChangeLoadingPicture();
  }
}

void ScreenFitting::ChangeLoadingPicture() {
  // The index is not checked here: the picker must stay below the list size, and Update calls this
  // only with two or more names.
  const std::string& name = loadingPicList[static_cast<size_t>(pick_(static_cast<int>(loadingPicList.size())))];
  if (name.empty()) return;
  const std::string abname = "image_" + name + ".png";
  auto it = HotResManager::items.find(abname);
  if (it == HotResManager::items.end()) {
    Debug::LogError("version里找不到" + abname);
    return;
  }
  HotResManager::Item& item = it->second;
  // The opened bundle stays in the catalogue item, so later turns skip the disk. A copy in the
  // persistent directory wins over the packaged one.
  if (!item.ab) {
    const std::string persistent = Paths::persistentDir() + "/" + abname;
    std::error_code ec;
    if (std::filesystem::exists(persistent, ec)) {
      Debug::Log("persistentDataPath File Exists " + persistent);
      item.ab = Bundle::Open(persistent);
    } else {
      item.ab = Bundle::Open(HotResManager::PACKAGED_FILE_ROOT() + "/" + HotResManager::DecodePackagedFileName(abname));
    }
  }
  if (!item.ab) {
    Debug::LogError("找不到替换的loading图片 " + name);
    return;
  }
  Handle<Texture2D> tex = LoadAsset<Texture2D>(*item.ab, name);
  if (!tex) {
    Debug::LogError("找不到Texture2D资源 " + name);
    return;
  }
  SetPicture(tex.get());
}

void ScreenFitting::SetPicture(Texture2D* tex) {
  if (!tex) return;
  if (UITexture* pic = PictureOf(selfComps)) pic->mainTexture = tex;
}

void ScreenFitting::ShowMsgBox(const std::string& msg, int nType) {
  // An open box keeps its text and choice, so retry loops may call this repeatedly.
  if (!msgBoxObj || msgBoxObj->activeSelf()) return;
  msgBoxObj->SetActive(true);
  if (msgBoxText) msgBoxText->text = msg;
  // Cleared on opening, or a poller would read the previous answer.
  m_nMsgBoxSel = 0;
  if (nType == 2) {
    if (msgBoxBtn1) {
      msgBoxBtn1->transform()->set_localPosition({102, -92, 0});
      msgBoxBtn1->SetActive(true);
    }
    if (msgBoxBtn2) {
      msgBoxBtn2->transform()->set_localPosition({-102, -92, 0});
      msgBoxBtn2->SetActive(true);
    }
  } else if (nType == 1) {
    // The single button is centred and still answers 1.
    if (msgBoxBtn1) {
      msgBoxBtn1->transform()->set_localPosition({0, -92, 0});
      msgBoxBtn1->SetActive(true);
    }
    if (msgBoxBtn2) msgBoxBtn2->SetActive(false);
  }
}

void ScreenFitting::HideMsgBox() {
  // The choice survives hiding, since pollers read it after the box has closed.
  if (msgBoxObj) msgBoxObj->SetActive(false);
}

void ScreenFitting::RegisterType() {
  if (TypeRegistry::Get().Find("ScreenFitting")) return;
  TypeBuilder<ScreenFitting>("ScreenFitting", Behaviour::StaticType)
      .Factory()
      .Field("hasFadeLogo", &ScreenFitting::hasFadeLogo)
      .Field("loadingPicChangeInterval", &ScreenFitting::loadingPicChangeInterval);
}

}  // namespace lt
