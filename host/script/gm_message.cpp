/*
 * Turns a script's form post into a frame task. A send call checks the callback and finds the host
 * before it builds the task, so a bad call fails in the caller and nothing is posted. Both kinds
 * of post run through Load, which sends, waits, fills the shared result table and calls the
 * callback. There is no wait between those last two steps, so an overlapping post cannot replace
 * the result before the callback starts.
 */
#include "host/script/gm_message.h"

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/stats/fps_counter.h"
#include "engine/web/web_request.h"
#include "host/script/helper.h"
#include "host/script/lua_manager.h"

namespace lt {

std::string WWWForm::data() const { return WebRequest::EncodeForm(fields_); }

std::vector<std::pair<std::string, std::string>>& GMMessage::AuthDic() {
  static std::vector<std::pair<std::string, std::string>> heads;
  return heads;
}

void GMMessage::AddHead(const std::string& key, const std::string& value) {
  for (const auto& [k, v] : AuthDic())
    if (k == key) throw std::invalid_argument("header \"" + key + "\" is already present");
  AuthDic().emplace_back(key, value);
}

namespace {
FPSCounter& HostOrThrow() {
  FPSCounter* host = FPSCounter::On(Helper::mainLogicObj.get());
  if (!host) throw std::runtime_error("Helper.mainLogicObj is not set");
  return *host;
}
void CheckCallback(const LuaRef& func) {
  if (func.valid() && !func.isFunction()) throw std::invalid_argument("the callback is not a function");
}
}  // namespace

void GMMessage::SendWWWPost(const std::string& url, const WWWForm* form, const LuaRef& func) {
  CheckCallback(func);
  // The form is encoded here, so the task keeps no pointer to it and later AddField calls do not
  // change the post. A null form gives an empty body.
  HostOrThrow().StartTask(LoadWWWPost(url, form ? form->data() : std::string(), func));
}

void GMMessage::SendWWWPostHead(const std::string& url, const WWWForm* form, const LuaRef& func) {
  CheckCallback(func);
  HostOrThrow().StartTask(LoadWWWPostHead(url, form ? form->data() : std::string(), func));
}

Task GMMessage::LoadWWWPost(std::string url, std::string body, LuaRef func) {
  return Load(std::move(url), std::move(body), std::move(func), false);
}

Task GMMessage::LoadWWWPostHead(std::string url, std::string body, LuaRef func) {
  return Load(std::move(url), std::move(body), std::move(func), true);
}

void FillWWWResult(lua_State* L, const LuaRef& table, bool ok, const std::string& text, long code,
                   const std::string& error) {
  bind::StackGuard guard(L);
  table.push(L);
  lua_pushboolean(L, ok);
  lua_setfield(L, -2, "isDone");
  // A failure with response code 404 gives the text "faild 404" plus the request's error; a
  // success gives the reply and an empty error.
  bind::Push(L, ok ? text : "faild " + std::to_string(code));
  lua_setfield(L, -2, "text");
  bind::Push(L, ok ? std::string() : error);
  lua_setfield(L, -2, "error");
}

LuaRef WWWResultTable(LuaState& st) {
  LuaRef result = st.GetGlobal("WWWTableTemp");
  // A global of another type is replaced as well, not only a missing one.
  if (!result.isTable()) {
    st.DoString("_G.WWWTableTemp = {}", "=WWWTableTemp");
    result = st.GetGlobal("WWWTableTemp");
  }
  if (!result.isTable()) {
    Debug::LogError("GetTable WWWTableTemp failed");
    return LuaRef();
  }
  return result;
}

// The parameters are taken by value because the coroutine outlives its caller's strings.
Task GMMessage::Load(std::string url, std::string body, LuaRef func, bool withHeads) {
  LuaState* st = LuaManager::Instance().LuaState_();
  if (!st) co_return;
  LuaRef result = WWWResultTable(*st);
  if (!result) co_return;
  Handle<WebRequest> req = WebRequest::Post(url, std::move(body), "application/x-www-form-urlencoded");
  req->SetRequestHeader("Content-Type", "application/x-www-form-urlencoded");
  if (withHeads)
    for (const auto& [k, v] : AuthDic()) req->SetRequestHeader(k, v);
  req->Send();
  co_await Done(req);
  const bool failed = req->isHttpError() || req->isNetworkError();
  if (!withHeads) Debug::Log("------兼容www用法-------" + req->text());
  // The runtime may have gone while the request ran.
  st = LuaManager::Instance().LuaState_();
  if (!st || !result.valid()) co_return;
  const bool ok = !failed && req->isDone();
  FillWWWResult(st->L(), result, ok, req->text(), req->responseCode(), req->error());
  // The table already holds the results, so the request is released before the callback runs.
  req.reset();
  if (func.valid()) func.Call(result);
}

}  // namespace lt
