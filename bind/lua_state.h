// LuaState: owns one lua_State with the standard libraries and "bit" open, the traceback
// handler, the binding layer's own globals (IsNull) and the script file loader hook.
//
// Invariants:
//  * The state is closed once, by Close() or the destructor; every LuaRef made from it reads
//    released from then on (shared alive token), so refs may outlive the state.
//  * The file loader is consulted by DoFile and by `require` (a searcher placed first in
//    package.loaders, given the module name exactly as the script wrote it). The bytes reach
//    the runtime unchanged (source or precompiled chunk).
//  * Modules come from the file loader (and package.preload) only: LuaJIT's searchers of
//    package.path and package.cpath are removed and package.loadlib loads nothing, so no
//    script reaches the working directory, the system's Lua folders or a native library.
//  * Every Lua error reaching the host from here is an lt::LuaError with the traceback.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bind/errors.h"
#include "bind/lua.h"
#include "bind/ref.h"

namespace lt {

struct LoadedChunk {
  std::string bytes;      // source text or precompiled chunk
  std::string chunkname;  // name for messages and tracebacks; empty: the requested name
};

// Finds a script by name; nullopt when no source has it.
using FileLoader = std::function<std::optional<LoadedChunk>(const std::string& name)>;
// Where the loader looked for a name it did not find, as Lua's require lists it: one
// "\n\tno file '...'" (or similar) line per place.
using SearchReport = std::function<std::string(const std::string& name)>;

class LuaState {
 public:
  LuaState();
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  // The raw state (nullptr once closed).
  lua_State* L() const { return L_; }
  bool IsOpen() const { return L_ != nullptr; }
  // Closes the state; refs read released afterwards. Idempotent.
  void Close();

  void SetFileLoader(FileLoader loader, SearchReport searched = {}) {
    loader_ = std::move(loader);
    searched_ = std::move(searched);
  }
  const FileLoader& file_loader() const { return loader_; }
  // "cannot load file '<name>'" followed by the places the loader searched.
  std::string NotFoundMessage(const std::string& name) const;

  // Compiles and runs `code` as a chunk named `chunkname` ("=name" style accepted as is; a
  // plain name is shown as given). Throws LuaError on a compile or run error.
  void DoString(std::string_view code, const std::string& chunkname = "=(string)");
  // Reads `name` through the file loader and runs it; throws LuaError NotFoundMessage(name)
  // when the loader has no such file (or no loader is set).
  void DoFile(const std::string& name);
  void RunFile(const std::string& name) { DoFile(name); }

  // The value at a dotted name ("EntityModule.GetPlayerNumProp") walked from the globals;
  // an empty ref when any step is missing or not indexable.
  LuaRef GetGlobal(std::string_view dotted) const;
  // As GetGlobal, but only functions; a missing function writes the missing-function line.
  LuaRef GetFunction(std::string_view dotted) const;
  template <class T>
  void SetGlobal(const char* name, T&& value) {
    bind::StackGuard guard(L_);
    bind::Push(L_, std::forward<T>(value));
    lua_setglobal(L_, name);
  }
  // Convenience: GetFunction(dotted).Call<R>(args...), R's empty value when missing.
  template <class R = void, class... A>
  R CallGlobal(std::string_view dotted, A&&... args) {
    LuaRef f = GetFunction(dotted);
    if (!f) {
      if constexpr (std::is_void_v<R>)
        return;
      else
        return R{};
    }
    return f.Call<R>(std::forward<A>(args)...);
  }

  const std::shared_ptr<StateToken>& token() const { return token_; }
  // The LuaState that owns a raw state (nullptr for states not made here).
  static LuaState* From(lua_State* L);

 private:
  static int RequireSearcher(lua_State* L);
  lua_State* L_ = nullptr;
  std::shared_ptr<StateToken> token_;
  FileLoader loader_;
  SearchReport searched_;
};

}  // namespace lt
