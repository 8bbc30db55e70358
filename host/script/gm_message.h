// GMMessage: the scripts' HTTP form posts. Each post is a frame task hosted by the frame-rate
// counter (FPSCounter) of the logic scene object (Helper.mainLogicObj, the counter added when
// missing), so it lives as long as that object; its result goes to the
// global script table "WWWTableTemp" (shared with the script behaviours' GET requests: "isDone",
// "text", "error"), which is then handed to the script's callback, when one is given.
//
// AuthDic holds the extra request headers that SendWWWPostHead adds, in the order they were
// added; a name is present at most once.
//
// WWWForm is the form scripts build (`WWWForm.New()`, `form:AddField(name, value)`); its body
// is the application/x-www-form-urlencoded encoding of the fields in order.
//
// Frame thread only. Requests may overlap; each writes the shared table just before calling
// its own callback.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bind/ref.h"
#include "engine/scene/component.h"

namespace lt {

class GameObject;

class WWWForm {
 public:
  void AddField(const std::string& name, const std::string& value) { fields_.emplace_back(name, value); }
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
  std::string data() const;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

class GMMessage {
 public:
  static std::vector<std::pair<std::string, std::string>>& AuthDic();

  // `func` may be empty (a nil callback): the result is only stored. Throws
  // std::runtime_error when Helper.mainLogicObj is not set (there is nowhere to run the task).
  static void SendWWWPost(const std::string& url, const WWWForm* form, const LuaRef& func);
  static void SendWWWPostHead(const std::string& url, const WWWForm* form, const LuaRef& func);
  // Throws std::invalid_argument when `key` is already present (the earlier value stays).
  static void AddHead(const std::string& key, const std::string& value);
  static void ClearHead() { AuthDic().clear(); }

  static Task LoadWWWPost(std::string url, std::string body, LuaRef func);
  static Task LoadWWWPostHead(std::string url, std::string body, LuaRef func);

 private:
  static Task Load(std::string url, std::string body, LuaRef func, bool withHeads);
};

// The shared result table "WWWTableTemp" of script web requests, added to _G when missing;
// an empty ref after the error line "GetTable WWWTableTemp failed".
class LuaState;
LuaRef WWWResultTable(LuaState& st);

// Writes a finished request's outcome into `table` the way script web requests report it.
void FillWWWResult(lua_State* L, const LuaRef& table, bool ok, const std::string& text, long code,
                   const std::string& error);

}  // namespace lt
