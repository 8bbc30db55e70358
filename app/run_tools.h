// The frame loop's tools for seeing inside a running game, chosen on the command line:
// the console (--console), reload on change (--watch) and the scene dump (--dump-scene). Each
// does its work between frames, on the frame thread, so the game's state is never touched
// while a frame runs.
#pragma once

#include <memory>
#include <string>

#include "app/options.h"

namespace lt::app {

class Console;
class Watch;

class RunTools {
 public:
  explicit RunTools(const Options& o);
  ~RunTools();

  // After each frame.
  void BetweenFrames();
  // Once the last frame ran, before the world shuts down.
  void AtExit();

 private:
  void DumpScene();
  std::unique_ptr<Console> console_;
  std::unique_ptr<Watch> watch_;
  std::string scene_file_;
};

// `--dump-api` (the listing on stdout) or `--api-docs DIR` (the pages): registers and describes
// the script API with the host's registrations already added (the World must exist). Returns
// the exit status.
int RunApiDump(const Options& o);

}  // namespace lt::app
