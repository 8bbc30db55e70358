#include "app/options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <regex>

namespace lt::app {

std::optional<Options> ParseOptions(int argc, char** argv, int& exitCode) {
  Options o;
  CLI::App cli{"lanthorn: the native host for Lua-scripted role-playing game clients (headless)"};
  cli.add_flag("--no-update", o.noUpdate, "Run the packaged content as it is, without the content update");
  cli.add_option("--packaged", o.packaged, "Packaged (read-only) content directory");
  cli.add_option("--persistent", o.persistent, "Persistent (writable) data directory; created when missing");
  cli.add_option("--scripts", o.scripts, "Development script folder, searched before packaged scripts")
      ->check(CLI::ExistingDirectory);
  cli.add_option("--config", o.config, "Config file of `key = value` settings")->check(CLI::ExistingFile);
  cli.add_option("--set", o.sets, "Override one setting, KEY=VALUE (repeatable)");
  long long frames = 0;
  double seconds = 0;
  int fps = 0;
  std::string screen;
  auto* fr = cli.add_option("--frames", frames, "Stop after N frames")->check(CLI::PositiveNumber);
  auto* se = cli.add_option("--seconds", seconds, "Stop after S seconds of unscaled time")->check(CLI::PositiveNumber);
  auto* fp = cli.add_option("--fps", fps, "Force the target frame rate (0 = unthrottled)")->check(CLI::NonNegativeNumber);
  auto* sc = cli.add_option("--screen", screen, "Virtual screen size WxH")->check(
      [](const std::string& s) -> std::string {
        static const std::regex re("^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$");
        return std::regex_match(s, re) ? std::string() : "expected WxH, e.g. 1280x720, got \"" + s + "\"";
      });
  cli.add_flag("--log-html", o.logHtml, "Write the log to Log.html in the persistent directory");
  cli.add_flag("--exit-when-updated", o.exitWhenUpdated,
               "End the run once the scripts took over and no download or late unpacking runs");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    exitCode = cli.exit(e);
    return std::nullopt;
  }
  for (const auto& s : o.sets) {
    if (s.find('=') == std::string::npos || s.front() == '=') {
      std::fprintf(stderr, "--set: expected KEY=VALUE, got \"%s\"\n", s.c_str());
      exitCode = 2;
      return std::nullopt;
    }
  }
  if (*fr) o.frames = frames;
  if (*se) o.seconds = seconds;
  if (*fp) o.fps = fps;
  if (*sc) {
    auto x = screen.find('x');
    o.screen = std::make_pair(std::stoi(screen.substr(0, x)), std::stoi(screen.substr(x + 1)));
  }
  exitCode = 0;
  return o;
}

}  // namespace lt::app
