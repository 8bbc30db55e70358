/*
 * Runs one blocking TCP link to the game server: Connect opens the socket and starts a thread that
 * reads, splits and queues packets, PopPacket takes them out, and Send writes scrambled frames on
 * the caller's thread. The queue and the link state sit in a Shared block, the socket and its
 * flags in a Connection; the thread holds references to both, so it can outlive a Close. Close
 * marks a connection stopped under the queue lock, which keeps its late packets out of the next
 * connection's queue. ReconnectUpdate drives reconnecting as a state machine and needs regular
 * calls to advance.
 */
#include "host/net/network.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "host/log/log_center.h"
#include "host/net/packet_splitter.h"

namespace lt {

const char* NetResultName(NetResult r) {
  switch (r) {
    case NetResult::Unknown:
      return "Unknown";
    case NetResult::Failed_CreateSocket:
      return "Failed_CreateSocket";
    case NetResult::Success_CreateSocket:
      return "Success_CreateSocket";
    case NetResult::Failed_ConnectServer:
      return "Failed_ConnectServer";
    case NetResult::Success_ConnectedServer:
      return "Success_ConnectedServer";
    case NetResult::error_connect:
      return "error_connect";
    case NetResult::idle_connect:
      return "idle_connect";
  }
  // Reached by a number outside the enumeration, which a script may have written into the state.
  return "?";
}

// ---- result event ----

int ConnectResultEvent::Add(Handler h) {
  // An empty handler is not stored, and the caller gets 0 instead of an id.
  if (!h) return 0;
  std::lock_guard<std::mutex> lock(mu_);
  // The list is copied and replaced, not changed in place, because Raise may be walking the old
  // one without the lock.
  auto next = std::make_shared<List>(handlers_ ? *handlers_ : List{});
  int id = next_id_++;
  next->emplace_back(id, std::move(h));
  handlers_ = std::move(next);
  return id;
}

void ConnectResultEvent::Remove(int id) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!handlers_) return;
  auto next = std::make_shared<List>(*handlers_);
  // An unknown id removes nothing. A Raise already under way still calls the removed handler, from
  // its snapshot.
  std::erase_if(*next, [id](const auto& e) { return e.first == id; });
  handlers_ = std::move(next);
}

void ConnectResultEvent::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  handlers_.reset();
}

bool ConnectResultEvent::HasHandlers() const {
  std::lock_guard<std::mutex> lock(mu_);
  return handlers_ && !handlers_->empty();
}

void ConnectResultEvent::Raise(NetResult r) const {
  // Handlers run outside the lock so that they can call Add, Remove or Clear themselves; with the
  // non-recursive mutex held, that would deadlock.
  std::shared_ptr<const List> snapshot;
  {
    std::lock_guard<std::mutex> lock(mu_);
    snapshot = handlers_;
  }
  if (!snapshot) return;
  for (const auto& e : *snapshot) e.second(r);
}

// ---- shared state ----

namespace {

// A socket-level failure of Connect or Send, carrying the system's message.
struct SocketError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string ErrnoText(int err) { return fmt::format("{} (errno {})", std::strerror(err), err); }

}  // namespace

// The part that outlives a single connection, held through shared_ptr by the Network and by a
// running receive thread, so a detached thread still has a valid queue and lock. count follows
// messages_.size() and changes only with mu held; being atomic, it can be read without the lock.
struct Network::Shared {
  std::mutex mu;  // the queue's lock; also orders a connection's stop against its pushes
  std::deque<std::vector<uint8_t>> messages_;
  std::atomic<int> count{0};
  size_t bytes = 0;  // body bytes queued; under mu
  std::atomic<NetResult> network_state_{NetResult::Unknown};
};

// One socket and the state of its reader. Connect makes a fresh object each time, so neither a
// half-received packet nor a stopped mark carries over from an earlier link. After a successful
// connect the descriptor is closed only by the destructor: closing it earlier would let the system
// reuse its number while the thread may still be reading from it.
struct Network::Connection {
  int fd = -1;
  std::atomic<bool> connected{false};  // "reports itself connected"
  std::atomic<bool> shut{false};       // shut down: can no longer be written
  bool stopped = false;                // set under Shared::mu by Close(); pushes check it
  std::array<uint8_t, MAX_RECV_LEN> recv_buff_{};
  // The receive queue's bounds, read from the settings when the connection is made.
  size_t max_packets = Network::kDefaultQueueMaxPackets;
  size_t max_bytes = Network::kDefaultQueueMaxBytes;
  net::PacketSplitter splitter;
  std::mutex done_mu;
  std::condition_variable done_cv;
  // Set by the thread when its loop has ended. It gives StopReceiveThread something to wait on
  // with a time limit, which std::thread::join does not offer.
  bool done = false;

  ~Connection() {
    if (fd >= 0) ::close(fd);
  }
};

Network::Network() : shared_(std::make_shared<Shared>()) {}

Network::~Network() {
  // An exception that left the destructor would end the process.
  try {
    Close();
  } catch (...) {
  }
}

NetResult Network::GetNetWorkResult() const { return shared_->network_state_.load(); }
void Network::SetNetWorkResult(NetResult r) { SetState(r); }
void Network::SetState(NetResult r) { shared_->network_state_.store(r); }

void Network::Log(std::string_view text) { Debug::Log(text); }
void Network::LogWarning(std::string_view text) { Debug::LogWarning(text); }
void Network::LogError(std::string_view text) { Debug::LogError(text); }

// ---- connect / close ----

void Network::Connect() {
  // Without an address or a port nothing happens at all, and an existing link stays open.
  if (IP.empty() || PORT == 0) return;
  Close();
  bool raise_failed = false;
  try {
    // Read again for each connection, so a changed setting takes effect here. A bad setting throws
    // before any socket exists and reaches the second catch: it is logged, the state stays as
    // Close() left it, and no handler is called.
    scramble_ = net::ScrambleConstantFromSettings();
    const QueueLimits limits = QueueLimitsFromSettings();
    const std::string port = std::to_string(PORT);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    int family = AF_INET;
    int rc = ::getaddrinfo(IP.c_str(), port.c_str(), &hints, &found);
    if (rc == 0) {
      family = found->ai_family;
      if (family != AF_INET && family != AF_INET6) {
        Debug::Log(fmt::format("无效的IP地址，IP[{0}]", IP));
        family = AF_INET;
      }
    } else {
      hints.ai_flags = AI_NUMERICSERV;
      rc = ::getaddrinfo(IP.c_str(), port.c_str(), &hints, &found);
      if (rc != 0 || !found) throw SocketError(rc == EAI_SYSTEM ? ErrnoText(errno) : std::string(::gai_strerror(rc)));
      // The first result picks the family for the whole attempt; the connect loop skips addresses
      // of the other one.
      family = found->ai_family == AF_INET6 ? AF_INET6 : AF_INET;
    }
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> addrs(found, ::freeaddrinfo);

    // When the socket or connect calls below fail, conn_ stays set with fd = -1. Send and
    // ReconnectUpdate treat that differently from having no connection object.
    conn_ = std::make_shared<Connection>();
    conn_->max_packets = limits.packets;
    conn_->max_bytes = limits.bytes;
    conn_->fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (conn_->fd < 0) throw SocketError(ErrnoText(errno));

    const int zone = hooks_.zone_id ? hooks_.zone_id() : 0;
    Debug::Log(fmt::format("以同步方式开始连接服务器：IP[{0}] PORT[{1}] Zone[{2}]", IP, PORT, zone));

    // Every address of the chosen family in turn, each on a fresh socket after a failure.
    int last_error = EADDRNOTAVAIL;
    bool ok = false;
    for (addrinfo* a = addrs.get(); a && !ok; a = a->ai_next) {
      if (a->ai_family != family) continue;
      if (conn_->fd < 0) {
        conn_->fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (conn_->fd < 0) throw SocketError(ErrnoText(errno));
      }
      if (::connect(conn_->fd, a->ai_addr, a->ai_addrlen) == 0) {
        ok = true;
      } else {
        // errno is copied before close(), which may overwrite it.
        last_error = errno;
        ::close(conn_->fd);
        conn_->fd = -1;
      }
    }
    if (!ok) throw SocketError(ErrnoText(last_error));

    conn_->connected = true;
    SetState(NetResult::Success_ConnectedServer);
    Debug::Log("服务器已接受连接请求");
    Debug::Log("开启接收数据线程");
    // Close() above has already joined or detached the thread, so this is a guard: assigning to a
    // std::thread that is still joinable would call std::terminate.
    if (receive_thread_.joinable()) {
      Debug::LogError("ConnectCallback receive_thread_ != null");
      StopReceiveThread();
    }
    thread_conn_ = conn_;
    // The thread gets copies of the shared pointers and no pointer to this Network, because
    // StopReceiveThread may have to detach it.
    receive_thread_ = std::thread(&Network::ReceiveLoop, conn_, shared_);
  } catch (const SocketError& e) {
    SetState(NetResult::error_connect);
    Debug::LogError(std::string("NetWork::Connect SocketException msg=") + e.what());
    raise_failed = true;
  } catch (const std::exception& e) {
    Debug::LogError(std::string("NetWork::Connect 异常:") + e.what());
  }
  // Raised after the try block, so an exception from a handler goes to the caller of Connect
  // instead of being logged as a connection failure. The state already reads error_connect when
  // the handlers run.
  if (raise_failed && eConnectResult_.HasHandlers()) eConnectResult_.Raise(NetResult::Failed_ConnectServer);
}

void Network::Close() {
  Debug::Log("开始关闭网络连接");
  if (conn_) {
    {
      std::lock_guard<std::mutex> lock(shared_->mu);
      // The mark and the clearing share one lock: a batch from the thread either lands before it
      // and is cleared, or comes later and is discarded.
      conn_->stopped = true;  // nothing this connection reads is queued from now on
      shared_->messages_.clear();
      shared_->count = 0;
      shared_->bytes = 0;
    }
    conn_->connected = false;
    conn_->shut = true;
    SetState(NetResult::idle_connect);
    // ENOTCONN only means that the link was already gone, so the state stays idle_connect in that
    // case.
    if (conn_->fd >= 0 && ::shutdown(conn_->fd, SHUT_RDWR) != 0 && errno != ENOTCONN) {
      SetState(NetResult::error_connect);
      Debug::LogError(fmt::format("Network::Close msg={0}", ErrnoText(errno)));
    }
  }
  StopReceiveThread();
  conn_.reset();  // the socket closes with the last holder, after the thread is done with it
}

void Network::StopReceiveThread() {
  if (!receive_thread_.joinable()) {
    thread_conn_.reset();
    return;
  }
  auto c = std::move(thread_conn_);
  if (c && !c->stopped) {
    std::lock_guard<std::mutex> lock(shared_->mu);
    c->stopped = true;
  }
  if (c && c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);  // ends a read blocked in the thread
  bool ended = true;
  if (c) {
    std::unique_lock<std::mutex> lock(c->done_mu);
    // The predicate also covers a thread that finished before the wait began, when its
    // notification has already passed.
    ended = c->done_cv.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [&] { return c->done; });
  }
  if (ended) {
    // done is set just before the thread's function returns, so this join is short.
    receive_thread_.join();
  } else {
    // It holds its own reference to the connection and the queue, and nothing it still reads
    // can be queued; let it finish on its own.
    Debug::LogError(fmt::format("Network::Close receive thread did not end within {} ms", kStopWaitMs));
    receive_thread_.detach();
  }
}

bool Network::IsConnected() const {
  if (!conn_ || !conn_->connected || conn_->fd < 0) return false;
  // The state is part of the test, so a script that writes another value into it also stops the
  // framed sends.
  if (GetNetWorkResult() != NetResult::Success_ConnectedServer) return false;
  int avail = 0;
  // Only asks whether the kernel still accepts the descriptor; the byte count is not used. A peer
  // that vanished without closing the stream is not noticed here.
  return ::ioctl(conn_->fd, FIONREAD, &avail) == 0;
}

bool Network::IsReceiving() const {
  // joinable() stays true after the thread's function has returned, so done has to be checked as
  // well.
  if (!receive_thread_.joinable() || !thread_conn_) return false;
  std::lock_guard<std::mutex> lock(thread_conn_->done_mu);
  return !thread_conn_->done;
}

// ---- receive thread ----

void Network::ReceiveLoop(std::shared_ptr<Connection> conn, std::shared_ptr<Shared> shared) {
  // The packets of one read are collected here and handed to the queue under one lock: a
  // burst of small messages then costs the frame thread's pops one lock each, not two.
  std::vector<std::vector<uint8_t>> batch;
  auto push = [&](const uint8_t* body, int len) { batch.emplace_back(body, body + len); };
  // False when the queue had no room for the whole batch: the packets that fit are queued,
  // the connection is then faulty (a peer outrunning the frame thread this far is not a
  // healthy stream, and dropping packets quietly would corrupt one that is).
  auto flush = [&]() -> bool {
    if (batch.empty()) return true;
    std::lock_guard<std::mutex> lock(shared->mu);
    bool fits = true;
    if (!conn->stopped) {
      int added = 0;
      for (auto& packet : batch) {
        // Both limits are inclusive: with a limit of 2 packets, the third is refused. The first
        // packet that does not fit ends the loop, so a smaller one behind it cannot slip in and
        // break the order.
        if (shared->messages_.size() + 1 > conn->max_packets || shared->bytes + packet.size() > conn->max_bytes) {
          fits = false;
          Debug::LogError(
              fmt::format("NetWork receive queue full: {0} packets, {1} bytes queued (limits {2} packets, {3} bytes); "
                          "closing the connection",
                          shared->messages_.size(), shared->bytes, conn->max_packets, conn->max_bytes));
          shared->network_state_.store(NetResult::error_connect);
          break;
        }
        shared->bytes += packet.size();
        shared->messages_.push_back(std::move(packet));
        ++added;
      }
      // Counts only the packets really queued. For a stopped connection that is 0, the batch is
      // thrown away and the result is still true; the receive loop then ends at its own test of
      // stopped.
      shared->count.fetch_add(added, std::memory_order_relaxed);
    }
    batch.clear();
    return fits;
  };
  // shut makes Send refuse further writes, while the descriptor itself stays open until the
  // Connection is destroyed.
  auto drop = [&] {
    conn->connected = false;
    conn->shut = true;
    ::shutdown(conn->fd, SHUT_RDWR);
  };
  try {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(shared->mu);
        if (conn->stopped) break;
      }
      if (!conn->connected) break;
      // Blocks without holding a lock until bytes arrive, the stream ends or a shutdown wakes it.
      // One read may bring part of a packet or several, which is why the splitter keeps its state
      // between reads.
      ssize_t n = ::recv(conn->fd, conn->recv_buff_.data(), conn->recv_buff_.size(), 0);
      if (n > 0) {
        auto r = conn->splitter.SplitPackage(conn->recv_buff_.data(), static_cast<int>(n), push);
        // Whole packets before an oversized one are still delivered.
        if (!flush()) {
          drop();
          break;
        }
        if (r == net::PacketSplitter::Result::Oversized) {
          {
            // Under the queue lock, so that a Close() of this connection either comes first
            // (and the state is no longer this connection's) or sees error_connect replaced.
            std::lock_guard<std::mutex> lock(shared->mu);
            if (!conn->stopped) {
              Debug::LogError(fmt::format("NetWork::SplitPackage packet too long! len={0} max={1}",
                                          conn->splitter.cur_packet_len(), MAX_RECV_LEN));
              shared->network_state_.store(NetResult::error_connect);
            }
          }
          conn->connected = false;
          conn->shut = true;
          ::shutdown(conn->fd, SHUT_RDWR);
          break;
        }
        continue;
      }
      if (n == 0) {  // the stream has ended (peer closed, or we shut it down)
        // Only the flag changes here and the state keeps its last value, which is why IsConnected
        // looks at both.
        conn->connected = false;
        break;
      }
      const int err = errno;
      if (err == EINTR) continue;
      bool stopping;
      {
        std::lock_guard<std::mutex> lock(shared->mu);
        stopping = conn->stopped;
      }
      // After a Close() an error is the expected end of the blocked read, so it is logged only
      // when no stop was asked for.
      if (!stopping) Debug::LogError("Network receive SocketException: " + ErrnoText(err));
      conn->connected = false;
      break;
    }
  } catch (const std::exception& e) {
    // An exception that left the thread's function would call std::terminate, so a failed
    // allocation, for example, ends only this connection's reading.
    Debug::LogError(std::string("Network receive thread ended: ") + e.what());
    conn->connected = false;
  }
  {
    // Set under the waiter's mutex, so the wake-up cannot be lost between the waiter's test of
    // done and its sleep.
    std::lock_guard<std::mutex> lock(conn->done_mu);
    conn->done = true;
  }
  conn->done_cv.notify_all();
}

// ---- queue ----

void Network::PushPacket(const uint8_t* buff, int len) {
  // A length of zero or less queues an empty packet.
  std::vector<uint8_t> packet(buff, buff + (len > 0 ? len : 0));
  std::lock_guard<std::mutex> lock(shared_->mu);
  shared_->bytes += packet.size();
  shared_->messages_.push_back(std::move(packet));
  shared_->count.fetch_add(1, std::memory_order_relaxed);
}

std::optional<std::vector<uint8_t>> Network::PopPacket() {
  std::lock_guard<std::mutex> lock(shared_->mu);
  // nullopt alone means that nothing is waiting; an empty vector is a real packet without a body.
  if (shared_->messages_.empty()) return std::nullopt;
  auto p = std::move(shared_->messages_.front());
  shared_->messages_.pop_front();
  shared_->bytes -= p.size();
  shared_->count.fetch_sub(1, std::memory_order_relaxed);
  return p;
}

// Read without the lock, so the number may be out of date when it is used. Code that takes packets
// should go by PopPacket's result.
int Network::GetRecvMsgLength() const { return shared_->count.load(std::memory_order_relaxed); }

size_t Network::QueuedBytes() const {
  std::lock_guard<std::mutex> lock(shared_->mu);
  return shared_->bytes;
}

Network::QueueLimits Network::QueueLimitsFromSettings() {
  auto read = [](const char* key, long long def) {
    const long long v = Settings::GetInt(key, def);
    // Checked before the cast, because -1 as a size_t would turn into an enormous limit.
    if (v < 1) throw std::invalid_argument(fmt::format("setting {0} must be at least 1, got {1}", key, v));
    return static_cast<size_t>(v);
  };
  return {read("net_queue_max_packets", static_cast<long long>(kDefaultQueueMaxPackets)),
          read("net_queue_max_bytes", static_cast<long long>(kDefaultQueueMaxBytes))};
}

// ---- send ----

uint8_t Network::ScrambleConstant() {
  // Connect normally fills this in; the read here serves a caller that scrambles a buffer before
  // any connection was tried.
  if (!scramble_) scramble_ = net::ScrambleConstantFromSettings();
  return *scramble_;
}

std::vector<uint8_t>& Network::encodeWP_(std::vector<uint8_t>& buffer) {
  // Changes the caller's buffer and returns a reference to that same buffer, not a copy.
  net::Scramble(buffer, ScrambleConstant());
  return buffer;
}

bool Network::Send(int src, int dst, int md, int action, std::span<const uint8_t> data) {
  if (!IsConnected()) return false;
  // Taken before the size check, so a message refused for its length uses up a number too.
  const uint8_t serial = net::PackageSerialNumber()++;
  // The limit includes the 9 header bytes, so the largest payload is 3991 bytes.
  if (data.size() + net::CLIENT_HEADER_LEN > static_cast<size_t>(MAX_SEND_LEN)) {
    Debug::LogError("failed to send socket data! reason:net message is too long!!");
    return false;
  }
  auto frame = net::BuildFrame(serial, src, dst, md, action, data);
  encodeWP_(frame);
  return Send(std::span<const uint8_t>(frame));
}

bool Network::SendFromLua(int src, int dst, int md, int action, std::string_view data) {
  return Send(src, dst, md, action,
              std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

bool Network::Send(std::span<const uint8_t> data) {
  if (!conn_) return false;
  // A link that was shut down is refused with the state unchanged, whereas a failed write further
  // down sets error_connect and clears the connected flag.
  if (conn_->shut) {
    LogCenter::Log("Network::Send CanWrite return false");
    return false;
  }
  if (conn_->fd < 0) {  // the object exists but never connected
    SetState(NetResult::error_connect);
    Debug::LogError("NetWork::Send other exception msg=The socket is not connected");
    return false;
  }
  size_t off = 0;
  while (off < data.size()) {
    // The kernel may take only part of the data: if it accepts 60 of 100 bytes, the next call
    // sends the remaining 40 from offset 60. MSG_NOSIGNAL makes a broken link return an error
    // instead of raising SIGPIPE, which by default ends the process.
    ssize_t w = ::send(conn_->fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (w < 0) {
      const int err = errno;
      if (err == EINTR) continue;
      SetState(NetResult::error_connect);
      conn_->connected = false;
      Debug::LogError("NetWork::Send not connect msg=" + ErrnoText(err));
      return false;
    }
    off += static_cast<size_t>(w);
  }
  return true;
}

std::vector<uint8_t> Network::compress(std::span<const uint8_t> buffer) {
  z_stream zs{};
  // 15 is the largest window size, and the added 16 asks zlib for a gzip header and trailer
  // instead of its own.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("Network.compress: deflateInit2 failed");
  std::vector<uint8_t> out(4 + deflateBound(&zs, static_cast<uLong>(buffer.size())));
  // The first four bytes hold the uncompressed length, low byte first: 300 is stored as 2C 01 00
  // 00. The gzip stream follows at offset 4.
  const auto n = static_cast<uint32_t>(static_cast<int32_t>(buffer.size()));
  out[0] = static_cast<uint8_t>(n);
  out[1] = static_cast<uint8_t>(n >> 8);
  out[2] = static_cast<uint8_t>(n >> 16);
  out[3] = static_cast<uint8_t>(n >> 24);
  zs.next_in = const_cast<Bytef*>(buffer.data());
  zs.avail_in = static_cast<uInt>(buffer.size());
  zs.next_out = out.data() + 4;
  zs.avail_out = static_cast<uInt>(out.size() - 4);
  // The output was sized with deflateBound, so a single call with Z_FINISH can complete the
  // stream; any result but Z_STREAM_END counts as a failure.
  const int rc = deflate(&zs, Z_FINISH);
  const size_t produced = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("Network.compress: deflate failed");
  out.resize(4 + produced);
  return out;
}

// ---- close notification and reconnect ----

void Network::OnConnectClose() {
  // Close() resets conn_, so a repeated call returns here and the hook is not called twice for one
  // connection.
  if (!conn_) return;
  Close();
  if (hooks_.on_connect_close) hooks_.on_connect_close();
}

void Network::StartCheckReconnect() {
  // Starts with a check, not a connect, so a link that still works ends the cycle at the next
  // update. Calling this again restarts the cycle and the count of attempts.
  m_nReconnectStatus = ReconnectStatus::Check;
  m_fReconnectTime = 0;
  m_nReconnectTimes = 0;
  // One subscription is enough: the handler only sets the state.
  if (!reconnect_subscribed_) {
    eConnectResult_.Add([this](NetResult r) { OnConnectResult(r); });
    reconnect_subscribed_ = true;
  }
}

void Network::OnConnectResult(NetResult result) {
  if (result == NetResult::Success_ConnectedServer) m_nReconnectStatus = ReconnectStatus::SendReconnect;
}

void Network::ReconnectUpdate() { ReconnectUpdate(Time::deltaTime()); }

// Makes at most one step per call. A lost link goes from Check through StartConnect, Reconnect and
// WaitConnect back to Check, where a live link ends the cycle in None and a failed one goes round
// again. Attempts are counted but not limited here.
void Network::ReconnectUpdate(float frameTime) {
  switch (m_nReconnectStatus) {
    case ReconnectStatus::Check:
      // With no connection object, as after a Close() or a failed name lookup, there is nothing to
      // tear down, so the StartConnect wait is skipped.
      if (!conn_) {
        m_nReconnectStatus = ReconnectStatus::Reconnect;
      } else if (conn_->connected) {
        m_nReconnectStatus = ReconnectStatus::None;
      } else {
        Close();
        m_nReconnectStatus = ReconnectStatus::StartConnect;
      }
      break;
    case ReconnectStatus::StartConnect:
      m_fReconnectTime += frameTime;
      if (m_fReconnectTime > kReconnectWait) {
        m_nReconnectStatus = ReconnectStatus::Reconnect;
        m_fReconnectTime = 0;
      }
      break;
    case ReconnectStatus::Reconnect:
      LogCenter::LogWarning("重新连接服务器");
      // Connect blocks until it succeeds or fails, and the calling frame waits with it. The
      // outcome is not examined here; Check looks at the connection once the wait is over.
      Connect();
      m_nReconnectStatus = ReconnectStatus::WaitConnect;
      m_fReconnectTime = 0;
      ++m_nReconnectTimes;
      break;
    case ReconnectStatus::WaitConnect:
      m_fReconnectTime += frameTime;
      if (m_fReconnectTime > kReconnectWait) {
        m_nReconnectStatus = ReconnectStatus::Check;
        m_fReconnectTime = 0;
      }
      break;
    case ReconnectStatus::SendReconnect:
      m_nReconnectStatus = ReconnectStatus::Check;
      m_fReconnectTime = 0;
      LogCenter::Log("连接成功，发送重连数据完成，进入CKECK状态");
      break;
    default:
      break;
  }
}

}  // namespace lt
