// Runs the real `lanthorn` on a script folder written by the test: its own temporary folder
// (mkdtemp), stdout and stderr kept apart (in files, so nothing blocks on a full pipe), and a
// bounded wait that kills a run that does not end.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace lt::testing {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

struct RunResult {
  int code = -1;  // exit status; -1 when killed or not started
  std::string out, err;
};

class RunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "lanthorn-run-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "scripts");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void Script(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / "scripts" / name, std::ios::binary) << text;
  }
  fs::path scripts() const { return dir_ / "scripts"; }
  fs::path persistent() const { return dir_ / "persist"; }

  // The usual run: the script folder as the positional DIR, a private persistent directory,
  // unthrottled frames.
  std::vector<std::string> Common() const {
    return {scripts().string(), "--persistent", persistent().string(), "--fps", "0"};
  }

  // Runs lanthorn with `args`. `whileRunning`, when given, is called with the child's pid and
  // the stderr file once the child started (to signal it, say); the run is killed after
  // `limit` if it has not ended by then.
  RunResult Lanthorn(const std::vector<std::string>& args,
                     const std::function<void(pid_t, const fs::path&)>& whileRunning = {},
                     std::chrono::seconds limit = std::chrono::seconds(120)) {
    const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    const std::string bin = std::string(LANTHORN_BIN_DIR) + "/lanthorn";
    std::vector<std::string> argvText{bin};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    RunResult r;
    const pid_t pid = ::fork();
    if (pid < 0) return r;
    if (pid == 0) {
      if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(126);
      ::execv(bin.c_str(), argv.data());
      _exit(127);
    }
    if (whileRunning) whileRunning(pid, err);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid, &status, WNOHANG) == pid)
        ended = true;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "lanthorn did not end within " << limit.count() << " s";
    } else if (WIFEXITED(status)) {
      r.code = WEXITSTATUS(status);
    }
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
  }

  fs::path dir_;
};

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace lt::testing
