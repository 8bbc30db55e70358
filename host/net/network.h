// The single TCP connection to the game server: synchronous connect (IPv4 or IPv6, names
// through DNS), framed and scrambled sends written at once on the calling thread, and one
// receive thread per connection that cuts the incoming stream into packet bodies and queues
// them for the frame thread. The reconnect state machine, stepped once per frame by the
// scripts, lives here too.
//
// Threads and ownership:
// - Every public operation runs on the frame thread. The receive thread owns the read buffer
//   and the framing state of its own connection; the only structure both threads touch is the
//   packet queue, and every enqueue, dequeue and clear holds the queue's lock for that single
//   operation. The state field is atomic because the receive thread writes error_connect when
//   it drops a connection over an oversized frame.
// - A connection and its receive thread share one reference-counted connection object (socket,
//   buffers, framing state, flags). Close() marks it stopped under the queue lock (from then on
//   nothing it reads reaches the queue), shuts the socket down (which ends a read blocked in
//   the thread), waits at most 2000 ms for the thread, and only then lets the object go; the
//   socket is closed when the last holder releases it, never under a thread still reading it.
//   The framing state is never reset while a thread can run the splitter: each connection
//   starts with a fresh one.
// - The thread ends, rather than loops, when the stream ends, when a read fails with anything
//   but an interruption, when a frame declares more than 8192 body bytes (the connection is
//   shut down, the state becomes error_connect and an error line names the length), and when
//   it is told to stop, and when the queue is full (see kDefaultQueueMaxPackets). In each case
//   the connection then reports itself not connected.
//
// Hooks into the rest of the host (the script runtime is not a dependency of this library):
// - NetworkHooks::zone_id supplies `Helper.tZoneID_` for the connect log line (0 when unset);
// - NetworkHooks::on_connect_close calls the script function "Main_OnConnectClose" from
//   OnConnectClose() (nothing when unset).
// The serial counter is the process-wide net::PackageSerialNumber().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "host/net/frame.h"
#include "host/net/net_result.h"

namespace lt {

// The connection-result notification (`DConnectResult` handlers). The handler list is copied
// on change and swapped under a lock, so concurrent subscriptions are never lost and a handler
// may subscribe or unsubscribe while the event is being raised.
class ConnectResultEvent {
 public:
  using Handler = std::function<void(NetResult)>;
  int Add(Handler h);  // returns an id for Remove, 0 for an empty handler
  void Remove(int id);
  void Clear();
  bool HasHandlers() const;
  void Raise(NetResult r) const;

 private:
  using List = std::vector<std::pair<int, Handler>>;
  mutable std::mutex mu_;
  std::shared_ptr<const List> handlers_;
  int next_id_ = 1;
};

struct NetworkHooks {
  std::function<int()> zone_id;
  std::function<void()> on_connect_close;
};

class Network {
 public:
  static constexpr int MAX_RECV_LEN = net::MAX_RECV_LEN;
  static constexpr int MAX_SEND_LEN = net::MAX_SEND_LEN;
  static constexpr int PACKET_HEAD_LEN = net::PACKET_HEAD_LEN;
  static constexpr int kStopWaitMs = 2000;        // longest wait for the receive thread in Close()
  static constexpr float kReconnectWait = 10.0f;  // seconds of game time per waiting state
  // The receive queue's bounds (settings net_queue_max_packets, net_queue_max_bytes). A
  // receive that would pass either makes the connection faulty: the packets that fit stay
  // queued, an error line names the figures, the state becomes error_connect and the socket
  // is shut down, so the connection reports itself lost and the reconnect check replaces it.
  static constexpr size_t kDefaultQueueMaxPackets = 100000;
  static constexpr size_t kDefaultQueueMaxBytes = 64u << 20;
  struct QueueLimits {
    size_t packets, bytes;
  };
  // Throws std::invalid_argument naming the key for a value that is not an integer >= 1.
  static QueueLimits QueueLimitsFromSettings();

  enum class ReconnectStatus : int32_t {
    None = 0,
    Check = 1,
    StartConnect = 2,
    Reconnect = 3,
    WaitConnect = 4,
    SendReconnect = 5,
  };

  Network();
  ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  std::string IP;  // host name or address literal; empty at start
  int PORT = 0;    // 0: not set
  ConnectResultEvent eConnectResult_;

  ReconnectStatus m_nReconnectStatus = ReconnectStatus::None;
  float m_fReconnectTime = 0;  // game seconds in the current waiting state
  int m_nReconnectTimes = 0;   // attempts since the last StartCheckReconnect()

  void SetIP(std::string ip) { IP = std::move(ip); }
  void SetPort(int port) { PORT = port; }
  void SetHooks(NetworkHooks hooks) { hooks_ = std::move(hooks); }

  // Nothing when the address or port is unset; otherwise closes, resolves, connects
  // synchronously and starts the receive thread. Failures are reported by the state, log
  // lines and (for socket errors) the result event with Failed_ConnectServer.
  void Connect();
  // Closes the connection, empties the queue, stops the receive thread (waiting at most
  // 2000 ms). Safe to call at any time.
  void Close();
  bool IsConnected() const;
  NetResult GetNetWorkResult() const;
  void SetNetWorkResult(NetResult r);  // scripts may write the state
  bool HasConnection() const { return conn_ != nullptr; }
  bool HasReceiveThread() const { return receive_thread_.joinable(); }
  // A receive thread is recorded and has not ended yet.
  bool IsReceiving() const;

  // Frames, scrambles and writes one message. False when not connected (no serial number is
  // used), when the frame would exceed MAX_SEND_LEN (the serial number is used up) or when the
  // write fails.
  bool Send(int src, int dst, int md, int action, std::span<const uint8_t> data = {});
  bool SendFromLua(int src, int dst, int md, int action, std::string_view data = {});
  // Writes `data` unchanged, no framing or scramble.
  bool Send(std::span<const uint8_t> data);

  // Scrambles `buffer` in place with this connection's constant and returns it.
  std::vector<uint8_t>& encodeWP_(std::vector<uint8_t>& buffer);
  uint8_t ScrambleConstant();
  // 4-byte little-endian signed length of `buffer`, then its gzip compression (default level).
  static std::vector<uint8_t> compress(std::span<const uint8_t> buffer);

  void PushPacket(const uint8_t* buff, int len);
  std::optional<std::vector<uint8_t>> PopPacket();
  int GetRecvMsgLength() const;  // a snapshot
  size_t QueuedBytes() const;    // body bytes queued (under the queue's lock)

  // With a connection object: Close(), then the on_connect_close hook.
  void OnConnectClose();

  void StartCheckReconnect();
  // One step with the engine's scaled frame time (stands still at time scale 0).
  void ReconnectUpdate();
  // One step with an explicit frame time in game seconds.
  void ReconnectUpdate(float frameTime);
  void OnConnectResult(NetResult result);

  static void Log(std::string_view text);
  static void LogWarning(std::string_view text);
  static void LogError(std::string_view text);

 private:
  struct Shared;
  struct Connection;
  static void ReceiveLoop(std::shared_ptr<Connection> conn, std::shared_ptr<Shared> shared);
  void StopReceiveThread();
  void SetState(NetResult r);

  std::shared_ptr<Shared> shared_;    // queue + state, shared with receive threads
  std::shared_ptr<Connection> conn_;  // `client_`; written by the frame thread only
  std::thread receive_thread_;
  std::shared_ptr<Connection> thread_conn_;  // the connection the recorded thread reads
  std::optional<uint8_t> scramble_;
  NetworkHooks hooks_;
  bool reconnect_subscribed_ = false;
};

}  // namespace lt
