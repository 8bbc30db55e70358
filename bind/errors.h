// Errors crossing the Lua/C++ boundary, in both directions.
//
// Invariants:
//  * A C++ exception never unwinds through a Lua frame unconverted: every lua_CFunction that
//    the binding layer creates runs its body inside Protect(), which turns a std::exception
//    into a Lua error carrying its message. Only std::exception is caught there: LuaJIT raises
//    its own errors as foreign exceptions on x64, and those must keep unwinding, so a
//    catch (...) would break Lua error propagation.
//  * A Lua error reaching host code (through LuaState or LuaRef) arrives as lt::LuaError with
//    the Lua message and the traceback taken where the error was raised.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "bind/lua.h"
#include "engine/core/log.h"

namespace lt {

// A Lua error seen by host code. what() is the Lua message (with its "chunk:line:" prefix
// when Lua gave one); traceback() is the Lua stack at the point of the error.
class LuaError : public TracedError {
 public:
  explicit LuaError(const std::string& message, std::string traceback = {})
      : TracedError(message, std::move(traceback)) {}
  // Message and traceback on separate lines, as a log line wants them.
  std::string full() const {
    return traceback().empty() ? std::string(what()) : std::string(what()) + "\n" + traceback();
  }
};

namespace bind {

// Thrown by argument conversions and dispatch; the boundary prefixes the operation's name.
class ArgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises a Lua error "<where><operation>: <message>" from inside a lua_CFunction. Never returns.
// Call only with no live C++ objects that need destructors on the path to the caller's Protect.
[[noreturn]] void RaiseError(lua_State* L, std::string_view operation, std::string_view message);

// Runs body() (returning the number of results) and turns a std::exception into a Lua error
// whose message names `operation` ("GameObject:SetActive: object destroyed"). The operation
// is a const char* so that building it costs nothing on the success path.
// Pushes "<where><operation>: <message>" (the failure path of Protect, kept out of line).
[[gnu::cold]] void PushOperationError(lua_State* L, const char* operation, const char* message);

// Scripts and the host can call each other in a loop (a click handler that clicks, a
// message handler that dispatches its own message, DoString running itself): each round adds
// host and VM frames to the C stack, which Lua's own recursion limit does not see. Every
// entry into a bound C function counts here; past kMaxHostCallDepth nested entries on one
// thread the call raises "host call depth exceeded" instead of running, so the loop ends as
// a script error and the C stack is never exhausted. The figure is LuaJIT's own C-call limit.
inline constexpr int kMaxHostCallDepth = 200;
inline constinit thread_local int host_call_depth = 0;

// Counts one entry for its scope. Lua errors unwind C++ frames on this platform (LuaJIT's
// errors are foreign exceptions on x64), so the count is given back on every path out.
struct HostCallScope {
  HostCallScope() noexcept { ++host_call_depth; }
  ~HostCallScope() { --host_call_depth; }
  HostCallScope(const HostCallScope&) = delete;
  HostCallScope& operator=(const HostCallScope&) = delete;
};

// Raises "<where><operation>: host call depth exceeded".
[[noreturn, gnu::cold]] void RaiseHostCallDepth(lua_State* L, const char* operation);

template <class F>
int Protect(lua_State* L, const char* operation, F&& body) {
  if (host_call_depth >= kMaxHostCallDepth) [[unlikely]]
    RaiseHostCallDepth(L, operation);
  HostCallScope scope;
  try {
    return body();
  } catch (const std::exception& e) {
    // Push inside the handler (e is alive here); raise outside it, with nothing left to unwind.
    PushOperationError(L, operation, e.what());
  }
  return lua_error(L);
}

// The traceback message handler used by every protected call the host makes: turns the error
// value into a table {message, traceback}. Stored once per state (see LuaState).
int TracebackHandler(lua_State* L);

// The traceback of the script calls under way on L (empty when no script function is running),
// for an error raised by the host on a script's behalf that Lua's handler never saw.
std::string CallerTraceback(lua_State* L);

// After a failed lua_pcall with TracebackHandler: pops the error value and builds a LuaError.
LuaError PopError(lua_State* L, int status);
// The failure paths of LuaRef::Call, kept out of line so that the call path stays small
// enough to inline: the error value is popped, then `below` more values (the handler), then
// the LuaError is thrown.
[[noreturn, gnu::cold]] void ThrowCallError(lua_State* L, int status, int below);
[[noreturn, gnu::cold]] void ThrowStateReleased();

// Writes the missing-function line for a global function looked up by (dotted) name.
void LogMissingFunction(std::string_view name);

}  // namespace bind
}  // namespace lt
