// The command line of `lanthorn`.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lt::app {

struct Options {
  bool noUpdate = false;
  std::string packaged;     // default: "packaged" beside the executable
  std::string persistent;   // default: "persistent" in the working directory
  std::string scripts;      // development script folder (first source of the script loader)
  std::string config;
  std::vector<std::string> sets;  // KEY=VALUE
  std::optional<long long> frames;
  std::optional<double> seconds;
  std::optional<int> fps;   // forces the target frame rate; 0 = unthrottled
  std::optional<std::pair<int, int>> screen;
  bool logHtml = false;
  bool exitWhenUpdated = false;  // end the run once the update settled after the hand-over
};

// Parses argv. Returns the options, or std::nullopt after printing help (exit 0) or an error
// (exit non-zero); `exitCode` tells which.
std::optional<Options> ParseOptions(int argc, char** argv, int& exitCode);

}  // namespace lt::app
