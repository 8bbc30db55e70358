// The script API of Premier (with the connection it owns, Network, and the timer list).
#include "bind/callback.h"
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "host/data/data_bind.h"
#include "host/logic/message_row.h"
#include "host/logic/premier.h"
#include "host/logic/register_logic.h"
#include "host/net/net_bind.h"
#include "host/script/lua_manager.h"
#include "host/script/register_script.h"

namespace lt {
namespace {

// Builds a new table on every read of the property, from model name to an array of rows. Script
// edits to it do not reach the C++ map, and each read pays for a full conversion, so a script that
// needs it often should keep the result.
LuaRef AnimationEventsTable(const Premier& p) {
  LuaState* st = LuaManager::Instance().LuaState_();
  // Without a Lua state there is nowhere to build the table, so the caller gets an empty
  // reference.
  if (!st) return {};
  lua_State* L = st->L();
  bind::StackGuard guard(L);
  lua_createtable(L, 0, static_cast<int>(p.animation_events_ex.size()));
  for (const auto& [model, rows] : p.animation_events_ex) {
    lua_createtable(L, static_cast<int>(rows.size()), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
      // The row now lies above its array, which is why index -2 names the array. Once rawseti has
      // taken the row, the same index in the setfield below names the outer table.
      PushMessageRow(L, rows[i]);
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setfield(L, -2, model.c_str());
  }
  // Each inner push has been consumed by now, leaving the outer table on top for Pop to take.
  return LuaRef::Pop(L);
}

}  // namespace

// Binds the connection and timer classes as well as Premier, because GetNetwork and
// GetTimerManager hand scripts pointers to those objects.
void RegisterPremierClasses(LuaState& lua) {
  lua_State* L = lua.L();
  BindNetwork(L);
  // Network's LogFormat uses Helper's composite formatting, which the net folder cannot see.
  bind::Class<Network>(L, "Network").RawStatic("LogFormat", [](lua_State* S) {
    return LogFormatFromLua(S, "Network.LogFormat");
  });
  BindTimerManager(L);
  // Properties given just a getter, such as main_ and the two caches, have no setter for scripts.
  // aniLengthCache is returned by value, so changing the result leaves the C++ cache as it was.
  bind::Class<Premier>(L, "Premier")
      .StaticProperty("Instance", [] { return &Premier::Instance(); })
      .Property("IsCreated", &Premier::IsCreated, &Premier::SetIsCreated)
      .Field("cheater_", &Premier::cheater_)
      .Property("main_", [](const Premier& p) { return p.main_.get(); })
      .Method("Create", &Premier::Create)
      .Method("Destroy", &Premier::Destroy)
      .Method("GetNetwork", [](Premier& p) { return &p.GetNetwork(); })
      .Method("GetTimerManager", [](Premier& p) { return &p.GetTimerManager(); })
      // Also reachable without the instance, as the timer list is process-wide.
      .Static("GetTimerManager", [] { return &Premier::Instance().GetTimerManager(); })
      // The animation caches, as tables: rows keyed by their field names.
      .Property("animation_events_ex", [](const Premier& p) { return AnimationEventsTable(p); })
      .Property("aniLengthCache", [](const Premier& p) { return p.aniLengthCache; })
      .Method("RegisterLuaModule", &Premier::RegisterLuaModule)
      .Method("DispatchNetMessage",
              [](Premier& p, int module, int action, const std::string& data) {
                // The id is cut to 16 bits as in a packet: 65560 becomes 24 and reaches the
                // handler of module 24, although registration keeps the two apart.
                p.DispatchNetMessage(static_cast<int16_t>(module), action, data);
              })
      .Method("ProcessNetMessage", &Premier::ProcessNetMessage)
      .Method("SetServerTime", &Premier::SetServerTime)
      .Method("GetServerTime", &Premier::GetServerTime)
      .Method("GetDateTime",
              [](Premier&, uint32_t t) {
                // The conversion is static; the instance parameter is there so that scripts can
                // call it as a method.
                ServerDateTime d = Premier::GetDateTime(t);
                return std::map<std::string, int>{{"year", d.year}, {"month", d.month},   {"day", d.day},
                                                  {"hour", d.hour}, {"minute", d.minute}, {"second", d.second}};
              })
      .Method("IsSameDay", [](Premier&, uint32_t a, uint32_t b) { return Premier::IsSameDay(a, b); })
      .Method("CalcApartDay", [](Premier&, uint32_t a, uint32_t b) { return Premier::CalcApartDay(a, b); })
      .Method("SetCheater", &Premier::SetCheater)
      .Method("OnRequestReconnect", &Premier::OnRequestReconnect)
      .Method("CloseWaitingTips", &Premier::CloseWaitingTips);
}

}  // namespace lt
