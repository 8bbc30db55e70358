// The JSON lines files the dev server keeps (collector requests, game frames): one object per
// line, written whole and flushed under the file's lock, so a reader never sees half a line
// and a crash loses at most the line being written. Text that is not valid UTF-8 is written
// with replacement characters rather than refused.
#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace lt::devserver {

// The current UTC time as "YYYY-MM-DDTHH:MM:SS.mmmZ".
inline std::string NowIso() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const std::time_t secs = std::time_t(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
  return buf;
}

inline void AppendJsonLine(std::FILE* f, std::mutex& mu, const nlohmann::json& line) {
  if (!f) return;
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::lock_guard lock(mu);
  std::fputs(text.c_str(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

}  // namespace lt::devserver
