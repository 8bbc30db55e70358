// The script file loader: where the text of a script named by RunLuaFile, a script behaviour
// or the scripts' own `require` comes from. Sources, first hit wins:
//   1. the development folder (`lanthorn --scripts DIR`): DIR/name, DIR/name.lua, with the dots
//      of a module name read as folder separators (`require "ui.login"` -> DIR/ui/login.lua);
//   2. the built-in resource folder shipped beside the executable: "Lua/" + name, with ".lua"
//      appended unless the name already ends in it;
//   3. the "lua" bundle's text asset named exactly `name` (installed by the resource manager).
// The bytes reach the runtime unchanged (text or a precompiled chunk).
//
// Names are module names, never paths: one with a ".." segment, a leading "/", a backslash or
// a NUL is refused (nothing is read), so a script cannot make the loader read outside its
// folders.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lt {

class ScriptLoader {
 public:
  using BundleSource = std::function<std::optional<std::string>(const std::string& name)>;

  static ScriptLoader& Get();

  void set_dev_folder(std::string dir) { dev_folder_ = std::move(dir); }
  const std::string& dev_folder() const { return dev_folder_; }
  // The folder that holds "Lua/"; the executable's folder by default.
  void set_builtin_root(std::string dir) { builtin_root_ = std::move(dir); }
  const std::string& builtin_root() const { return builtin_root_; }
  void set_bundle_source(BundleSource src) { bundle_ = std::move(src); }

  struct Found {
    std::string bytes;
    std::string origin;  // the file path or "bundle:lua/<name>", for messages
  };
  // The first source that has `name`; nullopt when none has it or the name is refused.
  std::optional<Found> Load(const std::string& name) const;
  // Where Load looks for `name`, in its order, as Lua's require lists the places it tried:
  // "\n\tno file 'DIR/Main.lua'" per file, "\n\tno entry 'Main' in bundle 'lua'"; for a
  // refused name, one line saying so.
  std::string Searched(const std::string& name) const;
  static bool IsSafeName(const std::string& name);

  void Reset();

 private:
  // The files Load tries for a safe name, in order (the dev folder's forms, then built-in).
  std::vector<std::string> CandidateFiles(const std::string& name) const;
  std::string dev_folder_;
  std::string builtin_root_;
  BundleSource bundle_;
};

}  // namespace lt
