// Reload on change (`lanthorn --watch`): a script file of the development folder that changes
// on disk is run again in the running game, so that an edit shows without a restart.
//
// What a reload does, by what the file is to the running game:
//   * the script of one or more script behaviours (their LuaFile_): each behaviour re-executes
//     it (the new table gets Awake and its events registered again);
//   * a module loaded with require (a table in package.loaded): the file runs and the table it
//     returns updates the loaded table in place: its functions replace the old ones and keys
//     the old table lacks are added, while values the old table holds (the module's state)
//     stay; every holder of the module sees the new functions, and the new functions'
//     references to their own module table are pointed at the loaded one;
//   * anything else (Main, files run for their globals): the file runs again, as the runtime
//     manager runs a file.
// The new text is compiled first: a syntax error is logged with the file's name and changes
// nothing, the old code keeps running. Every reload writes a log line naming the file.
//
// Changes are found by polling the files' modification times and sizes once every
// `every_frames` frames (a few stat calls; never blocks the frame).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace lt::app {

class Watch {
 public:
  explicit Watch(std::string folder, int every_frames = 10);

  // Between frames.
  void Poll();

  // The module name a file of the folder is loaded by: "ui/login.lua" -> "ui.login".
  static std::string ModuleName(const std::string& relative);

  // Reloads one module in the running game (see above); false when the new text was refused
  // or raised an error.
  static bool Reload(const std::string& module, const std::string& shown_name);

 private:
  struct Stamp {
    std::filesystem::file_time_type mtime;
    uintmax_t size = 0;
    bool operator==(const Stamp&) const = default;
  };
  std::map<std::string, Stamp> Scan() const;

  std::string folder_;
  int every_;
  long long frame_ = 0;
  bool scanned_ = false;
  std::map<std::string, Stamp> stamps_;  // relative path -> last seen
};

}  // namespace lt::app
