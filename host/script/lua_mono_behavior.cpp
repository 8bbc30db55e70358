/*
 * Loads a Lua file, keeps the table it returns and turns engine callbacks, UI events and finished
 * tasks into calls on its functions. In LuaMonoBehavior, loading fills lua_table_, the table's
 * Awake runs, and AutoRegister then copies the event functions into functions_, which serves the
 * later engine callbacks. LuaMonoBehaviorEx instead looks its functions up in the table at each
 * event, except Update. Engine and UI callbacks log script errors and go on, while a direct call
 * such as RunLuaFile lets an error raised by Awake through to its caller.
 */
#include "host/script/lua_mono_behavior.h"

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "engine/ui/controls.h"
#include "engine/web/web_request.h"
#include "host/script/gm_message.h"

namespace lt {
namespace {

// Asked for again at each use, never stored, because the state can be closed or replaced during a
// component's life. Null means there is no runtime.
LuaState* Runtime() { return LuaManager::Instance().LuaState_(); }

// The event names AutoRegister binds, in its order.
const char* const kEvents[] = {"Awake",
                               "Start",
                               "Update",
                               "OnClick",
                               "OnEnable",
                               "OnDisable",
                               "OnDestroy",
                               "OnApplicationFocusTrue",
                               "OnApplicationFocusFalse"};

// The line both behaviour kinds write when asked to call or register before a table exists.
void LogNoTable(const std::string& file, const std::string& funcName) {
  Debug::LogError("Lua脚本：" + file + " 执行函数 " + funcName + " 失败");
}

void LogScriptError(const std::string& where, const LuaError& e) {
  Debug::LogError(where + ": " + e.what(), e.traceback());
}

// Runs a script file through the loader and returns the table it gives back (an empty ref
// when it returns anything else). Load and run errors throw LuaError.
LuaRef RunFileForTable(LuaState& st, const std::string& file) {
  lua_State* L = st.L();
  bind::StackGuard guard(L);
  std::optional<LoadedChunk> chunk;
  if (st.file_loader()) chunk = st.file_loader()(file);
  if (!chunk) throw LuaError(st.NotFoundMessage(file), bind::CallerTraceback(L));
  // The error handler goes on the stack below the chunk, because lua_pcall needs its index and
  // removes only the chunk and its results.
  lua_rawgeti(L, LUA_REGISTRYINDEX, st.token()->handler_ref);
  const int handler = lua_gettop(L);
  // Lua reads a leading "@" as "this is a file name" in its messages, so a file "ui/main" without
  // a chunk name of its own is loaded as "@ui/main".
  const std::string name = chunk->chunkname.empty() ? "@" + file : chunk->chunkname;
  int status = luaL_loadbuffer(L, chunk->bytes.data(), chunk->bytes.size(), name.c_str());
  // A failed load skips the run. Either failure leaves one error value on top of the stack, so
  // PopError below serves both.
  if (status == 0) status = lua_pcall(L, 0, 1, handler);
  if (status != 0) throw bind::PopError(L, status);
  // Exactly one result was asked for, so a file that returns nothing leaves nil here and gives the
  // empty ref.
  return lua_istable(L, -1) ? LuaRef::Pop(L) : LuaRef();
}

}  // namespace

// ---- LuaMonoBehavior ------------------------------------------------------------------------

void LuaMonoBehavior::RunLuaFile(const std::string& f) {
  lua_file_ = f;
  ReExecuteLuaFile();
}

void LuaMonoBehavior::ReExecuteLuaFile() {
  // The table's Awake runs before AutoRegister, so event functions it adds to the table are still
  // picked up. Anything it registers itself is lost, because AutoRegister starts by emptying
  // functions_.
  if (!ExecuteLuaFile()) return;
  CallLuaFunction("Awake");
  AutoRegister();
}

bool LuaMonoBehavior::ExecuteLuaFile() {
  if (lua_file_.empty()) return false;
  LuaState* st = Runtime();
  LuaRef table;
  if (st) {
    try {
      table = RunFileForTable(*st, lua_file_);
    } catch (const LuaError& e) {
      LogScriptError(lua_file_, e);
    }
  }
  // Reached with an empty table when there is no runtime, when the script failed (its error is
  // already logged, so two lines appear) or when it returned something else. lua_table_ is not
  // touched, so a failed reload keeps the previous table.
  if (!table) {
    Debug::LogError("Lua脚本没有返回Table对象：" + lua_file_);
    return false;
  }
  lua_table_ = std::move(table);
  {
    // st cannot be null here: a non-empty table can only have come from the branch that tested it.
    // The field is set before Awake is called, so scripts can use gameObject there.
    lua_State* L = st->L();
    bind::StackGuard guard(L);
    lua_table_.push(L);
    bind::Push(L, gameObject());
    lua_setfield(L, -2, "gameObject");
  }
  return true;
}

bool LuaMonoBehavior::NoTableError(const std::string& funcName) {
  LogNoTable(lua_file_, funcName);
  return false;
}

void LuaMonoBehavior::AutoRegister() {
  // Functions added by RegisterFunc go too, not just the events in kEvents.
  functions_.clear();
  for (const char* e : kEvents) Register(e);
}

bool LuaMonoBehavior::Register(const std::string& f) {
  if (!lua_table_) return NoTableError(f);
  LuaRef fn = lua_table_.Get(f);
  // A name the table lacks leaves an existing entry of that name as it was.
  if (!fn.isFunction()) return false;
  functions_[f] = std::move(fn);
  return true;
}

void LuaMonoBehavior::UnRegister(const std::string& f) { functions_.erase(f); }

bool LuaMonoBehavior::RegisterFunc(const LuaRef& func, const std::string& f, const std::optional<std::string>& param) {
  if (!func.isFunction()) return false;
  // Replaces any function under this name. The parameter is set or erased along with it, so a
  // value given to an earlier registration does not reach the new function.
  functions_[f] = func;
  if (param)
    functionsParam_[f] = *param;
  else
    functionsParam_.erase(f);
  return true;
}

void LuaMonoBehavior::CallRegisterFunc(const std::string& f) {
  auto it = functions_.find(f);
  if (it == functions_.end() || !it->second.valid()) return;
  // Copy: the call may re-register or empty functions_.
  LuaRef fn = it->second;
  auto p = functionsParam_.find(f);
  if (p != functionsParam_.end())
    fn.Call(p->second);
  else
    fn.Call();
}

void LuaMonoBehavior::SafeEvent(const char* name) {
  try {
    CallRegisterFunc(name);
  } catch (const LuaError& e) {
    LogScriptError(lua_file_ + " " + name, e);
  }
}

// Runs the two closing events by hand, then empties functions_, so the engine's own OnDisable and
// OnDestroy calls later find nothing and the script does not see them twice. lua_table_ stays, so
// CallLuaFunction still works afterwards.
void LuaMonoBehavior::Destroy() {
  if (Runtime()) {
    SafeEvent("OnDisable");
    SafeEvent("OnDestroy");
  }
  functions_.clear();
}

Component* LuaMonoBehavior::AddComponent(GameObject* go, const std::string& tn) {
  if (!go || !go->alive()) {
    Debug::LogError("AddComponent " + tn + ": the object no longer exists");
    return nullptr;
  }
  // The engine reports a failed add by exception; it is turned into a log line and null so that
  // the calling script goes on.
  try {
    return go->AddComponent(tn);
  } catch (const std::exception& e) {
    Debug::LogError(std::string("AddComponent: ") + e.what());
    return nullptr;
  }
}

void LuaMonoBehavior::AddClick(GameObject* go, const std::string& luafuc) {
  if (!go || !go->alive()) return;
  // The listener belongs to the clicked object and may outlive this component, so the closure
  // holds a handle it can test rather than a bare this.
  Handle<LuaMonoBehavior> self(this);
  UIEventListener::Get(go)->onClick = [self, luafuc](GameObject* clicked) {
    if (!self) return;
    try {
      self->CallLuaFunction(luafuc, clicked);
    } catch (const LuaError& e) {
      LogScriptError(self->lua_file_ + " " + luafuc, e);
    }
  };
}

namespace {
// Shared by toggles and text inputs. Each call adds one more handler, where AddClick overwrites
// the old one. The file name is copied into the closure so that an error can be logged without
// reading the component, which the script may have destroyed during the call.
template <class Control>
void AddChange(LuaMonoBehavior* self, Control* control, const std::string& luafuc, const std::string& file) {
  if (!control || !control->alive()) return;
  Handle<LuaMonoBehavior> h(self);
  control->onChange.Add([h, luafuc, file] {
    if (!h) return;
    try {
      h->CallLuaFunction(luafuc);
    } catch (const LuaError& e) {
      LogScriptError(file + " " + luafuc, e);
    }
  });
}
}  // namespace

void LuaMonoBehavior::AddToggleChange(UIToggle* go, const std::string& luafuc) {
  AddChange(this, go, luafuc, lua_file_);
}
void LuaMonoBehavior::AddInputChange(UIInput* go, const std::string& luafuc) { AddChange(this, go, luafuc, lua_file_); }

void LuaMonoBehavior::AddWWW(const std::string& url, const std::string& cb) { StartTask(LoadWWW(url, cb)); }

void LuaMonoBehavior::DoString(const std::string& s) {
  if (LuaState* st = Runtime()) st->DoString(s, "=LuaMonoBehavior.DoString");
}

void LuaMonoBehavior::AddWaitForEndOfFrame(const std::string& cb) { StartTask(WaitForEndOfFrame(cb)); }

void LuaMonoBehavior::DontDestroyOnLoad(GameObject* go) {
  if (go && go->alive()) World::Current().DontDestroyOnLoad(go);
}

// The name is taken by value because the coroutine resumes after the caller's string may be gone;
// LoadWWW does the same with both of its strings.
Task LuaMonoBehavior::WaitForEndOfFrame(std::string cb) {
  co_await EndOfFrame();
  CallLuaFunction(cb);
}

Task LuaMonoBehavior::LoadWWW(std::string url, std::string cb) {
  LuaState* st = Runtime();
  if (!st) co_return;
  // The result table is created before the request is sent, so nothing goes out when there is no
  // table to report into.
  LuaRef result = WWWResultTable(*st);
  if (!result) co_return;
  Handle<WebRequest> req = WebRequest::Get(url);
  req->Send();
  co_await Done(req);
  // The runtime may have gone while the request ran.
  st = Runtime();
  // A non-null runtime is not enough: the old state may have closed and a new one taken its place
  // during the wait. The result table belongs to the old state and then reads invalid, so the
  // callback is dropped.
  if (!st || !result.valid()) co_return;
  const bool failed = req->isHttpError() || req->isNetworkError();
  // The script sees "done" only for a request that finished without an error; a finished request
  // with an HTTP error passes false, with its response code and error text still filled in.
  FillWWWResult(st->L(), result, req->isDone() && !failed, req->text(), req->responseCode(), req->error());
  req.reset();
  CallLuaFunction(cb, result);
}

void LuaMonoBehavior::Awake() { SafeEvent("Awake"); }
void LuaMonoBehavior::Start() { SafeEvent("Start"); }
void LuaMonoBehavior::Update() {
  // Once the owner is gone the functions are dropped, so events served from functions_ do nothing
  // from then on.
  if (!gameObject() || !gameObject()->alive()) {
    functions_.clear();
    return;
  }
  SafeEvent("Update");
}
void LuaMonoBehavior::OnEnable() { SafeEvent("OnEnable"); }
void LuaMonoBehavior::OnDisable() {
  if (Runtime()) SafeEvent("OnDisable");
}
void LuaMonoBehavior::OnDestroy() {
  if (Runtime()) SafeEvent("OnDestroy");
}
void LuaMonoBehavior::OnApplicationFocus(bool focus) {
  SafeEvent(focus ? "OnApplicationFocusTrue" : "OnApplicationFocusFalse");
}
void LuaMonoBehavior::OnClick() { SafeEvent("OnClick"); }
void LuaMonoBehavior::OnTriggerEnter(Collider* other) { TriggerEvent("OnTriggerEnter", other); }
void LuaMonoBehavior::OnTriggerExit(Collider* other) { TriggerEvent("OnTriggerExit", other); }

// AutoRegister does not bind the trigger names, so unless a script registered one itself, the
// table is searched at each contact. A parameter stored by RegisterFunc is not used here; the
// function receives the collider.
void LuaMonoBehavior::TriggerEvent(const char* name, Collider* other) {
  if (!Runtime()) return;
  try {
    LuaRef fn;
    auto it = functions_.find(name);
    if (it != functions_.end() && it->second.valid()) {
      fn = it->second;
    } else if (lua_table_) {
      LuaRef f = lua_table_.Get(name);
      if (f.isFunction()) fn = std::move(f);
    }
    if (fn.valid()) fn.Call(other);
  } catch (const LuaError& e) {
    LogScriptError(lua_file_ + " " + name, e);
  }
}

// ---- LuaMonoBehaviorEx ----------------------------------------------------------------------

void LuaMonoBehaviorEx::CallLuaFunction(const std::string& funcName, const LuaRef& table, GameObject* go) {
  if (!table) {
    LogNoTable(lua_file_name_, funcName);
    return;
  }
  LuaRef f = table.Get(funcName);
  if (f.isFunction()) f.Call(table, go);
}

void LuaMonoBehaviorEx::Call(const char* funcName) {
  try {
    CallLuaFunction(funcName, lua_table_, gameObject());
  } catch (const LuaError& e) {
    LogScriptError(lua_file_name_ + " " + funcName, e);
  }
}

void LuaMonoBehaviorEx::Awake() {
  if (LuaState* st = Runtime()) {
    try {
      lua_table_ = RunFileForTable(*st, lua_file_name_);
    } catch (const LuaError& e) {
      LogScriptError(lua_file_name_, e);
    }
  }
  if (lua_table_) {
    LuaRef up = lua_table_.Get("Update");
    // Kept once to spare a table lookup every frame. A script that later assigns a new Update to
    // its table does not change what runs, unlike the other events, which are looked up at each
    // call.
    if (up.isFunction()) lua_update_function_ = std::move(up);
  } else {
    Debug::LogError("Lua脚本没有返回Table对象：" + lua_file_name_);
  }
  // After a failed load this logs one more line, as does each later event that goes through Call;
  // Update stays silent because its reference is empty.
  Call("Awake");
}

void LuaMonoBehaviorEx::Start() { Call("Start"); }

void LuaMonoBehaviorEx::Update() {
  if (!lua_update_function_.valid()) return;
  try {
    lua_update_function_.Call(lua_table_, gameObject());
  } catch (const LuaError& e) {
    LogScriptError(lua_file_name_ + " Update", e);
  }
}

void LuaMonoBehaviorEx::OnMouseDown() {
  pressed_ = true;
  Call("OnMouseDown");
}
void LuaMonoBehaviorEx::OnMouseUp() {
  // A release or drag counts only after a press on this object: down, up, up calls OnMouseUp once.
  if (!pressed_) return;
  pressed_ = false;
  Call("OnMouseUp");
}
void LuaMonoBehaviorEx::OnMouseDrag() {
  if (pressed_) Call("OnMouseDrag");
}

// ---- type declarations ----------------------------------------------------------------------

void LuaMonoBehavior::RegisterType() {
  if (TypeRegistry::Get().Find("LuaMonoBehavior")) return;
  TypeBuilder<LuaMonoBehavior>("LuaMonoBehavior", Behaviour::StaticType).Factory();
}

void LuaMonoBehaviorEx::RegisterType() {
  if (TypeRegistry::Get().Find("LuaMonoBehaviorEx")) return;
  // The file name is declared as a field so that it can be filled in from data; it must be set
  // before Awake, the only place that loads the file.
  TypeBuilder<LuaMonoBehaviorEx>("LuaMonoBehaviorEx", Behaviour::StaticType)
      .Factory()
      .Field("lua_file_name_", &LuaMonoBehaviorEx::lua_file_name_);
}

void LuaDataComp::RegisterType() {
  if (TypeRegistry::Get().Find("LuaDataComp")) return;
  TypeBuilder<LuaDataComp>("LuaDataComp", Behaviour::StaticType)
      .Factory()
      .Field("UID", &LuaDataComp::UID)
      .Field("ID", &LuaDataComp::ID);
}

}  // namespace lt
