// The script API of Premier, the connection it owns (Network) and NetResult.
#include "bind/callback.h"
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "host/data/data_bind.h"
#include "host/logic/premier.h"
#include "host/logic/register_logic.h"
#include "host/script/lua_manager.h"
#include "host/script/register_script.h"

namespace lt {
namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
std::string String(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A motion-configuration row as a table of its fields by name, every field present (absent
// optional fields read as their defaults, repeated fields as arrays from 1).
void PushRow(lua_State* L, const google::protobuf::Message& m) {
  using FD = google::protobuf::FieldDescriptor;
  const auto* d = m.GetDescriptor();
  const auto* r = m.GetReflection();
  lua_createtable(L, 0, d->field_count());
  for (int i = 0; i < d->field_count(); ++i) {
    const FD* f = d->field(i);
    auto one = [&](int k) {
      const bool rep = f->is_repeated();
      switch (f->cpp_type()) {
        case FD::CPPTYPE_INT32: lua_pushnumber(L, rep ? r->GetRepeatedInt32(m, f, k) : r->GetInt32(m, f)); break;
        case FD::CPPTYPE_FLOAT: lua_pushnumber(L, rep ? r->GetRepeatedFloat(m, f, k) : r->GetFloat(m, f)); break;
        case FD::CPPTYPE_STRING: {
          const std::string v = rep ? r->GetRepeatedString(m, f, k) : r->GetString(m, f);
          lua_pushlstring(L, v.data(), v.size());
          break;
        }
        default: lua_pushnil(L); break;  // the table has no other kinds
      }
    };
    if (f->is_repeated()) {
      const int n = r->FieldSize(m, f);
      lua_createtable(L, n, 0);
      for (int k = 0; k < n; ++k) {
        one(k);
        lua_rawseti(L, -2, k + 1);
      }
    } else {
      one(0);
    }
    lua_setfield(L, -2, f->name().c_str());
  }
}

LuaRef AnimationEventsTable(const Premier& p) {
  LuaState* st = LuaManager::Instance().LuaState_();
  if (!st) return {};
  lua_State* L = st->L();
  bind::StackGuard guard(L);
  lua_createtable(L, 0, static_cast<int>(p.animation_events_ex.size()));
  for (const auto& [model, rows] : p.animation_events_ex) {
    lua_createtable(L, static_cast<int>(rows.size()), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
      PushRow(L, rows[i]);
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setfield(L, -2, model.c_str());
  }
  return LuaRef::Pop(L);
}

void RegisterNetwork(lua_State* L) {
  bind::Enum(L, "NetResult",
             {{"Unknown", 0}, {"Failed_CreateSocket", 1}, {"Success_CreateSocket", 2}, {"Failed_ConnectServer", 3},
              {"Success_ConnectedServer", 4}, {"error_connect", 5}, {"idle_connect", 6}});
  bind::Class<Network>(L, "Network")
      .Enum("ReconnectStatus", {{"None", 0}, {"Check", 1}, {"StartConnect", 2}, {"Reconnect", 3}, {"WaitConnect", 4},
                                {"SendReconnect", 5}})
      .Constant("MAX_RECV_LEN", Network::MAX_RECV_LEN)
      .Constant("MAX_SEND_LEN", Network::MAX_SEND_LEN)
      .Constant("PACKET_HEAD_LEN", Network::PACKET_HEAD_LEN)
      .Field("IP", &Network::IP)
      .Field("PORT", &Network::PORT)
      .Property("network_state_", &Network::GetNetWorkResult, &Network::SetNetWorkResult)
      .Field("m_nReconnectStatus", &Network::m_nReconnectStatus)
      .Field("m_fReconnectTime", &Network::m_fReconnectTime)
      .Field("m_nReconnectTimes", &Network::m_nReconnectTimes)
      .Method("SetIP", &Network::SetIP)
      .Method("SetPort", &Network::SetPort)
      .Method("Connect", &Network::Connect)
      .Method("Close", &Network::Close)
      .Method("IsConnected", &Network::IsConnected)
      .Method("GetNetWorkResult", &Network::GetNetWorkResult)
      .Method("SendFromLua", [](Network& n, int src, int dst, int md, int action) { return n.SendFromLua(src, dst, md, action); })
      .Method("SendFromLua", &Network::SendFromLua)
      .Method("Send", [](Network& n, int src, int dst, int md, int action) { return n.SendFromLua(src, dst, md, action); })
      .Method("Send", &Network::SendFromLua)
      .Method("Send", [](Network& n, const std::string& raw) { return n.Send(Bytes(raw)); })
      .Method("encodeWP_", [](Network& n, const std::string& buffer) {
        std::vector<uint8_t> b(buffer.begin(), buffer.end());
        return String(n.encodeWP_(b));
      })
      .Method("compress", [](Network&, const std::string& buffer) { return String(Network::compress(Bytes(buffer))); })
      .Method("GetRecvMsgLength", &Network::GetRecvMsgLength)
      // PushPacket(bytes, len): the first len bytes (0..#bytes) as one packet.
      .Method("PushPacket", [](Network& n, const std::string& buff, int len) {
        if (len < 0 || static_cast<size_t>(len) > buff.size())
          throw std::invalid_argument("len " + std::to_string(len) + " is outside 0.." + std::to_string(buff.size()));
        n.PushPacket(reinterpret_cast<const uint8_t*>(buff.data()), len);
      })
      .Method("PopPacket", [](Network& n) -> std::optional<std::string> {
        auto p = n.PopPacket();
        if (!p) return std::nullopt;
        return String(*p);
      })
      .Method("OnConnectClose", &Network::OnConnectClose)
      .Method("StartCheckReconnect", &Network::StartCheckReconnect)
      .Method("ReconnectUpdate", [](Network& n) { n.ReconnectUpdate(); })
      .Method("ReconnectUpdate", [](Network& n, float dt) { n.ReconnectUpdate(dt); })
      .Method("OnConnectResult", &Network::OnConnectResult)
      // eConnectResult_: handlers receive the NetResult number.
      .Method("AddConnectResult", [](Network& n, std::function<void(NetResult)> f) { return n.eConnectResult_.Add(std::move(f)); })
      .Method("RemoveConnectResult", [](Network& n, int id) { n.eConnectResult_.Remove(id); })
      .Static("Log", &Network::Log)
      .RawStatic("LogFormat", [](lua_State* S) { return LogFormatFromLua(S, "Network.LogFormat"); })
      .Static("LogWarning", &Network::LogWarning)
      .Static("LogError", &Network::LogError);
}

}  // namespace

void RegisterPremierClasses(LuaState& lua) {
  lua_State* L = lua.L();
  RegisterNetwork(L);
  BindTimerManager(L);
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
      .Method("DispatchNetMessage", [](Premier& p, int module, int action, const std::string& data) {
        p.DispatchNetMessage(static_cast<int16_t>(module), action, data);
      })
      .Method("ProcessNetMessage", &Premier::ProcessNetMessage)
      .Method("SetServerTime", &Premier::SetServerTime)
      .Method("GetServerTime", &Premier::GetServerTime)
      .Method("GetDateTime", [](Premier&, uint32_t t) {
        ServerDateTime d = Premier::GetDateTime(t);
        return std::map<std::string, int>{{"year", d.year}, {"month", d.month}, {"day", d.day},
                                          {"hour", d.hour}, {"minute", d.minute}, {"second", d.second}};
      })
      .Method("IsSameDay", [](Premier&, uint32_t a, uint32_t b) { return Premier::IsSameDay(a, b); })
      .Method("CalcApartDay", [](Premier&, uint32_t a, uint32_t b) { return Premier::CalcApartDay(a, b); })
      .Method("SetCheater", &Premier::SetCheater)
      .Method("OnRequestReconnect", &Premier::OnRequestReconnect)
      .Method("CloseWaitingTips", &Premier::CloseWaitingTips);
}

}  // namespace lt
