// A scenario kept as a script folder of the source tree (tests/app/<folder>): its files copied
// into the run's script folder and run by the real `lanthorn` for a number of frames of a fixed
// delta, unthrottled and without the update.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

#include "tests/app/run_fixture.h"

namespace lt::testing {

class ScenarioFixture : public RunFixture {
 protected:
  void CopyScenario(const std::string& folder, std::initializer_list<const char*> files) {
    const fs::path src = fs::path(LANTHORN_SOURCE_DIR) / "tests" / "app" / folder;
    for (const char* f : files) fs::copy_file(src / f, scripts() / f);
  }
  RunResult RunScenario(const std::string& frames) {
    return Lanthorn({"--no-update", "--scripts", scripts().string(), "--persistent", persistent().string(), "--fps",
                     "0", "--fixed-delta", "0.0333", "--frames", frames});
  }
};

}  // namespace lt::testing
