// Script behaviours: components whose behaviour is a Lua table.
//
// LuaMonoBehavior runs a script file that returns a table, sets the table's "gameObject" and
// forwards the object's life events to the functions registered in functions_ (see
// AutoRegister). Registered functions are called without the table (scripts close over it);
// CallLuaFunction calls a table function with the table as first argument.
//
// LuaMonoBehaviorEx binds the file named by lua_file_name_ once, at creation, and calls its
// functions with (table, gameObject).
//
// LuaDataComp tags an object with the identity of the entity it shows.
//
// Script errors raised inside an event reach the engine as an error of that event (logged
// with the traceback); the component is unchanged.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "bind/ref.h"
#include "engine/scene/component.h"
#include "engine/ui/ui_events.h"
#include "host/script/lua_manager.h"

namespace lt {

class GameObject;
class UIToggle;
class UIInput;

class LuaMonoBehavior : public Behaviour, public IClickHandler {
  LT_OBJECT(LuaMonoBehavior)
 public:
  const std::string& LuaFile_() const { return lua_file_; }
  void set_LuaFile_(std::string f) { lua_file_ = std::move(f); }

  LuaRef lua_table_;
  std::map<std::string, LuaRef> functions_;
  std::map<std::string, std::string> functionsParam_;

  void RunLuaFile(const std::string& f);
  void ReExecuteLuaFile();
  bool ExecuteLuaFile();
  const LuaRef& GetTable() const { return lua_table_; }

  // Calls the table's function with the table first, then args. False when there is no table
  // (after the error line) or no such function.
  template <class... A>
  bool CallLuaFunction(const std::string& funcName, A&&... args);

  void AutoRegister();
  bool Register(const std::string& f);
  void UnRegister(const std::string& f);
  // Without a param the function is called with no arguments.
  bool RegisterFunc(const LuaRef& func, const std::string& f, const std::optional<std::string>& param);
  void CallRegisterFunc(const std::string& f);
  void Destroy();

  // Adds a component by type name (host classes and engine types share the registry); null
  // after an error line when the name is unknown or the object is gone.
  Component* AddComponent(GameObject* go, const std::string& tn);
  // UI hooks: a click on `go` (its event listener, created if absent; replaces any click
  // handler it had) calls the table's `luafuc` with the clicked object; a toggle's or text
  // input's change calls it with no further arguments.
  void AddClick(GameObject* go, const std::string& luafuc);
  void AddToggleChange(UIToggle* go, const std::string& luafuc);
  void AddInputChange(UIInput* go, const std::string& luafuc);
  void AddWWW(const std::string& url, const std::string& cb);
  void DoString(const std::string& s);
  void AddWaitForEndOfFrame(const std::string& cb);
  void DontDestroyOnLoad(GameObject* go);

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnApplicationFocus(bool focus) override;
  // The UI toolkit's click on this object.
  void OnClick() override;
  // Trigger contacts of a collider on this object: the function registered under
  // "OnTriggerEnter" / "OnTriggerExit", else the table's function of that name, is called
  // (without the table, like the other events) with the other collider.
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;

  static void RegisterType();

  // Writes "Lua脚本：{file} 执行函数 {func} 失败"; false.
  bool NoTableError(const std::string& funcName);

 private:
  Task LoadWWW(std::string url, std::string cb);
  Task WaitForEndOfFrame(std::string cb);
  // Runs an event, turning a script error into an error line of that event.
  void SafeEvent(const char* name);
  void TriggerEvent(const char* name, Collider* other);

  std::string lua_file_;
};

class LuaMonoBehaviorEx : public Behaviour {
  LT_OBJECT(LuaMonoBehaviorEx)
 public:
  std::string lua_file_name_;
  LuaRef lua_table_;
  LuaRef lua_update_function_;

  void CallLuaFunction(const std::string& funcName, const LuaRef& table, GameObject* go);

  void Awake() override;
  void Start() override;
  void Update() override;
  // Pointer events on the object's collider.
  void OnMouseDown() override;
  void OnMouseUp() override;
  void OnMouseDrag() override;

  static void RegisterType();

 private:
  void Call(const char* funcName);
  bool pressed_ = false;
};

class LuaDataComp : public Behaviour {
  LT_OBJECT(LuaDataComp)
 public:
  std::string UID;
  int ID = 0;
  static void RegisterType();
};

// LuaMonoBehavior::CallLuaFunction, defined here because it needs the call helpers.
template <class... A>
bool LuaMonoBehavior::CallLuaFunction(const std::string& funcName, A&&... args) {
  if (!lua_table_) return NoTableError(funcName);
  LuaRef f = lua_table_.Get(funcName);
  if (!f.isFunction()) return false;
  f.Call(lua_table_, std::forward<A>(args)...);
  return true;
}

}  // namespace lt
