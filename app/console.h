// The console of a running game (`lanthorn --console`): Lua chunks read from standard input
// between frames run in the game's own state, and their results or errors (with the
// traceback) are printed.
//
// Input is read without ever blocking the frame loop: the descriptor is made non-blocking and
// polled with a zero timeout once per frame, so a pipe (a test, a bot, another program) can
// drive a running client as well as a person at a terminal can.
//
// A chunk is a line, or a block: a line that does not compile because its text ended too
// early (an open `function ... `, `if ... `) starts a block, which takes further lines until it
// compiles; an empty line ends a block as it stands (a block still not compiling then shows
// its syntax error). Each chunk is first tried as `return <chunk>`, so that an expression such
// as `1+1` prints its value; when that does not compile, as the statements it is.
//
// With --log, the log file keeps the session: each chunk as typed ("> " before its first line,
// ">> " before the others) and what it printed.
//
// Chunks wait, in order, until the game's script runtime exists (it is created at hand-over).
// The end of input stops reading; the game goes on.
#pragma once

#include <deque>
#include <string>

struct lua_State;

namespace lt::app {

class Console {
 public:
  // Reads from `fd` (made non-blocking). A prompt is printed only when it is a terminal.
  explicit Console(int fd);
  // Gives the descriptor back as it was found (a terminal shared with the shell must not
  // stay non-blocking after the run).
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Between frames: reads what is available and runs every complete chunk when the runtime
  // exists.
  void Poll();

  // Feeds text as if read (for the frame loop this is what Poll does with the bytes it read).
  void Feed(const std::string& bytes);
  // Takes the lines read so far into chunks and runs each complete one in `L`; results go
  // to stdout, errors to stderr.
  void RunPending(lua_State* L);

  bool at_end() const { return eof_; }

 private:
  void TakeLine(std::string line);
  void Prompt() const;
  int fd_;
  int saved_flags_ = -1;
  bool tty_ = false;
  bool eof_ = false;
  std::string partial_;            // bytes after the last newline
  std::deque<std::string> lines_;  // whole lines not taken yet (chunking needs the runtime)
  std::string block_;              // lines of an open block
};

// Runs one chunk in L as the console does (expression first, then statements) and returns
// what it printed: the results separated by tabs, or the error with its traceback. `ok`
// tells which.
std::string RunConsoleChunk(lua_State* L, const std::string& chunk, bool& ok);
// True when `chunk` fails to compile only because its text ended too early.
bool ConsoleChunkIncomplete(lua_State* L, const std::string& chunk);

}  // namespace lt::app
