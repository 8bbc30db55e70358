// Runs a shell command to its end and keeps what it printed: the one way the executable tests
// start a short-lived `lanthorn` (or another tool) and read its exit status. The command's
// standard error joins its standard output, in order.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace lt::test {

struct ShellResult {
  int code = -1;    // the exit status; -1 when the command could not start or was killed
  std::string out;  // standard output and standard error together
};

inline ShellResult RunShell(const std::string& cmd) {
  ShellResult r;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The built `lanthorn` with `args`.
inline ShellResult RunLanthorn(const std::string& args) {
  return RunShell(std::string(LANTHORN_BIN_DIR) + "/lanthorn " + args);
}

}  // namespace lt::test
