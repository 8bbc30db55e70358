// Test helper: routes engine console lines into a list for the life of the object.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/log.h"

namespace lt::testing {

struct ConsoleLine {
  LogType type;
  std::string text;
  bool operator==(const ConsoleLine& o) const = default;
};

class ConsoleCapture {
 public:
  ConsoleCapture() {
    previous_ = Debug::SetConsoleSink([this](LogType t, std::string_view m) { lines.push_back({t, std::string(m)}); });
  }
  ~ConsoleCapture() { Debug::SetConsoleSink(std::move(previous_)); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::vector<ConsoleLine> lines;  // written under the console's own lock

 private:
  ConsoleSink previous_;
};

}  // namespace lt::testing
