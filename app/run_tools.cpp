/*
 * Creates just the tools the options ask for and polls them between frames; a null pointer or an
 * empty scene path means the tool is off. The scene dump is written on request between frames and
 * once more at exit. RunApiDump stands apart from the class and turns exceptions into an exit
 * status.
 */
#include "app/run_tools.h"

#include <unistd.h>

#include <cstdio>
#include <exception>

#include "app/console.h"
#include "app/dump_api.h"
#include "app/dump_scene.h"
#include "app/watch.h"
#include "engine/core/log.h"
#include "host/script/script_loader.h"

namespace lt::app {

RunTools::RunTools(const Options& o) : scene_file_(o.dumpScene) {
  if (o.console) console_ = std::make_unique<Console>(STDIN_FILENO);
  // Reads the folder from the loader, not from the options, so the loader must be set up before
  // this constructor runs.
  if (o.watch && !ScriptLoader::Get().dev_folder().empty())
    watch_ = std::make_unique<Watch>(ScriptLoader::Get().dev_folder());
  if (!scene_file_.empty()) InstallSceneDumpSignal();
}

// Defined here because the header only forward-declares Console and Watch, and unique_ptr needs
// the complete types to delete them.
RunTools::~RunTools() = default;

void RunTools::BetweenFrames() {
  if (watch_) watch_->Poll();
  if (console_) console_->Poll();
  if (!scene_file_.empty() && TakeSceneDumpRequest()) DumpScene();
}

void RunTools::AtExit() {
  if (!scene_file_.empty()) DumpScene();
}

void RunTools::DumpScene() {
  std::string error;
  if (DumpSceneToFile(scene_file_, error))
    Debug::Log("lanthorn: scene written to " + scene_file_);
  else
    Debug::LogError("lanthorn: --dump-scene: " + error);
}

int RunApiDump(const Options& o) {
  try {
    const auto api = DescribeLiveApi();
    if (!o.apiDocs.empty()) {
      for (const std::string& w : WriteApiDocs(o.apiDocs, api))
        std::fprintf(stderr, "lanthorn: warning: %s\n", w.c_str());
      std::printf("lanthorn: %zu API pages written to %s\n", api.size() + 1, o.apiDocs.c_str());
    }
    if (o.dumpApi) std::fputs(ApiListing(api).c_str(), stdout);
    std::fflush(stdout);
    return kExitOk;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lanthorn: %s\n", e.what());
    return kExitUsage;
  }
}

}  // namespace lt::app
