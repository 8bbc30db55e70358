/*
 * Turns the command line into an Options value, or into an exit status when the run must not go
 * on. Validators attached to the CLI11 options judge each value's text while argv is parsed; rules
 * that involve several options, and the check of DIR, run after it. The numeric options and the
 * screen size are parsed into local strings and converted at the end, so an empty optional tells
 * the caller that the option was not given. Each return path sets exitCode.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace lt::app {
namespace {

// Validators that read the text themselves, so a refusal says what was expected in words
// (CLI11's own range check prints the type's limits, a 309-digit number for a double).
constexpr long long kNoMax = 1LL << 62;

// The returned function follows the CLI11 validator convention: an empty string accepts the value,
// and other text is the refusal shown to the user. The bounds are captured by copy because the
// check runs after this call has returned.
std::function<std::string(const std::string&)> WholeNumber(long long min, long long max) {
  return [min, max](const std::string& s) -> std::string {
    // strtoll reports overflow only through errno and leaves errno alone on success, so an old
    // value would refuse a good number. "99999999999999999999" comes back clamped to the largest
    // long long with errno set.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // The end pointer has to reach the terminator, which refuses "12x". An empty string would pass
    // that test with v = 0, so it is tested by itself.
    const bool parsed = !s.empty() && end && *end == '\0' && errno == 0;
    if (parsed && v >= min && v <= max) return {};
    // kNoMax selects the wording as well as the bound: (1, kNoMax) reads "of 1 or more", (0,
    // 10000) reads "from 0 to 10000".
    const std::string range = max == kNoMax ? "of " + std::to_string(min) + " or more"
                                            : "from " + std::to_string(min) + " to " + std::to_string(max);
    return "expected a whole number " + range + ", got \"" + s + "\"";
  };
}

std::function<std::string(const std::string&)> Seconds(double maxSeconds) {
  return [maxSeconds](const std::string& s) -> std::string {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod also accepts "inf" and "nan" and turns "1e999" into infinity; isfinite refuses all
    // three.
    const bool parsed = !s.empty() && end && *end == '\0' && std::isfinite(v);
    if (parsed && v > 0 && v <= maxSeconds) return {};
    char max[32];
    // %g keeps the bound short: 60 prints as "60" and 1e9 as "1e+09".
    std::snprintf(max, sizeof max, "%g", maxSeconds);
    return std::string("expected a number of seconds above 0 and at most ") + max + ", got \"" + s + "\"";
  };
}

// The error_code overloads keep the file system calls from throwing on a path that can't be
// examined; such a path is refused like a missing one.
std::function<std::string(const std::string&)> ExistingFolder() {
  return [](const std::string& s) -> std::string {
    std::error_code ec;
    if (std::filesystem::is_directory(s, ec)) return {};
    // Reached only after a refusal is certain; it just picks the message, so that a path naming a
    // file is not reported as missing.
    if (std::filesystem::exists(s, ec)) return "\"" + s + "\" is not a folder";
    return "no folder \"" + s + "\"";
  };
}

// The statuses 0 to 3 restate ExitStatus in options.h, so a change to one needs the same change in
// the other.
const char* kFooter = R"(Examples:
  lanthorn examples/game/lua                  run a script folder as it is (no content update)
  lanthorn --no-update --scripts DIR --frames 100 --log run.log
  lanthorn --persistent /tmp/rpg --set url_ver=http://HOST:8000/version.xml --seconds 30
  lanthorn DIR --fixed-delta 0.5 --frames 200 --fail-on-error   deterministic time, CI-style

Exit status:
  0  the run ended as asked: frame or time limit, --exit-when-updated, SIGINT/SIGTERM,
     or Application.Quit() without a code
  1  the scripts never took over (no "Main", or the hand-over failed)
  2  bad command line, settings or directories
  3  --fail-on-error: a script error happened (the run ends after that frame)
  N  Application.Quit(N): the status the scripts chose (0 to 255)

Settings are listed in docs/config.md.)";

}  // namespace

const char* Version() { return LANTHORN_VERSION; }

// CLI11 keeps references to the fields of `o` and to the local strings and writes through them
// during the parse, so these must outlive cli.parse. The option pointers that are kept tell
// afterwards whether the option was on the command line.
std::optional<Options> ParseOptions(int argc, char** argv, int& exitCode) {
  Options o;
  CLI::App cli{"lanthorn: the native host for Lua-scripted role-playing game clients (headless)", "lanthorn"};
  cli.footer(kFooter);
  cli.set_version_flag("--version", std::string("lanthorn ") + Version());
  std::string dir;
  // DIR is checked after the parse: checked as it is read, a mistyped option's value taken
  // for DIR ("--frams 3") would be refused as a missing folder instead of as the mistyped
  // option it is.
  cli.add_option("DIR", dir, "A script folder to run as it is: the same as --no-update --scripts DIR")->type_name("");
  cli.add_flag("--no-update", o.noUpdate, "Run the packaged content as it is, without the content update");
  // The default is only named in the help text: without the option the field stays empty, and the
  // check does not run.
  cli.add_option("--packaged", o.packaged,
                 "Packaged (read-only) content directory [default: \"packaged\" beside the executable]")
      ->type_name("DIR")
      ->check(ExistingFolder());
  // Has no ExistingFolder check, unlike --packaged, because a missing directory is allowed here.
  cli.add_option("--persistent", o.persistent,
                 "Persistent (writable) data directory, created when missing [default: \"persistent\" in the "
                 "working directory]")
      ->type_name("DIR");
  auto* scripts = cli.add_option("--scripts", o.scripts,
                                 "Development script folder, searched before packaged scripts [default: none]")
                      ->type_name("DIR")
                      ->check(ExistingFolder());
  cli.add_option("--config", o.config,
                 "Config file of `key = value` settings (docs/config.md) [default: none, the built-in settings]")
      ->type_name("FILE")
      ->check([](const std::string& s) -> std::string {
        std::error_code ec;
        return std::filesystem::is_regular_file(s, ec) ? std::string() : "no file \"" + s + "\"";
      });
  // An option bound to a vector would otherwise take several values in a row, and "--set a=1 DIR"
  // would swallow DIR as a second setting.
  cli.add_option("--set", o.sets, "Override one setting (repeatable); applied after --config [default: none]")
      ->type_name("KEY=VALUE")
      ->allow_extra_args(false);
  // Held as text so that the validators above word the refusals, not CLI11's own number
  // conversion.
  std::string frames, seconds, fps, fixedDelta, screen;
  auto* fr = cli.add_option("--frames", frames, "Stop after N frames [default: no limit]")
                 ->type_name("N")
                 ->check(WholeNumber(1, kNoMax));
  auto* se = cli.add_option("--seconds", seconds, "Stop after S seconds of unscaled time [default: no limit]")
                 ->type_name("S")
                 ->check(Seconds(1e9));
  // Zero is a valid value here, unlike for --frames, so "not given" has to be told apart by the
  // option pointer and not by the number.
  auto* fp = cli.add_option("--fps", fps,
                            "Force the target frame rate, 0 = unthrottled [default: the scripts' choice, 30 "
                            "from the boot object]")
                 ->type_name("N")
                 ->check(WholeNumber(0, 10000));
  auto* fd = cli.add_option("--fixed-delta", fixedDelta,
                            "Every frame advances time by exactly S seconds (up to 60), unthrottled unless "
                            "--fps is given; the speed check is off unless speed_check is set [default: "
                            "measured wall time]")
                 ->type_name("S")
                 ->check(Seconds(60));
  auto* sc = cli.add_option("--screen", screen, "Virtual screen size [default: 1280x720]")
                 ->type_name("WxH")
                 ->check([](const std::string& s) -> std::string {
                   // Each side is 1 to 99999 without a leading zero, so "0x720" and "1280X720" are
                   // refused. Five digits fit an int, which the std::stoi calls below depend on.
                   static const std::regex re("^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$");
                   return std::regex_match(s, re) ? std::string() : "expected WxH, e.g. 1280x720, got \"" + s + "\"";
                 });
  cli.add_flag("--log-html", o.logHtml, "Write the log to Log.html in the persistent directory");
  cli.add_option("--log", o.logFile,
                 "Append every console line (host, scripts, print, tracebacks) as plain text with time, frame and "
                 "level [default: none]")
      ->type_name("FILE");
  cli.add_flag("--fail-on-error", o.failOnError,
               "End the run with exit status 3 after the frame of the first script error");
  cli.add_flag("--exit-when-updated", o.exitWhenUpdated,
               "End the run once the scripts took over and no download or late unpacking runs");
  cli.add_flag("--console", o.console,
               "Read Lua chunks from stdin between frames and run them in the game (a line, or a block "
               "ended by an empty line); results and errors are printed");
  auto* watch = cli.add_flag("--watch", o.watch,
                             "Reload a script of the --scripts folder when it changes on disk (the old code "
                             "keeps running when the new text has an error)");
  cli.add_option("--dump-scene", o.dumpScene,
                 "Write the scene tree as JSON to FILE at exit and on SIGUSR1 [default: none]")
      ->type_name("FILE")
      ->check([](const std::string& s) -> std::string {
        // Refused now rather than after a whole run: the folder the dump goes into must exist.
        std::error_code ec;
        // A bare "scene.json" has an empty parent path, which would be refused as no folder. Made
        // absolute first, its parent is the working directory.
        const std::filesystem::path parent = std::filesystem::absolute(s, ec).parent_path();
        if (std::filesystem::is_directory(s, ec)) return "\"" + s + "\" is a folder, not a file";
        return std::filesystem::is_directory(parent, ec) ? std::string() : "no folder \"" + parent.string() + "\"";
      });
  cli.add_flag("--dump-api", o.dumpApi, "Print every class, function and enumeration the scripts can use, then exit");
  cli.add_option("--api-docs", o.apiDocs,
                 "Write the script API reference pages into DIR (merging DIR/_notes.md), then exit")
      ->type_name("DIR");
  try {
    // Help and version requests also leave the parse as exceptions, and end up in the ParseError
    // handler. ArgumentMismatch derives from ParseError, so its handler has to stand first.
    cli.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch& e) {
    // An option of one value given twice: CLI11 words it as "At Most 1 required but received 2".
    static const std::regex twice(R"(^(\S+): At Most 1 required but received (\d+)$)");
    // The matches point into the text held by the exception, so they are valid only inside this
    // handler.
    std::cmatch m;
    if (!std::regex_match(e.what(), m, twice)) {
      // Other mismatches keep CLI11's own message, which cli.exit prints.
      exitCode = cli.exit(e) == 0 ? kExitOk : kExitUsage;
      return std::nullopt;
    }
    // For "--frames 1 --frames 2" the groups are "--frames" and "2", giving "--frames: given 2
    // times; give it once".
    std::fprintf(stderr, "%s: given %s times; give it once\nRun with --help for more information.\n",
                 m[1].str().c_str(), m[2].str().c_str());
    exitCode = kExitUsage;
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    // cli.exit prints the help, version or error and returns 0 for the first two. CLI11's own
    // nonzero codes are folded into kExitUsage, the one status documented for a bad command line.
    exitCode = cli.exit(e);
    if (exitCode != 0) exitCode = kExitUsage;
    return std::nullopt;
  }
  // Returns the empty optional itself, so a failed rule can print, set the status and leave in one
  // statement.
  auto refuse = [&exitCode](const std::string& message) -> std::optional<Options> {
    std::fprintf(stderr, "lanthorn: %s\nRun with --help for more information.\n", message.c_str());
    exitCode = kExitUsage;
    return std::nullopt;
  };
  for (const auto& s : o.sets) {
    // The key must not be empty, but the value may be: "url_ver=" passes, "=5" and "url_ver" do
    // not. The find comes first, so front() is never called on an empty string.
    if (s.find('=') == std::string::npos || s.front() == '=')
      return refuse("--set: expected KEY=VALUE, got \"" + s + "\"");
  }
  if (!dir.empty()) {
    if (const std::string why = ExistingFolder()(dir); !why.empty()) {
      std::fprintf(stderr, "DIR: %s\nRun with --help for more information.\n", why.c_str());
      exitCode = kExitUsage;
      return std::nullopt;
    }
    // Tests whether --scripts was given at all, so even the same folder given both ways is
    // refused.
    if (*scripts) return refuse("give the script folder once: as DIR or as --scripts, not both");
    o.noUpdate = true;
    o.scripts = dir;
  }
  // Has to follow the DIR block, which may have filled o.scripts: "lanthorn DIR --watch" is
  // accepted.
  if (*watch && o.scripts.empty()) return refuse("--watch reloads the scripts of a folder: give it with --scripts DIR");
  if (*fr) o.frames = std::stoll(frames);
  if (*se) o.seconds = std::stod(seconds);
  if (*fp) o.fps = std::stoi(fps);
  if (*fd) o.fixedDelta = std::stod(fixedDelta);
  if (*sc) {
    // For "1280x720" x is 4, so the parts are "1280" and "720". The pattern above guarantees
    // exactly one 'x'.
    auto x = screen.find('x');
    o.screen = std::make_pair(std::stoi(screen.substr(0, x)), std::stoi(screen.substr(x + 1)));
  }
  exitCode = kExitOk;
  return o;
}

}  // namespace lt::app
