// The script API of the game connection: Network (without LogFormat, which the logic folder
// adds) and NetResult.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bind/callback.h"
#include "bind/class_builder.h"
#include "host/net/net_bind.h"
#include "host/net/network.h"

namespace lt {
namespace {

// The span borrows the string's storage and must not outlive it; both uses below pass it straight
// to a call while the lambda's argument is alive. The length comes from size(), so zero bytes
// inside a script string are kept.
std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }
// Copies by iterator range, so the result has exactly v.size() bytes: {65, 0, 66} becomes a
// three-byte string, not one cut at the zero.
std::string String(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

void BindNetwork(lua_State* L) {
  // The numbers are written out by hand, so a changed or added NetResult value has to be repeated
  // here.
  bind::Enum(L, "NetResult",
             {{"Unknown", 0},
              {"Failed_CreateSocket", 1},
              {"Success_CreateSocket", 2},
              {"Failed_ConnectServer", 3},
              {"Success_ConnectedServer", 4},
              {"error_connect", 5},
              {"idle_connect", 6}});
  // A default argument is not part of a member function pointer, so the four-argument form of
  // SendFromLua needs its own lambda beside the five-argument one. The framed Send forms go
  // through SendFromLua because it accepts string data; the one-string Send writes its bytes
  // unframed.
  bind::Class<Network>(L, "Network")
      .Enum(
          "ReconnectStatus",
          {{"None", 0}, {"Check", 1}, {"StartConnect", 2}, {"Reconnect", 3}, {"WaitConnect", 4}, {"SendReconnect", 5}})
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
      .Method("SendFromLua",
              [](Network& n, int src, int dst, int md, int action) { return n.SendFromLua(src, dst, md, action); })
      .Method("SendFromLua", &Network::SendFromLua)
      .Method("Send",
              [](Network& n, int src, int dst, int md, int action) { return n.SendFromLua(src, dst, md, action); })
      .Method("Send", &Network::SendFromLua)
      .Method("Send", [](Network& n, const std::string& raw) { return n.Send(Bytes(raw)); })
      .Method("encodeWP_",
              [](Network& n, const std::string& buffer) {
                // encodeWP_ changes its buffer in place and the argument is const, so the scramble
                // runs on a copy.
                std::vector<uint8_t> b(buffer.begin(), buffer.end());
                return String(n.encodeWP_(b));
              })
      .Method("compress", [](Network&, const std::string& buffer) { return String(Network::compress(Bytes(buffer))); })
      .Method("GetRecvMsgLength", &Network::GetRecvMsgLength)
      // PushPacket(bytes, len): the first len bytes (0..#bytes) as one packet.
      .Method("PushPacket",
              [](Network& n, const std::string& buff, int len) {
                // PushPacket gets a bare pointer and a length and cannot know the string's real
                // size, so the range is checked here. With a 3-byte string, 0 and 3 pass while -1
                // and 4 throw.
                if (len < 0 || static_cast<size_t>(len) > buff.size())
                  throw std::invalid_argument("len " + std::to_string(len) + " is outside 0.." +
                                              std::to_string(buff.size()));
                n.PushPacket(reinterpret_cast<const uint8_t*>(buff.data()), len);
              })
      .Method("PopPacket",
              [](Network& n) -> std::optional<std::string> {
                auto p = n.PopPacket();
                // Keeps an empty queue apart from a queued zero-length packet: the first gives no
                // value, the second an empty string.
                if (!p) return std::nullopt;
                return String(*p);
              })
      .Method("OnConnectClose", &Network::OnConnectClose)
      .Method("StartCheckReconnect", &Network::StartCheckReconnect)
      .Method("ReconnectUpdate", [](Network& n) { n.ReconnectUpdate(); })
      .Method("ReconnectUpdate", [](Network& n, float dt) { n.ReconnectUpdate(dt); })
      .Method("OnConnectResult", &Network::OnConnectResult)
      // eConnectResult_: handlers receive the NetResult number.
      .Method("AddConnectResult",
              [](Network& n, std::function<void(NetResult)> f) { return n.eConnectResult_.Add(std::move(f)); })
      .Method("RemoveConnectResult", [](Network& n, int id) { n.eConnectResult_.Remove(id); })
      .Static("Log", &Network::Log)
      .Static("LogWarning", &Network::LogWarning)
      .Static("LogError", &Network::LogError);
}

}  // namespace lt
