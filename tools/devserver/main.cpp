// lanthorn-devserver: the other side of the host for development and tests, on loopback only.
//
//   lanthorn-devserver [--root DIR] [--http-port P] [--collector-log FILE] [--faults FILE]
//                      [--game-port Q] [--game-log FILE] [--scramble N] [--config FILE]
//                      [--set KEY=VALUE]...
//
// The HTTP side always runs (files under --root, the collector endpoints, the control
// endpoints); the game port runs when --game-port is given. When ready, it prints
// "http://127.0.0.1:PORT" and then, with a game port, "tcp://127.0.0.1:PORT", one line each,
// flushed, and nothing else on standard output; notes and errors go to standard error. SIGINT
// and SIGTERM stop both servers and the process exits with 0. A bad option, an unreadable
// faults file or a port that cannot be bound prints one "lanthorn-devserver: error: ..." line
// and exits with 1.
//
// Signals are blocked before any thread starts, so every thread inherits the mask and only the
// main thread, waiting in sigwait, ever takes them.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "host/net/frame.h"
#include "tools/devserver/faults.h"
#include "tools/devserver/game_server.h"
#include "tools/devserver/http_server.h"

namespace {

struct File {
  std::FILE* f = nullptr;
  ~File() {
    if (f) std::fclose(f);
  }
};

int Run(int argc, char** argv) {
  CLI::App app{"lanthorn-devserver: version server, collector and game server on loopback"};
  std::string root, collector_log, faults_file, game_log, config;
  int http_port = 0;
  std::optional<int> game_port;
  std::optional<int> scramble;
  std::vector<std::string> sets;
  app.add_option("--root", root, "directory served over HTTP")->check(CLI::ExistingDirectory);
  app.add_option("--http-port", http_port, "HTTP port (0 picks a free port)")->check(CLI::Range(0, 65535));
  app.add_option("--collector-log", collector_log, "JSON lines file of collector requests");
  app.add_option("--faults", faults_file, "JSON fault rules (docs/devserver.md)");
  app.add_option("--game-port", game_port, "game server port (0 picks a free port)")->check(CLI::Range(0, 65535));
  app.add_option("--game-log", game_log, "JSON lines file of client frames on the game port");
  app.add_option("--scramble", scramble, "the scramble constant (overrides the setting scramble)")
      ->check(CLI::Range(0, 255));
  app.add_option("--config", config, "config file whose settings are read (scramble)");
  app.add_option("--set", sets, "setting override KEY=VALUE");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  try {
    if (!config.empty()) lt::Settings::LoadFile(config);
    for (const auto& s : sets) lt::Settings::SetFromAssignment(s);
    const uint8_t constant = scramble ? uint8_t(*scramble) : lt::net::ScrambleConstantFromSettings();

    lt::devserver::Faults faults;
    if (!faults_file.empty()) faults.Replace(lt::devserver::LoadFaultsFile(faults_file));

    File collector, games;
    if (!collector_log.empty() && !(collector.f = std::fopen(collector_log.c_str(), "a")))
      throw std::runtime_error(collector_log + ": cannot be opened for writing");
    if (!game_log.empty() && !(games.f = std::fopen(game_log.c_str(), "a")))
      throw std::runtime_error(game_log + ": cannot be opened for writing");

    std::optional<lt::devserver::GameServer> game;
    int tcp = 0;
    if (game_port) {
      game.emplace(faults, constant, games.f);
      tcp = game->Start(*game_port);
    }
    lt::devserver::HttpOptions opts;
    if (!root.empty()) opts.root = root;
    opts.collector_log = collector.f;
    lt::devserver::HttpServer http(opts, faults, game ? &*game : nullptr);
    const int port = http.Start(http_port);

    std::printf("http://127.0.0.1:%d\n", port);
    if (game) std::printf("tcp://127.0.0.1:%d\n", tcp);
    std::fflush(stdout);

    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    int sig = 0;
    sigwait(&set, &sig);
    std::fprintf(stderr, "lanthorn-devserver: stopping on signal %d\n", sig);
    http.Stop();
    if (game) game->Stop();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lanthorn-devserver: error: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return Run(argc, argv);
}
