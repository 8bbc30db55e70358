// A `lanthorn` that keeps running while the test talks to it: its standard input is a pipe the
// test writes to, its stdout and stderr go, in order, to one file the test reads. Every wait
// is bounded; a run that does not end is killed.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/run_fixture.h"

namespace lt::testing {

namespace fs = std::filesystem;

// A folder of its own per test (mkdtemp) with a script folder in it.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "lanthorn-live-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "scripts");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void Script(const std::string& name, const std::string& text) {
    fs::create_directories((dir_ / "scripts" / name).parent_path());
    std::ofstream(dir_ / "scripts" / name, std::ios::binary | std::ios::trunc) << text;
  }
  // The script folder run as it is, a private persistent folder.
  std::vector<std::string> Common() const {
    return {(dir_ / "scripts").string(), "--persistent", (dir_ / "persist").string()};
  }
  // Common() followed by `extra`.
  std::vector<std::string> Args(std::initializer_list<std::string> extra) const {
    std::vector<std::string> a = Common();
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
  fs::path dir_;
};

class LiveRun {
 public:
  // lanthorn with `args`.
  LiveRun(const std::vector<std::string>& args, const fs::path& output) : output_(output) {
    std::vector<std::string> text{std::string(LANTHORN_BIN_DIR) + "/lanthorn"};
    text.insert(text.end(), args.begin(), args.end());
    Start(text, {});
  }
  // A shell script run in `cwd` with the build's executables first on PATH, as a person
  // following the docs runs it. It runs in a process group of its own, all killed when it
  // has to be.
  LiveRun(const std::string& script, const fs::path& cwd, const fs::path& output) : output_(output) {
    Start({"/bin/sh", "-c", script}, cwd);
  }
  ~LiveRun() {
    CloseInput();
    if (pid_ > 0 && !ended_) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

 private:
  void Start(std::vector<std::string> text, const fs::path& cwd) {
    std::vector<char*> argv;
    for (auto& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path output = output_;
    int in[2];
    if (::pipe(in) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      if (!cwd.empty()) {
        if (::chdir(cwd.c_str()) != 0) _exit(126);
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (std::string(LANTHORN_BIN_DIR) + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
      }
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0) _exit(126);
      ::dup2(in[0], 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::close(in[0]);
      ::close(in[1]);
      ::close(out);
      ::execv(argv[0], argv.data());
      _exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);  // (either side may win the race; both ask the same)
    ::close(in[0]);
    input_ = in[1];
    ::signal(SIGPIPE, SIG_IGN);  // a child that ended must fail the test, not kill it
  }

 public:
  bool started() const { return pid_ > 0 && input_ >= 0; }
  pid_t pid() const { return pid_; }

  bool Send(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  void CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  std::string Output() const { return ReadFile(output_); }

  // Waits until the output from byte `from` on holds `what` at least `times` times; false
  // after `limit` or when the run ended without it.
  bool WaitFor(const std::string& what, size_t times = 1, size_t from = 0,
               std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto seen = [&] {
      const std::string out = Output();
      return from <= out.size() && Occurrences(out.substr(from), what) >= times;
    };
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (seen()) return true;
      if (ended_ || ::waitpid(pid_, &status_, WNOHANG) == pid_) {
        ended_ = true;
        return seen();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The exit status once the run ended; -1 when it had to be killed after `limit`.
  int Wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended_ && std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid_, &status_, WNOHANG) == pid_)
        ended_ = true;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended_) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      ended_ = true;
      return -1;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  fs::path output_;
  pid_t pid_ = -1;
  int input_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

}  // namespace lt::testing
