// Content packed by the real `lanthorn-pack` and fetched by the real `lanthorn` through the update
// path from the real dev server on loopback: a content folder with the base bundles and a Main
// script, the test's own bundles added to its content.json, then one packed run.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/app/update_fixture.h"

namespace lt::updtest {

class PackedContentTest : public UpdateTest {
 protected:
  // Writes the content folder: the base bundles and `mainLua` as the Main script.
  void WriteMain(const std::string& mainLua) {
    ContentSpec c;
    c.bundles = BaseBundles();
    c.mainLua = mainLua;
    WriteContent(src(), c);
  }

  // Adds manifest entries (each starting with ",\n  {") after the last bundle of content.json.
  void AddBundles(const std::string& entries) {
    std::string json = ReadAll(src() / "content.json");
    json.insert(json.rfind("\n ]}"), entries);
    WriteAll(src() / "content.json", json);
  }

  // Starts the dev server, packs the content for it and runs lanthorn on the update path with
  // `extra` after the update arguments; the server is up for the whole run. `fps` paces the
  // frames (0: unthrottled).
  ::testing::AssertionResult PackAndRun(RunResult& run, const std::string& extra = " --seconds 60", int fps = 0) {
    DevServer server(www(), dir_);
    if (server.url().empty()) return ::testing::AssertionFailure() << "the dev server did not start";
    ::testing::AssertionResult packed = Pack(src(), packaged(), www() / "server", {server.url() + "/server/"});
    if (!packed) return packed;
    std::string args = Args(server.url());
    if (fps != 0) args.replace(args.find("--fps 0"), 7, "--fps " + std::to_string(fps));
    run = Lanthorn(args + extra);
    return ::testing::AssertionSuccess();
  }
};

}  // namespace lt::updtest
