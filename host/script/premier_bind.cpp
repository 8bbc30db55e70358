// The script API of Premier, the connection it owns (Network) and NetResult.
#include "bind/callback.h"
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "host/data/timer_manager.h"
#include "host/script/premier.h"
#include "host/script/register_script.h"

namespace lt {
namespace {

// A view, not a copy: it is valid only while s lives unchanged, which holds for the calls below
// because the argument outlasts them. The length comes from size(), so zero bytes inside a packet
// are kept.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
// Copies by range rather than as a C string, so the bytes 65, 0, 66 become a Lua string of length
// 3 instead of stopping at the zero.
std::string String(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Exposes the connection's settings, state and send calls. Methods bound twice under one name are
// overloads that differ in their arguments, standing in for C++ default arguments, which a bound
// function pointer does not carry. AddConnectResult hands back the id that RemoveConnectResult
// takes, so a script that wants to unsubscribe must keep it.
void RegisterNetwork(lua_State* L) {
  // The numbers are written out here instead of being taken from the C++ enum, so a change to
  // NetResult must be repeated in this list; connect handlers compare against these values.
  bind::Enum(L, "NetResult",
             {{"Unknown", 0}, {"Failed_CreateSocket", 1}, {"Success_CreateSocket", 2}, {"Failed_ConnectServer", 3},
              {"Success_ConnectedServer", 4}, {"error_connect", 5}, {"idle_connect", 6}});
  bind::Class<Network>(L, "Network")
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
      .Method("SendFromLua", [](Network& n, int src, int dst, int md, int action, const std::string& data) {
        // The five-argument form carries a payload; the form above leaves it out.
        return n.SendFromLua(src, dst, md, action, data);
      })
      .Method("Send", [](Network& n, int src, int dst, int md, int action) { return n.SendFromLua(src, dst, md, action); })
      .Method("Send", [](Network& n, int src, int dst, int md, int action, const std::string& data) {
        // With four or five arguments Send does the same as SendFromLua. Only the form below, with
        // a single string, reaches Network::Send and passes the script's bytes as they are.
        return n.SendFromLua(src, dst, md, action, data);
      })
      .Method("Send", [](Network& n, const std::string& raw) { return n.Send(Bytes(raw)); })
      .Method("encodeWP_", [](Network& n, const std::string& buffer) {
        // encodeWP_ works on a byte vector, so the script's string is copied first and the result
        // goes back as a new string.
        std::vector<uint8_t> b(buffer.begin(), buffer.end());
        return String(n.encodeWP_(b));
      })
      .Method("compress", [](Network&, const std::string& buffer) { return String(Network::compress(Bytes(buffer))); })
      .Method("GetRecvMsgLength", &Network::GetRecvMsgLength)
      .Method("OnConnectClose", &Network::OnConnectClose)
      .Method("StartCheckReconnect", &Network::StartCheckReconnect)
      .Method("ReconnectUpdate", [](Network& n) { n.ReconnectUpdate(); })
      .Method("ReconnectUpdate", [](Network& n, float dt) { n.ReconnectUpdate(dt); })
      .Method("OnConnectResult", &Network::OnConnectResult)
      // eConnectResult_: handlers receive the NetResult number.
      .Method("AddConnectResult", [](Network& n, std::function<void(NetResult)> f) { return n.eConnectResult_.Add(std::move(f)); })
      .Method("RemoveConnectResult", [](Network& n, int id) { n.eConnectResult_.Remove(id); })
      .Static("Log", [](const std::string& s) { Network::Log(s); })
      .Static("LogWarning", [](const std::string& s) { Network::LogWarning(s); })
      .Static("LogError", [](const std::string& s) { Network::LogError(s); });
}

}  // namespace

// Binds Network first, then Premier, whose GetNetwork hands scripts a Network. Both GetNetwork and
// Instance return pointers to the host's own objects, so a change made by a script acts on the
// live connection and not on a copy.
void RegisterPremierClasses(LuaState& lua) {
  lua_State* L = lua.L();
  RegisterNetwork(L);
  bind::Class<Premier>(L, "Premier")
      .StaticProperty("Instance", [] { return &Premier::Instance(); })
      .Property("IsCreated", &Premier::IsCreated, &Premier::SetIsCreated)
      .Field("cheater_", &Premier::cheater_)
      .Property("main_", [](const Premier& p) { return p.main_.get(); })
      .Method("Create", &Premier::Create)
      .Method("Destroy", &Premier::Destroy)
      .Method("GetNetwork", [](Premier& p) { return &p.GetNetwork(); })
      .Method("RegisterLuaModule", &Premier::RegisterLuaModule)
      .Method("DispatchNetMessage", [](Premier& p, int module, int action, const std::string& data) {
        // The module number is narrowed to 16 bits, so scripts must stay within -32768 to 32767;
        // 65537 would arrive as module 1. The action keeps its full int.
        p.DispatchNetMessage(static_cast<int16_t>(module), action, data);
      })
      .Method("ProcessNetMessage", &Premier::ProcessNetMessage)
      .Method("SetServerTime", &Premier::SetServerTime)
      .Method("GetServerTime", &Premier::GetServerTime)
      .Method("GetDateTime", [](Premier&, uint32_t t) {
        // GetDateTime is static in C++ but bound as a method, so scripts call it with a colon on
        // the instance, which is ignored. IsSameDay and CalcApartDay below work the same way.
        ServerDateTime d = Premier::GetDateTime(t);
        // The struct is handed over as a map, so the script reads fields such as d.year and d.hour
        // from a result of its own, and changing it has no effect on the host.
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
