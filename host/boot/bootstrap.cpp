#include "host/boot/bootstrap.h"

#include <stdexcept>

#include "engine/assets/unused_assets.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/io/prefs.h"
#include "engine/platform/device.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "engine/ui/widgets.h"
#include "host/boot/step_report.h"
#include "host/log/log_center.h"
#include "host/log/log_reporter.h"
#include "engine/input/input.h"
#include "host/resources/hot_res_manager.h"
#include "host/sdk/sdk.h"
#include "host/script/lua_frame_driver.h"
#include "host/script/lua_manager.h"
#include "host/script/helper.h"
#include "host/script/lua_mono_behavior.h"
#include "host/logic/main_component.h"
#include "host/logic/premier.h"

namespace lt {
namespace {
Bootstrap* g_instance = nullptr;
}

Bootstrap::Bootstrap() : m_nLastWidth(Screen::width()), m_nLastHeight(Screen::height()) {}

Bootstrap* Bootstrap::Instance() { return g_instance; }

void Bootstrap::Tips(const std::string& txt) {
  if (loadingUI && loadingUI->textLabel) loadingUI->textLabel->text = txt;
  // The status text is also the progress a headless run can follow in its log: every new
  // message, and a changing percentage at most once a second of wall time.
  const bool progress = txt.find('%') != std::string::npos;
  const double now = Clock::MonotonicSeconds();
  if (txt != tips_ && (!progress || now - lastTipLogged_ >= 1.0)) {
    Debug::Log("loading: " + txt);
    lastTipLogged_ = now;
  }
  tips_ = txt;
}

void Bootstrap::Start() {
  g_instance = this;
  startedAt_ = Clock::MonotonicSeconds();
  InstallDownloadHooks();
  // 1. Scene-loaded handler.
  scene_listener_ = World::Current().AddSceneLoadedListener([this](const std::string&) { OnSceneLoaded(); });
  // 2. The channel SDK bridge.
  if (!gameObject()->GetComponent<SDK>()) gameObject()->AddComponent<SDK>();
  // 3. The exception reporter.
  auto* reporter = gameObject()->GetComponent<LogReporter>();
  if (!reporter) reporter = gameObject()->AddComponent<LogReporter>();
  Helper::logReporter = reporter;
  // 4. The first start of this installation, as a Windows file time; written once.
  if (PlayerPrefs::GetString("FirstGameTime", "").empty())
    PlayerPrefs::SetString("FirstGameTime", std::to_string(Clock::FileTimeUtcNow()));
  // 5. Log centre, with the screen trace when asked for.
  LogCenter::Create();
  if (PlayerPrefs::GetInt("ShowScreenLogTrace", 0) > 0) LogCenter::OpenTrace(LogTraceType::Screen);
  if (openFileTrace && !LogCenter::OpenTrace(LogTraceType::File))
    Debug::LogError("cannot open the HTML log in " + LogCenter::FileDirectory());
  // 6. 30 frames per second, screen never sleeps.
  Application::SetTargetFrameRate(30);
  Screen::State().sleepTimeout = SleepTimeout::NeverSleep;
  // 7.
  Debug::Log("开始运行游戏");
  // 8.
  World::Current().DontDestroyOnLoad(gameObject());
  // 9. The packaged-content path.
  if (!HotResManager::UseHotBundle) {
    LuaManager::Instance().Create();
    ReportStep(*this, 2, "create lua state ok");
    Tips("非热更版本，直接加载资源");
    HandOver();
    return;
  }
  // 10. The content update chain, ending in CheckLoading.
  Tips("开始加载服务器资源版本文件");
  StartTask(LoadVersionRemote(std::nullopt));
}

void Bootstrap::Go() {
  LuaManager& lua = LuaManager::Instance();
  ReportStep(*this, 3, "hot update ok");
  lua.RunLuaFile("Main");
  ReportStep(*this, 4, "run main.lua ok");
  gameObject()->AddComponent<Main>();
  auto* scene = gameObject()->AddComponent<LuaMonoBehavior>();
  scene->RunLuaFile("SceneManager");  // an error in its Awake propagates from here
  // A file that did not load, did not run or gave no table was logged by the behaviour; the
  // scripts cannot take over without it.
  if (!scene->GetTable()) throw LuaError("the script \"SceneManager\" did not give its table (see the error above)");
  auto* driver = gameObject()->AddComponent<LuaFrameDriver>();
  driver->SetState(lua.LuaState_());
  // Looked up once: a later redefinition by the scripts is not seen.
  LuaRef up = lua.LuaState_()->GetGlobal("Main_Update");
  luafunc_update = up.isFunction() ? up : LuaRef();
  LuaRef fin = lua.LuaState_()->GetGlobal("Main_OnDownloadFinish");
  luafunc_downloadFinish = fin.isFunction() ? fin : LuaRef();
  loading_over = true;
  if (!lateUnZipList.empty()) StartTask(LateUnZipFiles());
}

void Bootstrap::HandOver() {
  if (handOverTried_) return;
  handOverTried_ = true;
  std::string error, trace;
  try {
    Go();
    return;
  } catch (const LuaError& e) {
    error = e.what();
    trace = e.traceback();
  } catch (const std::exception& e) {
    error = e.what();
  }
  // The scripts could not take over: loading_over stays false, nothing is run a second time,
  // and the run ends after this frame instead of idling behind the loading screen.
  handOverFailed_ = true;
  Debug::LogError("hand-over failed: " + error, trace);
  Device::RequestQuit(1);
}

void Bootstrap::Update() {
  LogCenter::Tick();
  if (luafunc_update.valid()) {
    try {
      luafunc_update.Call();
    } catch (const LuaError& e) {
      // A script error ends this frame's step; the next frame calls it again.
      Debug::LogError(std::string("Main_Update: ") + e.what(), e.traceback());
      return;
    }
  }
  // The back key leaves the game unless the scripts hold it.
  if (!SDK::escapeUp && Input::GetKeyUp(KeyCode::Escape)) SDK::exit();
  if (Screen::width() != m_nLastWidth || Screen::height() != m_nLastHeight) {
    if (LuaManager::Instance().LuaState_()) {
      try {
        LuaManager::Instance().RunLuaFunction("Main_OnScreenSizeChanged");
      } catch (const LuaError& e) {
        Debug::LogError(std::string("Main_OnScreenSizeChanged: ") + e.what(), e.traceback());
      }
    }
    m_nLastWidth = Screen::width();
    m_nLastHeight = Screen::height();
  }
}

void Bootstrap::OnGUI() { LogCenter::Draw(); }

void Bootstrap::OnSceneLoaded() {
  // What the previous scene used and nothing holds any more goes, then the script heap's
  // garbage, before the scripts see the new scene.
  UnloadUnusedAssets();
  CollectMemory();
  try {
    LuaManager::Instance().OnSceneLoaded();
  } catch (const LuaError& e) {
    Debug::LogError(std::string("OnLevelWasLoaded: ") + e.what(), e.traceback());
  }
}

void Bootstrap::OnDestroy() {
  luafunc_update.reset();
  luafunc_downloadFinish.reset();
  Premier::Instance().Destroy();
  LuaManager::Instance().Destroy();
  LogCenter::Release();
  if (scene_listener_ && World::Exists()) World::Current().RemoveSceneLoadedListener(scene_listener_);
  scene_listener_ = 0;
  if (g_instance == this) g_instance = nullptr;
}

void Bootstrap::Register() {
  if (TypeRegistry::Get().Find("Bootstrap")) return;
  TypeBuilder<Bootstrap>("Bootstrap", Behaviour::StaticType).Factory();
  // One boot object per process: by type name (scripts, templates) a second is refused while
  // the first runs, instead of starting its own creation steps beside it.
  const_cast<TypeInfo*>(StaticType)->factory = []() -> Component* {
    if (Bootstrap* b = Instance(); b && b->alive())
      throw std::runtime_error("Bootstrap: the boot object already exists (one per process)");
    return new Bootstrap();
  };
}

}  // namespace lt
