// The command line of `lanthorn`.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lt::app {

// The exit statuses of a run (also listed by --help and in the README).
enum ExitStatus : int {
  kExitOk = 0,           // the run ended as asked (limit, signal, --exit-when-updated, Quit())
  kExitNoScripts = 1,    // the scripts never took over (no Main, hand-over failed)
  kExitUsage = 2,        // bad command line, settings or directories
  kExitScriptError = 3,  // --fail-on-error: a script error happened
};

struct Options {
  bool noUpdate = false;
  std::string packaged;    // default: "packaged" beside the executable
  std::string persistent;  // default: "persistent" in the working directory
  std::string scripts;     // development script folder (first source of the script loader)
  std::string config;
  std::vector<std::string> sets;  // KEY=VALUE
  std::optional<long long> frames;
  std::optional<double> seconds;
  std::optional<int> fps;            // forces the target frame rate; 0 = unthrottled
  std::optional<double> fixedDelta;  // every frame advances time by exactly this many seconds
  std::optional<std::pair<int, int>> screen;
  bool logHtml = false;
  std::string logFile;           // plain-text copy of the console, appended per start
  bool failOnError = false;      // the first script error ends the run (after its frame)
  bool exitWhenUpdated = false;  // end the run once the update settled after the hand-over
  bool console = false;          // run Lua chunks read from stdin between frames
  bool watch = false;            // reload scripts of --scripts that change on disk
  std::string dumpScene;         // write the scene as JSON here at exit and on SIGUSR1
  bool dumpApi = false;          // print the script API and exit
  std::string apiDocs;           // write the script API pages into this folder and exit
};

// The version `--version` prints.
const char* Version();

// Parses argv. Returns the options, or std::nullopt after printing help or the version (exit 0)
// or an error (exit 2); `exitCode` tells which.
std::optional<Options> ParseOptions(int argc, char** argv, int& exitCode);

}  // namespace lt::app
