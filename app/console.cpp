/*
 * Turns bytes from a descriptor into Lua chunks, runs them and prints what they give. Poll drains
 * the descriptor through Feed, which cuts the bytes into lines and queues them; RunPending then
 * joins queued lines into chunks, with block_ holding a chunk still open between calls. The queue
 * lets input arrive before a Lua state exists, since only RunPending needs one.
 */
#include "app/console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "bind/errors.h"
#include "bind/lua.h"
#include "engine/core/log.h"
#include "host/script/lua_manager.h"

namespace lt::app {
namespace {

constexpr const char* kChunkName = "=console";

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Message, then the traceback indented under it.
std::string ErrorText(const LuaError& e) {
  std::string out = e.what();
  std::string_view tb = e.traceback();
  while (!tb.empty()) {
    size_t nl = tb.find('\n');
    std::string_view line = tb.substr(0, nl);
    out += "\n  ";
    if (!line.empty() && line.front() == '\t') {
      out += "  ";
      line.remove_prefix(1);
    }
    out += line;
    // Leaving here matters: for the last line nl + 1 would wrap to 0, nothing would be removed and
    // the loop would not end.
    if (nl == std::string_view::npos) break;
    tb.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace

bool ConsoleChunkIncomplete(lua_State* L, const std::string& chunk) {
  bind::StackGuard guard(L);
  const std::string expr = "return " + chunk;
  if (luaL_loadbuffer(L, expr.data(), expr.size(), kChunkName) == 0) return false;
  lua_pop(L, 1);
  if (luaL_loadbuffer(L, chunk.data(), chunk.size(), kChunkName) == 0) return false;
  const char* msg = lua_tostring(L, -1);
  // The parser names the token it stopped at last, so `if x then` ends in `near '<eof>'` and can
  // go on, while `x = = 1` stops at the second '=' and is a plain error.
  return msg && EndsWith(msg, "'<eof>'");
}

std::string RunConsoleChunk(lua_State* L, const std::string& chunk, bool& ok) {
  bind::StackGuard guard(L);
  lua_pushcfunction(L, bind::TracebackHandler);
  const int handler = lua_gettop(L);
  int status;
  // This load only tests whether the chunk is an expression; 7 is the length of `return `. The
  // function it compiles is popped without being run.
  if (luaL_loadbuffer(L, ("return " + chunk).data(), chunk.size() + 7, kChunkName) == 0) {
    lua_pop(L, 1);
    // An expression. Returned through a call so that it is never a tail call: `error("x")`
    // then keeps its position ("console:1: x") and the chunk stays in the traceback.
    const std::string expr = "return (function(...) return ... end)(" + chunk + "\n)";
    status = luaL_loadbuffer(L, expr.data(), expr.size(), kChunkName);
  } else {
    lua_pop(L, 1);
    status = luaL_loadbuffer(L, chunk.data(), chunk.size(), kChunkName);
  }
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, handler);
  if (status != 0) {
    ok = false;
    return ErrorText(bind::PopError(L, status));
  }
  ok = true;
  std::string out;
  const int top = lua_gettop(L);
  // Results lie directly above the handler: with the handler at index 1, `1, 2` leaves values at 2
  // and 3, joined by a tab. A chunk without results gives an empty string.
  for (int i = handler + 1; i <= top; ++i) {
    if (i > handler + 1) out += '\t';
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, i);
    if (lua_pcall(L, 1, 1, 0) == 0 && lua_isstring(L, -1)) {
      size_t n = 0;
      const char* s = lua_tolstring(L, -1, &n);
      out.append(s, n);
    } else {
      out += luaL_typename(L, i);
    }
    lua_pop(L, 1);
  }
  return out;
}

Console::Console(int fd) : fd_(fd) {
  tty_ = ::isatty(fd) == 1;
  saved_flags_ = ::fcntl(fd, F_GETFL);
  if (saved_flags_ >= 0) ::fcntl(fd, F_SETFL, saved_flags_ | O_NONBLOCK);
  Prompt();
}

Console::~Console() {
  if (saved_flags_ >= 0) ::fcntl(fd_, F_SETFL, saved_flags_);
  if (tty_) std::fputs("\n", stdout);
}

void Console::Prompt() const {
  if (!tty_) return;
  std::fputs(block_.empty() ? "> " : ">> ", stdout);
  std::fflush(stdout);
}

void Console::Feed(const std::string& bytes) {
  partial_ += bytes;
  size_t start = 0;
  // Feeding "ab" and then "c\nd" queues the line "abc" and leaves "d" in partial_ for the next
  // call.
  for (size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = partial_.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    TakeLine(std::move(line));
  }
  partial_.erase(0, start);
}

void Console::TakeLine(std::string line) { lines_.push_back(std::move(line)); }

void Console::Poll() {
  if (!eof_) {
    char buf[4096];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      // A pipe whose writer has closed may report POLLHUP alone, so that must lead to the read
      // too: its return of 0 is what sets eof_.
      if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) break;
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) {
        Feed(std::string(buf, static_cast<size_t>(n)));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
      // End of input (or a descriptor that cannot be read): what is left is the last line,
      // and an open block ends with it.
      eof_ = true;
      if (!partial_.empty()) TakeLine(std::move(partial_));
      partial_.clear();
      // The empty line closes a block left open, just as typing one would; with no open block
      // RunPending skips it.
      lines_.emplace_back();
      break;
    }
  }
  LuaState* st = LuaManager::Instance().LuaState_();
  if (st && st->L()) RunPending(st->L());
}

void Console::RunPending(lua_State* L) {
  while (!lines_.empty()) {
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    std::string chunk;
    if (block_.empty()) {
      if (line.empty()) continue;
      if (ConsoleChunkIncomplete(L, line)) {
        block_ = std::move(line);
        Prompt();
        continue;
      }
      chunk = std::move(line);
    } else if (line.empty()) {
      chunk = std::move(block_);
      // A moved-from string has no guaranteed content, and block_.empty() decides both the prompt
      // and how the next line is taken.
      block_.clear();
    } else {
      block_ += '\n';
      block_ += line;
      if (ConsoleChunkIncomplete(L, block_)) {
        Prompt();
        continue;
      }
      chunk = std::move(block_);
      block_.clear();
    }
    bool ok = false;
    const std::string out = RunConsoleChunk(L, chunk, ok);
    // The --log file keeps the session too: what was typed, then what it printed.
    std::string typed = "> " + chunk;
    // Stepping by 4 passes the inserted text, whose own newline would otherwise be found again
    // without end.
    for (size_t at = 0; (at = typed.find('\n', at)) != std::string::npos; at += 4) typed.replace(at, 1, "\n>> ");
    Debug::AppendToLogFile(typed);
    if (!out.empty()) Debug::AppendToLogFile(out);
    if (ok) {
      if (!out.empty()) std::printf("%s\n", out.c_str());
      std::fflush(stdout);
    } else {
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n", out.c_str());
      std::fflush(stderr);
    }
    Prompt();
  }
}

}  // namespace lt::app
