/*
 * Turns a script name into bytes by trying an ordered list of files and then an optional bundle
 * callback. Load and Searched share the name check and the candidate list, so an error message
 * names the same places in the order Load tried them. The folders and the callback live in the
 * process-wide instance and are set before loading.
 */
#include "host/script/script_loader.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/io/paths.h"

namespace lt {
namespace {

// Binary mode keeps precompiled chunks intact. An empty file yields empty text, which still counts
// as found, unlike nullopt.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(s).str();
}

bool EndsWith(const std::string& s, const std::string& tail) {
  // The size test comes first because the unsigned subtraction would wrap for a short string.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

ScriptLoader& ScriptLoader::Get() {
  static ScriptLoader loader;
  return loader;
}

void ScriptLoader::Reset() { *this = ScriptLoader(); }

bool ScriptLoader::IsSafeName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos ||
      name.find('\\') != std::string::npos)
    return false;
  // Only a whole ".." segment is refused: "a/../b" fails, while "a..b" passes.
  std::stringstream parts(name);
  std::string seg;
  while (std::getline(parts, seg, '/'))
    if (seg == "..") return false;
  return true;
}

std::vector<std::string> ScriptLoader::CandidateFiles(const std::string& name) const {
  std::vector<std::string> files;
  const std::string withLua = EndsWith(name, ".lua") ? name : name + ".lua";
  if (!dev_folder_.empty()) {
    // The suffix comes off before dots become slashes, so "ui.login.lua" gives "ui/login.lua"
    // rather than "ui/login/lua.lua".
    std::string dotted = EndsWith(name, ".lua") ? name.substr(0, name.size() - 4) : name;
    for (char& c : dotted)
      if (c == '.') c = '/';
    for (const std::string& rel : {name, withLua, dotted + ".lua"}) {
      std::string path = dev_folder_ + "/" + rel;
      // Forms can coincide: "Main" yields DIR/Main and DIR/Main.lua, and its dotted form repeats
      // the second, which is dropped.
      if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(std::move(path));
    }
  }
  std::string root = builtin_root_.empty() ? Paths::ExecutableDir() : builtin_root_;
  // The built-in folder keeps dots as they are: "ui.login" is looked up as Lua/ui.login.lua.
  files.push_back(root + "/Lua/" + withLua);
  return files;
}

std::optional<ScriptLoader::Found> ScriptLoader::Load(const std::string& name) const {
  if (!IsSafeName(name)) return std::nullopt;
  for (const std::string& path : CandidateFiles(name))
    if (auto bytes = ReadFile(path)) return Found{std::move(*bytes), path};
  if (bundle_) {
    // The bundle receives the name exactly as passed, without an added ".lua".
    if (auto bytes = bundle_(name)) return Found{std::move(*bytes), "bundle:lua/" + name};
  }
  return std::nullopt;
}

std::string ScriptLoader::Searched(const std::string& name) const {
  if (!IsSafeName(name)) return "\n\tno file: '" + name + "' is refused (a module name, not a path)";
  std::string out;
  for (const std::string& path : CandidateFiles(name)) out += "\n\tno file '" + path + "'";
  if (bundle_) out += "\n\tno entry '" + name + "' in bundle 'lua'";
  return out;
}

}  // namespace lt
