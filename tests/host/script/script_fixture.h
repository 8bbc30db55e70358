// A real script context for host tests: a fresh World, the script host's types, a script
// folder in a temporary directory that tests fill, the runtime created, frames stepped with a
// fixed delta, and every log line captured.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "host/logic/register_logic.h"
#include "host/script/lua_manager.h"
#include "host/script/register_script.h"
#include "host/script/script_loader.h"
#include "tests/support/temp_dir.h"

namespace lt::test {

struct LogLine {
  LogType type;
  std::string text;
};

class ScriptFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("lanthorn-script");  // ours alone, whatever else runs on the machine
    std::filesystem::create_directories(dir_ / "dev");
    std::filesystem::create_directories(dir_ / "builtin" / "Lua");
    ScriptLoader::Get().Reset();
    ScriptLoader::Get().set_dev_folder((dir_ / "dev").string());
    ScriptLoader::Get().set_builtin_root((dir_ / "builtin").string());
    world_ = std::make_unique<World>();
    listener_ = Debug::AddListener([this](const std::string& m, const std::string&, LogType t) {
      logs_.push_back({t, m});
    });
    RegisterScriptHost();
    RegisterLogicHost();
  }

  void TearDown() override {
    LuaManager::Instance().Destroy();
    world_->Shutdown();
    world_.reset();
    Debug::RemoveListener(listener_);
    ScriptLoader::Get().Reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void Script(const std::string& name, const std::string& text, const char* where = "dev") {
    auto p = dir_ / where / (std::string(where) == "builtin" ? "Lua/" + name : name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }

  LuaState& Lua() {
    if (!LuaManager::Instance().LuaState_()) LuaManager::Instance().Create();
    return *LuaManager::Instance().LuaState_();
  }
  void Run(const std::string& code) { Lua().DoString(code, "=test"); }
  template <class T>
  T Eval(const std::string& expr) {
    Run("__result = " + expr);
    return Lua().GetGlobal("__result").As<T>();
  }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world_->Step(1.0f / 30);
  }

  bool Logged(const std::string& text, LogType type) const {
    return std::any_of(logs_.begin(), logs_.end(), [&](const LogLine& l) { return l.type == type && l.text == text; });
  }
  bool LoggedContaining(const std::string& part) const {
    return std::any_of(logs_.begin(), logs_.end(),
                       [&](const LogLine& l) { return l.text.find(part) != std::string::npos; });
  }
  // Index of the first line equal to text, or -1.
  int IndexOf(const std::string& text) const {
    for (size_t i = 0; i < logs_.size(); ++i)
      if (logs_[i].text == text) return static_cast<int>(i);
    return -1;
  }

  std::filesystem::path dir_;
  std::unique_ptr<World> world_;
  std::vector<LogLine> logs_;
  int listener_ = 0;
};

}  // namespace lt::test
