// lanthorn: parses the command line and the settings, creates the engine and the start scene
// (the logic object carrying the boot object), runs frames until the frame or time limit, a
// quit request, the first script error (--fail-on-error) or a termination signal, then shuts
// everything down in order and ends with the exit status of app/options.h.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "app/run_tools.h"
#include "app/options.h"
#include "app/settings_check.h"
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
#include "host/boot/start_scene.h"
#include "host/log/log_center.h"
#include "host/register_host.h"
#include "host/resources/hot_res_manager.h"
#include "engine/platform/device.h"
#include "host/script/helper.h"
#include "host/script/script_loader.h"

namespace {

// The engine's stop flag is a lock-free atomic: safe to raise here, and every long loop of
// the engine checks it, so a signal ends the run whatever the frame is doing.
// The first signal asks for a clean stop, which every engine loop honours between steps; a
// script stuck in an endless loop of its own never gets back to one, so a second signal ends
// the process at once with the signal's default action.
void OnSignal(int sig) {
  if (lt::Application::StopRequested()) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  lt::Application::RequestStop();
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "lanthorn: %s\n", message.c_str());
  lt::Debug::AppendToLogFile("lanthorn: " + message);
  return lt::app::kExitUsage;
}

// A line of the run's own: stdout (a harness reads it there) and the --log file.
void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  lt::Debug::AppendToLogFile(line);
}

// The --log file's start marker: date, version, process and command line.
std::string StartMarker(int argc, char** argv) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char date[64];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S %z", &tm);
  std::string line = std::string("==== lanthorn ") + lt::app::Version() + " started " + date + ", pid " +
                     std::to_string(::getpid()) + ":";
  for (int i = 0; i < argc; ++i) line += std::string(" ") + argv[i];
  return line + " ====";
}

// Steps frames: measured wall time, or a fixed delta (paced to --fps when one is given,
// otherwise as fast as the frames run).
class FrameDriver {
 public:
  explicit FrameDriver(const lt::app::Options& o) : fixed_(o.fixedDelta), fps_(o.fps) {}
  void Run(lt::World& world) {
    if (!fixed_) {
      world.RunFrame();
      return;
    }
    if (fps_ && *fps_ > 0) {
      const auto period =
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / *fps_));
      const auto now = std::chrono::steady_clock::now();
      if (next_ > now) std::this_thread::sleep_until(next_);
      next_ = std::max(next_, now) + period;
    }
    world.Step(static_cast<float>(*fixed_));
  }

 private:
  std::optional<double> fixed_;
  std::optional<int> fps_;
  std::chrono::steady_clock::time_point next_{};
};

// A non-negative integer setting; throws naming the key otherwise.
long long NonNegative(const char* key, long long def) {
  const long long v = lt::Settings::GetInt(key, def);
  if (v < 0)
    throw std::invalid_argument(std::string("setting ") + key + ": must not be negative, got " + std::to_string(v));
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
  for (auto [key, limit] : {std::pair{"manifest_max_bytes", &lt::DownloadLimits::manifestMaxBytes},
                            std::pair{"download_max_bytes", &lt::DownloadLimits::unsizedMaxBytes}}) {
    *limit = NonNegative(key, *limit);
    if (*limit == 0) throw std::invalid_argument(std::string("setting ") + key + ": must be above 0");
  }
}

// One line a harness can read: what the update fetched and unpacked, and how long the update
// took up to the hand-over.
void PrintUpdateSummary(const lt::Bootstrap& boot, bool noUpdate) {
  if (noUpdate) {
    Say("lanthorn: update: off (packaged content)");
  } else {
    const auto& st = boot.updateStats();
    char line[256];
    std::snprintf(line, sizeof line,
                  "lanthorn: update: %d files (%lld bytes) downloaded, %d archives unpacked at once, %d late, %.2f s",
                  st.files, static_cast<long long>(st.bytes), st.atOnce, st.late, st.seconds);
    Say(line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lt;
  int code = 0;
  auto opts = app::ParseOptions(argc, argv, code);
  if (!opts) return code;

  if (!opts->logFile.empty()) {
    std::string why;
    if (!Debug::OpenLogFile(opts->logFile, StartMarker(argc, argv), why))
      return Fail("--log: cannot open \"" + opts->logFile + "\": " + why);
  }

  bool fadeLogo = false;
  try {
    if (!opts->config.empty()) Settings::LoadFile(opts->config);
    for (const auto& s : opts->sets) Settings::SetFromAssignment(s);
    GameGlobal::Load();
    fadeLogo = Settings::GetBool("logo_fade", false);
    // With a fixed delta the game clock runs ahead of the wall clock by design; the speed check
    // would take the run for a cheat. An explicit speed_check setting still wins.
    if (opts->fixedDelta && !Settings::Find("speed_check")) Settings::Set("speed_check", "0");
    ApplyTransferSettings();
    for (const std::string& warning : app::CheckSettings()) Debug::LogWarning(warning);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }

  // The script API is what a run registers; nothing is read from or written to the data folders.
  if (opts->dumpApi || !opts->apiDocs.empty()) {
    World world;
    RegisterHost();
    return app::RunApiDump(*opts);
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
  bool scriptError = false;
  {
    World world;
    // A fixed delta is the frame's game time as given: the stalled-frame cap must not cut it.
    if (opts->fixedDelta)
      world.time().maximumDeltaTime = std::max(world.time().maximumDeltaTime, static_cast<float>(*opts->fixedDelta));
    RegisterHost();

    // The start scene: the loading screen, which activates the logic object with the boot
    // object once it is ready.
    StartSceneOptions so;
    so.fadeLogo = fadeLogo;
    so.openFileTrace = opts->logHtml;
    StartScene scene = BuildStartScene(so);

    FrameDriver driver(*opts);
    app::RunTools tools(*opts);
    const uint64_t errorsBefore = Debug::TracedErrorCount();
    while (!Application::StopRequested()) {
      if (opts->fps) Application::SetTargetFrameRate(*opts->fps);
      driver.Run(world);
      ++frames;
      tools.BetweenFrames();
      if (opts->failOnError && Debug::TracedErrorCount() != errorsBefore) {
        scriptError = true;
        Debug::LogError("lanthorn: a script error ends the run (--fail-on-error)");
        break;
      }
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
    tools.AtExit();
    handedOver = Bootstrap::Instance() && Bootstrap::Instance()->loading_over;
    world.Shutdown();
  }
  PlayerPrefs::Close();
  char summary[160];
  std::snprintf(summary, sizeof summary, "lanthorn: %lld frames, %.2f s, scripts %s", frames,
                static_cast<double>(Time::unscaledTime()), handedOver ? "running" : "never took over");
  Debug::FlushConsole();
  Say(summary);
  Debug::CloseLogFile();
  // A script error under --fail-on-error outranks the status a script chose in the same frame.
  if (scriptError) return app::kExitScriptError;
  if (Device::QuitRequested()) return Device::QuitStatus();
  return handedOver ? app::kExitOk : app::kExitNoScripts;
}
