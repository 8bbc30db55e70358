// lanthorn: parses the command line and the settings, creates the engine and the start scene
// (the logic object carrying the boot object), runs frames until the frame or time limit or
// a termination signal, then shuts everything down in order.
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "app/options.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/io/paths.h"
#include "engine/io/prefs.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "engine/web/web_request.h"
#include "host/boot/bootstrap.h"
#include "host/boot/zip_wrapper.h"
#include "host/boot/game_global.h"
#include "host/boot/register_boot.h"
#include "host/boot/start_scene.h"
#include "host/log/log_center.h"
#include "host/resources/hot_res_manager.h"
#include "host/resources/register_resources.h"
#include "engine/platform/device.h"
#include "host/script/helper.h"
#include "host/sdk/register_sdk.h"
#include "host/script/register_helper.h"
#include "host/script/register_script.h"
#include "host/script/syn_comp.h"
#include "host/script/script_loader.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Fail(const std::string& message) {
  std::fprintf(stderr, "lanthorn: %s\n", message.c_str());
  return 2;
}

// A non-negative integer setting; throws naming the key otherwise.
long long NonNegative(const char* key, long long def) {
  const long long v = lt::Settings::GetInt(key, def);
  if (v < 0) throw std::invalid_argument(std::string("setting ") + key + ": must not be negative, got " + std::to_string(v));
  return v;
}

// Web request limits and the pack-archive length limit (docs/config.md).
void ApplyTransferSettings() {
  lt::WebSettings& web = lt::WebSystem::Get().settings();
  web.connectTimeoutMs = static_cast<long>(NonNegative("web_connect_timeout_ms", web.connectTimeoutMs));
  web.timeoutMs = static_cast<long>(NonNegative("web_timeout_ms", web.timeoutMs));
  web.verifyTls = lt::Settings::GetBool("web_verify_tls", web.verifyTls);
  const long long maxLength = NonNegative("archive_max_length", 1LL << 30);
  if (maxLength == 0) throw std::invalid_argument("setting archive_max_length: must be above 0");
  lt::ZIPWrapper::SetMaxLength(static_cast<uint64_t>(maxLength));
}

// One line a harness can read: what the update fetched and unpacked, and how long the update
// took up to the hand-over.
void PrintUpdateSummary(const lt::Bootstrap& boot, bool noUpdate) {
  if (noUpdate) {
    std::printf("lanthorn: update: off (packaged content)\n");
  } else {
    const auto& st = boot.updateStats();
    std::printf("lanthorn: update: %d files (%lld bytes) downloaded, %d archives unpacked at once, %d late, %.2f s\n",
                st.files, static_cast<long long>(st.bytes), st.atOnce,
                st.late, st.seconds);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lt;
  int code = 0;
  auto opts = app::ParseOptions(argc, argv, code);
  if (!opts) return code;

  bool fadeLogo = false;
  try {
    if (!opts->config.empty()) Settings::LoadFile(opts->config);
    for (const auto& s : opts->sets) Settings::SetFromAssignment(s);
    GameGlobal::Load();
    fadeLogo = Settings::GetBool("logo_fade", false);
    Settings::GetBool("speed_check", true);  // read by the main component; checked here
    ApplyTransferSettings();
  } catch (const std::exception& e) {
    return Fail(e.what());
  }

  const std::string exeDir = Paths::ExecutableDir();
  std::string packaged = opts->packaged.empty() ? exeDir + "/packaged" : opts->packaged;
  std::string persistent = opts->persistent.empty() ? "persistent" : opts->persistent;
  try {
    Paths::Configure(packaged, persistent, exeDir);
    PlayerPrefs::Open(Paths::persistentDir() + "/prefs.db");
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  if (opts->screen) Screen::SetResolution(opts->screen->first, opts->screen->second);

  ScriptLoader::Get().set_dev_folder(opts->scripts.empty() ? std::string()
                                                           : std::filesystem::absolute(opts->scripts).string());
  ScriptLoader::Get().set_builtin_root(exeDir);
  LogCenter::SetFileDirectory(Paths::persistentDir());
  HotResManager::UseHotBundle = !opts->noUpdate;

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  long long frames = 0;
  bool handedOver = false;
  bool reported = false;
  {
    World world;
    RegisterHelperHost();  // registers the script host first
    RegisterSyncHost();
    RegisterResourcesHost();
    RegisterSdkHost();
    RegisterBootHost();

    // The start scene: the loading screen, which activates the logic object with the boot
    // object once it is ready.
    StartSceneOptions so;
    so.fadeLogo = fadeLogo;
    so.openFileTrace = opts->logHtml;
    StartScene scene = BuildStartScene(so);

    while (!g_stop) {
      if (opts->fps) Application::SetTargetFrameRate(*opts->fps);
      world.RunFrame();
      ++frames;
      if (Device::QuitRequested()) break;  // the game asked to exit (the channel's exit flow)
      Bootstrap* boot = Bootstrap::Instance();
      if (!reported && boot && boot->UpdateSettled()) {
        reported = true;
        PrintUpdateSummary(*boot, opts->noUpdate);
        if (opts->exitWhenUpdated) break;
      }
      if (opts->frames && frames >= *opts->frames) break;
      if (opts->seconds && Time::unscaledTime() >= *opts->seconds) break;
    }
    handedOver = Bootstrap::Instance() && Bootstrap::Instance()->loading_over;
    world.Shutdown();
  }
  PlayerPrefs::Close();
  std::printf("lanthorn: %lld frames, %.2f s, scripts %s\n", frames, static_cast<double>(Time::unscaledTime()),
              handedOver ? "running" : "never took over");
  return handedOver ? 0 : 1;
}
