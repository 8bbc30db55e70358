/*
 * Accepts game clients on a loopback port, decodes their frames, keeps a small entity state for
 * each session and relays messages to the other logged-in ones, injecting faults on the way. One
 * thread accepts; each session has a reading thread that runs SessionLoop, HandleFrame and then
 * the login or AI handler. mu_ guards the session table, entity state and counters, while a
 * session's send_mu guards its socket and writes. The two are not held together: session pointers
 * are copied out of the table before anything is sent.
 */
#include "tools/devserver/game_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <array>
#include <optional>
#include <set>
#include <stdexcept>

#include <google/protobuf/util/json_util.h>

#include "engine/core/hex.h"
#include "host/net/ai_ids.h"
#include "host/net/ai_messages.h"
#include "host/net/frame.h"
#include "host/net/proto/ai.pb.h"
#include "tools/devserver/json_lines.h"

namespace lt::devserver {

using nlohmann::json;

// Shared ownership keeps a session valid for a thread still sending to it after it left sessions_;
// all_ holds it until Reap collects it for joining.
struct GameServer::Session {
  int id = 0;
  std::thread thread;
  // Set as the last act of the session thread, so Reap can join it without a long wait.
  std::atomic<bool> done{false};

  std::mutex send_mu;  // fd, serial, silent, split
  int fd = -1;
  // Numbers the frames sent and wraps from 255 to 0; frames withheld by `silent` use up no number.
  uint8_t serial = 0;
  bool silent = false;
  std::optional<GameFault> split;  // the next frame is written in two parts

  // Entity state, under the server lock.
  bool logged_in = false;
  uint64_t uid = 0;
  std::string name;
  float x = 0, y = 0, z = 0, orientation = 0;
  int64_t frames = 0;
};

namespace {

// The first `limit` bytes in hexadecimal, for the log.
std::string Hex(const std::string& bytes, size_t limit = 256) {
  return HexEncode(std::string_view(bytes).substr(0, limit));
}

// Writes all of `data`; false when the peer is gone or the write timed out.
bool WriteAll(int fd, const uint8_t* data, size_t n) {
  // send may take only part of the data, so the loop goes on from there. MSG_NOSIGNAL turns a
  // write to a closed peer into an error instead of a SIGPIPE that would end the process. A
  // timeout, set in AcceptLoop, also ends here as false.
  while (n > 0) {
    ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= size_t(w);
  }
  return true;
}

// Reads exactly n bytes; false on end of stream or error.
bool ReadAll(int fd, uint8_t* data, size_t n) {
  while (n > 0) {
    ssize_t r = ::recv(fd, data, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    data += r;
    n -= size_t(r);
  }
  return true;
}

// The length counts what follows it: 7 header bytes (serial, source, destination, two each for
// module and action) plus the payload, low byte first. A 5-byte payload gives a body of 12 and a
// 14-byte frame that starts 0x0C 0x00. Only incoming frames are unscrambled; these go out as
// built.
std::vector<uint8_t> ServerFrame(uint8_t serial, int module, int action, const std::string& payload) {
  const size_t body = 7 + payload.size();
  std::vector<uint8_t> f(2 + body);
  f[0] = uint8_t(body & 0xFF);
  f[1] = uint8_t((body >> 8) & 0xFF);
  f[2] = serial;
  f[3] = uint8_t(ENDPOINT_GAMESERVER);
  f[4] = uint8_t(ENDPOINT_GAMECLIENT);
  f[5] = uint8_t(module & 0xFF);
  f[6] = uint8_t((module >> 8) & 0xFF);
  f[7] = uint8_t(action & 0xFF);
  f[8] = uint8_t((action >> 8) & 0xFF);
  std::memcpy(f.data() + 9, payload.data(), payload.size());
  return f;
}

json ToJson(const google::protobuf::Message& m) {
  std::string text;
  google::protobuf::util::JsonPrintOptions o;
  o.preserve_proto_field_names = true;
  if (!google::protobuf::util::MessageToJsonString(m, &text, o).ok()) return json::object();
  return json::parse(text, nullptr, false);
}

template <class Msg>
std::string Bytes(const Msg& m) {
  std::string out;
  m.SerializeToString(&out);
  return out;
}

// The limit counts bytes, not characters. Going through unsigned char keeps UTF-8 bytes from 0x80
// up positive; as negative values they would fall below 0x20 and be refused.
bool ValidName(const std::string& n) {
  if (n.empty() || n.size() > kMaxNameBytes) return false;
  for (unsigned char c : n)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

// Faults holds a mutex and cannot be copied, so it is used in place and must outlive the server.
// So must `game_log`, which nothing here closes.
GameServer::GameServer(Faults& faults, uint8_t scramble, std::FILE* game_log)
    : faults_(faults), scramble_(scramble), game_log_(game_log) {}

GameServer::~GameServer() { Stop(); }

// Returns the port in use: for port 0 the system picks a free one, which getsockname reads back.
// If a later step throws, the socket stays in listen_fd_ for Stop to close.
int GameServer::Start(int port) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error(std::string("game port: socket: ") + std::strerror(errno));
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_fd_, SOMAXCONN) != 0)
    throw std::runtime_error("game port " + std::to_string(port) + ": " + std::strerror(errno));
  socklen_t len = sizeof a;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
  // The pipe must exist before the thread starts, as AcceptLoop polls its read end to learn of
  // Stop.
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error(std::string("game port: pipe: ") + std::strerror(errno));
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return ntohs(a.sin_port);
}

// The order matters. Joining the accept thread first means no session can appear after the live
// ones are listed; Shutdown then wakes their readers, and only after that can Reap(true) join them
// without hanging. The descriptors are closed last, when no thread polls them. A later call
// returns at once, so the destructor can follow an explicit Stop.
void GameServer::Stop() {
  if (stopping_.exchange(true)) return;
  if (wake_[1] >= 0) {
    const char c = 'x';
    (void)!::write(wake_[1], &c, 1);
  }
  if (accept_thread_.joinable()) accept_thread_.join();
  std::vector<std::shared_ptr<Session>> live;
  {
    std::lock_guard lock(mu_);
    for (auto& [id, s] : sessions_) live.push_back(s);
  }
  for (auto& s : live) Shutdown(s);
  Reap(true);
  if (listen_fd_ >= 0) ::close(listen_fd_);
  for (int& fd : wake_)
    if (fd >= 0) ::close(fd), fd = -1;
  listen_fd_ = -1;
}

void GameServer::AcceptLoop() {
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // The one-second timeout lets finished sessions be reaped even when nobody connects.
    int r = ::poll(p, 2, 1000);
    Reap(false);
    if (r < 0 && errno == EINTR) continue;
    if (stopping_ || (p[1].revents & POLLIN)) return;
    if (r <= 0 || !(p[0].revents & POLLIN)) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Small frames leave without Nagle's delay, so the first part of a split frame is not held
    // back and merged with the second.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv{5, 0};  // a peer that stops reading cannot hold a broadcast for long
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    auto s = std::make_shared<Session>();
    s->fd = fd;
    {
      std::lock_guard lock(mu_);
      s->id = next_session_++;
      sessions_[s->id] = s;
      all_.push_back(s);
    }
    std::fprintf(stderr, "lanthorn-devserver: game session %d opened\n", s->id);
    // The lambda's copy of `s` keeps the session alive while its thread runs. `thread` is assigned
    // here and joined either on this same thread or by Stop after this thread has ended, so it
    // needs no lock.
    s->thread = std::thread([this, s] { SessionLoop(s); });
  }
}

void GameServer::Reap(bool all) {
  std::vector<std::shared_ptr<Session>> joinable;
  {
    std::lock_guard lock(mu_);
    for (auto it = all_.begin(); it != all_.end();) {
      if (all || (*it)->done) {
        joinable.push_back(*it);
        it = all_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Joined without mu_: with `all` set, a session thread may still need that lock to remove itself
  // from sessions_, and holding it here would deadlock.
  for (auto& s : joinable)
    if (s->thread.joinable()) s->thread.join();
}

// Shuts the socket down without closing it: a blocked recv then returns, and the session's own
// thread does the clean-up and the close.
void GameServer::Shutdown(const std::shared_ptr<Session>& s) {
  std::lock_guard lock(s->send_mu);
  if (s->fd >= 0) ::shutdown(s->fd, SHUT_RDWR);
}

void GameServer::SessionLoop(std::shared_ptr<Session> s) {
  // Taken before the first read, so the fault can strike before the client has sent anything.
  if (auto f = faults_.TakeGame(GameEvent::Connect)) Apply(s, *f);
  const int fd = s->fd;  // only this thread closes it
  std::string why = "the client closed the connection";
  for (;;) {
    uint8_t head[2];
    if (!ReadAll(fd, head, 2)) break;
    // Read as a signed 16-bit value, low byte first: 0x10 0x00 gives 16, while 0x00 0x80 gives
    // -32768, which the lower bound refuses.
    const int L = int(int16_t(uint16_t(head[0] | (head[1] << 8))));
    // The minimum of 7 keeps HandleFrame's header indexes and its payload size, f.size() - 9, in
    // range: L = 7 makes a 9-byte frame with an empty payload. After a bad length the next frame's
    // start is unknown, so the session ends.
    if (L < 7 || L > net::MAX_RECV_LEN) {
      why = "a client frame declared length " + std::to_string(L) + " (7..8192 allowed)";
      std::fprintf(stderr, "lanthorn-devserver: error: game session %d: %s\n", s->id, why.c_str());
      break;
    }
    std::vector<uint8_t> frame(2 + size_t(L));
    frame[0] = head[0];
    frame[1] = head[1];
    if (!ReadAll(fd, frame.data() + 2, size_t(L))) {
      why = "the client closed the connection inside a frame";
      break;
    }
    net::Unscramble(frame, scramble_);
    HandleFrame(s, frame);
  }
  std::fprintf(stderr, "lanthorn-devserver: game session %d closed: %s\n", s->id, why.c_str());
  bool was_in = false;
  uint64_t uid = 0;
  {
    std::lock_guard lock(mu_);
    sessions_.erase(s->id);
    was_in = s->logged_in;
    uid = s->uid;
  }
  if (was_in) Broadcast(s, kLoginModule, kLeaveAction, std::to_string(uid));
  {
    // Closing and setting -1 under send_mu keeps other threads from writing to a descriptor number
    // the system may already have given to a new connection.
    std::lock_guard lock(s->send_mu);
    ::close(s->fd);
    s->fd = -1;
  }
  s->done = true;
}

void GameServer::HandleFrame(const std::shared_ptr<Session>& s, std::vector<uint8_t>& f) {
  const int serial = f[2], src = f[3], dst = f[4];
  const int module = f[5] | (f[6] << 8);
  const int action = f[7] | (f[8] << 8);
  const std::string payload(reinterpret_cast<const char*>(f.data()) + 9, f.size() - 9);
  json log{{"time", NowIso()}, {"session", s->id}, {"serial", serial}, {"src", src},
           {"dst", dst},       {"module", module}, {"action", action}, {"bytes", payload.size()}};
  {
    std::lock_guard lock(mu_);
    ++s->frames;
    if (s->logged_in) log["uid"] = s->uid;
  }
  const bool is_login = module == kLoginModule && action == kLoginAction;
  // Login frames pass by the "message" rules and are matched against the "login" rules further
  // down, so one frame is not faulted under both events.
  if (!is_login) {
    if (auto fault = faults_.TakeGame(GameEvent::Message, module, action)) {
      log["fault"] = fault->op == GameOp::Drop ? "drop" : "applied";
      Apply(s, *fault);
      // After these two the frame is not handled. Silent and split fall through: the frame still
      // takes effect, and the fault shows in what this session is sent.
      if (fault->op == GameOp::Drop || fault->op == GameOp::Oversized) {
        WriteLog(log);
        return;
      }
    }
  }
  if (module == kLoginModule) {
    if (payload.size() <= 256)
      log["payload"] = payload;  // text of our own module; ill-formed UTF-8 is replaced when written
    else
      log["payload_hex"] = Hex(payload);
    // Written before the login fault is taken, so a login that is then dropped still appears in
    // the log.
    WriteLog(log);
    if (is_login) {
      if (auto fault = faults_.TakeGame(GameEvent::Login)) {
        Apply(s, *fault);
        if (fault->op == GameOp::Drop || fault->op == GameOp::Oversized) return;
      }
      HandleLogin(s, payload);
    } else if (action == kEchoAction) {
      SendFrame(s, kLoginModule, kEchoAction, payload);
    }
    return;
  }
  if (module == kAiModule) {
    HandleAi(s, action, payload, log);
    WriteLog(log);
    return;
  }
  log["payload_hex"] = Hex(payload);
  WriteLog(log);
}

// A refused name is answered with 0 in place of a uid and changes nothing. A repeated login keeps
// the uid, takes the new name and sends no enter notices. If ann has uid 1 and bob joins as 2, bob
// gets "2 bob" and then "1 ann", while ann gets "2 bob".
void GameServer::HandleLogin(const std::shared_ptr<Session>& s, const std::string& name) {
  if (!ValidName(name)) {
    SendFrame(s, kLoginModule, kLoginAction, "0 bad name");
    return;
  }
  uint64_t uid;
  bool first;
  // Who this session hears of, and who hears of it, are taken in one critical section: of two
  // sessions logging in at once, exactly one tells the other (two separate looks would let
  // both see each other and each be told twice).
  std::vector<std::pair<uint64_t, std::string>> others;
  std::vector<std::shared_ptr<Session>> told;
  {
    std::lock_guard lock(mu_);
    first = !s->logged_in;
    if (first) {
      s->logged_in = true;
      s->uid = next_uid_++;
    }
    s->name = name;
    uid = s->uid;
    if (first) {
      for (auto& [id, o] : sessions_) {
        if (o == s || !o->logged_in) continue;
        others.emplace_back(o->uid, o->name);
        told.push_back(o);
      }
    }
  }
  std::fprintf(stderr, "lanthorn-devserver: game session %d logged in as \"%s\", entity %llu\n", s->id, name.c_str(),
               static_cast<unsigned long long>(uid));
  SendFrame(s, kLoginModule, kLoginAction, std::to_string(uid) + " " + name);
  if (!first) return;
  for (auto& [ouid, oname] : others) SendFrame(s, kLoginModule, kEnterAction, std::to_string(ouid) + " " + oname);
  for (auto& o : told) SendFrame(o, kLoginModule, kEnterAction, std::to_string(uid) + " " + name);
}

// Builds the server message for a client message, with the uid taken from the session and not from
// the payload, and sends it to the other logged-in sessions; the sender gets no copy. The position
// copied here is the one from before this message.
void GameServer::HandleAi(const std::shared_ptr<Session>& s, int action, const std::string& payload, json& log) {
  uint64_t uid;
  float px, py, pz;
  {
    std::lock_guard lock(mu_);
    if (!s->logged_in) {
      log["error"] = "AI message before login: dropped";
      return;
    }
    uid = s->uid;
    px = s->x, py = s->y, pz = s->z;
  }
  // Each failed parse returns through this, so a malformed message changes no entity state and is
  // not broadcast.
  auto bad = [&](const char* msg) {
    log["error"] = std::string("payload does not parse as ") + msg;
    std::fprintf(stderr, "lanthorn-devserver: error: game session %d: AI action %d: payload does not parse as %s\n",
                 s->id, action, msg);
  };
  using namespace lt::ai;
  std::string out;
  // The entity's new state; applied under the lock once the message decoded.
  std::optional<std::array<float, 3>> pos;
  std::optional<float> face;
  switch (action) {
    case MSG_AI_RUN: {
      CS_AI_RUN in;
      if (!in.ParseFromString(payload)) return bad("CS_AI_RUN");
      log["msg"] = "CS_AI_RUN", log["fields"] = ToJson(in);
      SC_AI_RUN o;
      SetNonZero(o, &SC_AI_RUN::set_entityuid, uid);
      SetNonZero(o, &SC_AI_RUN::set_destx, in.destx());
      SetNonZero(o, &SC_AI_RUN::set_desty, in.desty());
      SetNonZero(o, &SC_AI_RUN::set_destz, in.destz());
      // The entity counts as being at its destination right away; no movement over time is
      // simulated.
      pos = {in.destx(), in.desty(), in.destz()};
      out = Bytes(o);
      break;
    }
    case MSG_AI_POSITION: {
      CS_AI_POSITION in;
      if (!in.ParseFromString(payload)) return bad("CS_AI_POSITION");
      log["msg"] = "CS_AI_POSITION", log["fields"] = ToJson(in);
      SC_AI_POSITION o;
      SetNonZero(o, &SC_AI_POSITION::set_entityuid, uid);
      SetNonZero(o, &SC_AI_POSITION::set_destx, in.destx());
      SetNonZero(o, &SC_AI_POSITION::set_desty, in.desty());
      SetNonZero(o, &SC_AI_POSITION::set_destz, in.destz());
      pos = {in.destx(), in.desty(), in.destz()};
      out = Bytes(o);
      break;
    }
    case MSG_AI_TURNFACE: {
      CS_AI_TURNFACE in;
      if (!in.ParseFromString(payload)) return bad("CS_AI_TURNFACE");
      log["msg"] = "CS_AI_TURNFACE", log["fields"] = ToJson(in);
      SC_AI_TURNFACE o;
      SetNonZero(o, &SC_AI_TURNFACE::set_entityuid, uid);
      SetNonZero(o, &SC_AI_TURNFACE::set_orientation, in.orientation());
      face = in.orientation();
      out = Bytes(o);
      break;
    }
    case MSG_AI_ATTACK: {
      CS_AI_ATTACK in;
      if (!in.ParseFromString(payload)) return bad("CS_AI_ATTACK");
      log["msg"] = "CS_AI_ATTACK", log["fields"] = ToJson(in);
      SC_AI_ATTACK o;
      SetNonZero(o, &SC_AI_ATTACK::set_id, in.id());
      SetNonZero(o, &SC_AI_ATTACK::set_level, int32_t{1});
      SetNonZero(o, &SC_AI_ATTACK::set_entityuid, uid);
      SetNonZero(o, &SC_AI_ATTACK::set_orientation, in.orientation());
      SetNonZero(o, &SC_AI_ATTACK::set_srcx, px);
      SetNonZero(o, &SC_AI_ATTACK::set_srcz, pz);
      SetNonZero(o, &SC_AI_ATTACK::set_target, in.targetuid());
      {
        // The counter is shared by all sessions and by the attack, attack-position and damage
        // messages, so it is advanced under mu_ to keep two threads from drawing the same number.
        std::lock_guard lock(mu_);
        SetNonZero(o, &SC_AI_ATTACK::set_serialnumber, next_serial_number_++);
      }
      face = in.orientation();
      out = Bytes(o);
      break;
    }
    case MSG_AI_ATTACK_POS: {
      CS_AI_ATTACK_POS in;
      if (!in.ParseFromString(payload)) return bad("CS_AI_ATTACK_POS");
      log["msg"] = "CS_AI_ATTACK_POS", log["fields"] = ToJson(in);
      SC_AI_ATTACK_POS o;
      SetNonZero(o, &SC_AI_ATTACK_POS::set_id, in.id());
      SetNonZero(o, &SC_AI_ATTACK_POS::set_level, int32_t{1});
      SetNonZero(o, &SC_AI_ATTACK_POS::set_entityuid, uid);
      SetNonZero(o, &SC_AI_ATTACK_POS::set_orientation, in.orientation());
      SetNonZero(o, &SC_AI_ATTACK_POS::set_srcx, px);
      SetNonZero(o, &SC_AI_ATTACK_POS::set_srcz, pz);
      SetNonZero(o, &SC_AI_ATTACK_POS::set_destx, in.destx());
      SetNonZero(o, &SC_AI_ATTACK_POS::set_desty, in.desty());
      SetNonZero(o, &SC_AI_ATTACK_POS::set_destz, in.destz());
      {
        std::lock_guard lock(mu_);
        SetNonZero(o, &SC_AI_ATTACK_POS::set_serialnumber, next_serial_number_++);
      }
      face = in.orientation();
      out = Bytes(o);
      break;
    }
    case MSG_AI_DAMAGE: {
      CS_AI_DAMAGE in;
      if (!in.ParseFromString(payload)) return bad("CS_AI_DAMAGE");
      log["msg"] = "CS_AI_DAMAGE", log["fields"] = ToJson(in);
      SC_AI_DAMAGE o;
      SetNonZero(o, &SC_AI_DAMAGE::set_entityuid, uid);
      SetNonZero(o, &SC_AI_DAMAGE::set_skillid, in.skillid());
      {
        std::lock_guard lock(mu_);
        SetNonZero(o, &SC_AI_DAMAGE::set_serialnumber, next_serial_number_++);
      }
      // With a target of 0 the message goes out without victims; otherwise it names one, with a
      // fixed blood value of -10.
      if (in.targetuid() != 0) {
        auto* v = o.add_victims();
        v->set_uid(in.targetuid());
        v->set_blood(-10);
      }
      out = Bytes(o);
      break;
    }
    case MSG_AI_DASH: {
      CS_AI_DASH in;
      if (!in.ParseFromString(payload)) return bad("CS_AI_DASH");
      log["msg"] = "CS_AI_DASH", log["fields"] = ToJson(in);
      SC_AI_DASH o;
      SetNonZero(o, &SC_AI_DASH::set_entityuid, uid);
      // The destination sent out is the position already on record; a dash changes no stored
      // state.
      SetNonZero(o, &SC_AI_DASH::set_destx, px);
      SetNonZero(o, &SC_AI_DASH::set_desty, py);
      SetNonZero(o, &SC_AI_DASH::set_destz, pz);
      out = Bytes(o);
      break;
    }
    case MSG_AI_TALK: {
      CS_AI_TALK in;
      if (!in.ParseFromString(payload)) return bad("CS_AI_TALK");
      log["msg"] = "CS_AI_TALK", log["fields"] = ToJson(in);
      SC_AI_TALK o;
      SetNonZero(o, &SC_AI_TALK::set_entityuid, uid);
      out = Bytes(o);
      break;
    }
    default:
      // An action without a client message of its own: passed on as it came.
      log["payload_hex"] = Hex(payload);
      out = payload;
      break;
  }
  {
    // Run and position messages set `pos`, turn-face and the two attacks set `face`; the others
    // leave the entity as it was.
    std::lock_guard lock(mu_);
    if (pos) s->x = (*pos)[0], s->y = (*pos)[1], s->z = (*pos)[2];
    if (face) s->orientation = *face;
  }
  Broadcast(s, kAiModule, action, out);
}

// Recipients are collected under mu_ but written to without it, so a slow client delays this
// sender and not every thread that needs the table. A session that closes in between is caught by
// the fd test in SendFrame.
void GameServer::Broadcast(const std::shared_ptr<Session>& from, int module, int action, const std::string& payload) {
  std::vector<std::shared_ptr<Session>> to;
  {
    std::lock_guard lock(mu_);
    for (auto& [id, o] : sessions_)
      if (o != from && o->logged_in) to.push_back(o);
  }
  for (auto& o : to) SendFrame(o, module, action, payload);
}

void GameServer::SendFrame(const std::shared_ptr<Session>& s, int module, int action, const std::string& payload) {
  std::unique_lock lock(s->send_mu);
  if (s->fd < 0 || s->silent) return;
  // The 7 header bytes count towards the limit, so the largest payload is 8192 - 7 = 8185 bytes.
  if (payload.size() + 7 > size_t(net::MAX_RECV_LEN)) {
    std::fprintf(stderr, "lanthorn-devserver: error: game session %d: a %zu-byte payload does not fit a frame\n", s->id,
                 payload.size());
    return;
  }
  // Numbered and written under the same lock, so serials reach the client in order.
  const std::vector<uint8_t> f = ServerFrame(s->serial++, module, action, payload);
  if (s->split) {
    const GameFault split = *s->split;
    s->split.reset();
    // An `at` beyond the end leaves an empty second part: a 14-byte frame goes out as 1 and 13
    // bytes with at 1, and as 14 and 0 with at 100.
    const size_t at = std::min(f.size(), size_t(split.at));
    if (!WriteAll(s->fd, f.data(), at)) return (void)::shutdown(s->fd, SHUT_RDWR);
    // The lock stays held: no other frame may slip between the two parts.
    std::this_thread::sleep_for(std::chrono::milliseconds(split.pause_ms));
    if (!WriteAll(s->fd, f.data() + at, f.size() - at)) ::shutdown(s->fd, SHUT_RDWR);
    return;
  }
  // A failed write may have left part of a frame on the stream, so nothing useful can follow it;
  // the shutdown ends the session through its reader.
  if (!WriteAll(s->fd, f.data(), f.size())) ::shutdown(s->fd, SHUT_RDWR);
}

// The lock is released before SendFrame, which takes it again: std::mutex is not recursive.
void GameServer::SendSplitNow(const std::shared_ptr<Session>& s, int module, int action, const std::string& payload,
                              int at, int pause_ms) {
  {
    std::lock_guard lock(s->send_mu);
    GameFault f;
    f.op = GameOp::Split;
    f.at = at;
    f.pause_ms = pause_ms;
    s->split = f;
  }
  SendFrame(s, module, action, payload);
}

// A length of 9000 is 0x2328, so the prefix is 0x28 0x23, followed by 9000 filler bytes. Rules and
// control commands both limit it to 8193..65535, which fits two bytes. No serial is used up.
void GameServer::SendOversized(const std::shared_ptr<Session>& s, int length) {
  std::lock_guard lock(s->send_mu);
  if (s->fd < 0 || s->silent) return;
  std::vector<uint8_t> f(2 + size_t(length), 0xEE);
  f[0] = uint8_t(length & 0xFF);
  f[1] = uint8_t((length >> 8) & 0xFF);
  // The client is expected to drop the connection on the prefix; the rest may never be read.
  WriteAll(s->fd, f.data(), f.size());
}

void GameServer::Apply(const std::shared_ptr<Session>& s, const GameFault& f) {
  std::fprintf(stderr, "lanthorn-devserver: game session %d: fault %s\n", s->id,
               f.op == GameOp::Drop        ? "drop"
               : f.op == GameOp::Silent    ? "silent"
               : f.op == GameOp::Oversized ? "oversized"
                                           : "split");
  switch (f.op) {
    case GameOp::Drop:
      Shutdown(s);
      break;
    case GameOp::Silent: {
      std::lock_guard lock(s->send_mu);
      // Lasts until a "silent" control command with "on": false lifts it.
      s->silent = true;
      break;
    }
    case GameOp::Oversized:
      SendOversized(s, f.length);
      break;
    case GameOp::Split: {
      std::lock_guard lock(s->send_mu);
      // Nothing is sent yet: SendFrame uses this up on the next frame, and a newer split replaces
      // an unused one.
      s->split = f;
      break;
    }
  }
}

// The filters combine: with neither "session" nor "name" every session is selected, and with both,
// both must match. A value of the wrong type matches nothing instead of throwing.
std::vector<std::shared_ptr<GameServer::Session>> GameServer::Select(const json& cmd) const {
  std::vector<std::shared_ptr<Session>> out;
  std::lock_guard lock(mu_);
  for (auto& [id, s] : sessions_) {
    if (cmd.contains("session") && !(cmd["session"].is_number_integer() && cmd["session"].get<int>() == id)) continue;
    if (cmd.contains("name") && !(cmd["name"].is_string() && s->logged_in && cmd["name"].get<std::string>() == s->name))
      continue;
    out.push_back(s);
  }
  return out;
}

json GameServer::Sessions() const {
  json list = json::array();
  std::vector<std::shared_ptr<Session>> ss;
  {
    std::lock_guard lock(mu_);
    for (auto& [id, s] : sessions_) {
      list.push_back({{"session", id},
                      {"name", s->name},
                      {"uid", s->uid},
                      {"logged_in", s->logged_in},
                      {"x", s->x},
                      {"y", s->y},
                      {"z", s->z},
                      {"orientation", s->orientation},
                      {"frames", s->frames}});
      ss.push_back(s);
    }
  }
  // `silent` is guarded by send_mu, so it is read in a second pass after mu_ is released. `list`
  // and `ss` were filled together, so index i means the same session in both.
  for (size_t i = 0; i < ss.size(); ++i) {
    std::lock_guard lock(ss[i]->send_mu);
    list[i]["silent"] = ss[i]->silent;
  }
  return json{{"sessions", list}};
}

// All checks come before Select, so a bad command throws without touching a session. Fields are
// checked even when the op does not use them.
json GameServer::Control(const json& cmd) {
  if (!cmd.is_object() || !cmd.contains("op") || !cmd["op"].is_string())
    throw std::runtime_error("a control command is a JSON object with a string \"op\"");
  for (const auto& [k, v] : cmd.items()) {
    static const std::set<std::string> known = {"op",       "session", "name",   "on",      "length",     "at",
                                                "pause_ms", "module",  "action", "payload", "payload_hex"};
    if (!known.count(k)) throw std::runtime_error("unknown field \"" + k + "\"");
  }
  auto num = [&](const char* key, int def, int lo, int hi) {
    if (!cmd.contains(key)) return def;
    if (!cmd[key].is_number_integer() || cmd[key].get<int64_t>() < lo || cmd[key].get<int64_t>() > hi)
      throw std::runtime_error(std::string("\"") + key + "\" must be an integer in " + std::to_string(lo) + ".." +
                               std::to_string(hi));
    return cmd[key].get<int>();
  };
  const std::string op = cmd["op"];
  const int length = num("length", 9000, 8193, 65535);
  const int at = num("at", 1, 1, 65535);
  const int pause_ms = num("pause_ms", 50, 0, 60000);
  const int module = num("module", kLoginModule, 0, 65535);
  const int action = num("action", kNoticeAction, 0, 65535);
  std::string payload = "notice";
  if (cmd.contains("payload")) {
    if (!cmd["payload"].is_string()) throw std::runtime_error("\"payload\" must be a string");
    payload = cmd["payload"];
  }
  // Takes precedence over "payload" when both are given, and can carry bytes that are not valid
  // text.
  if (cmd.contains("payload_hex")) {
    auto bytes = cmd["payload_hex"].is_string() ? HexDecode(cmd["payload_hex"].get<std::string>()) : std::nullopt;
    if (!bytes) throw std::runtime_error("\"payload_hex\" must be a string of hexadecimal byte pairs");
    payload = *bytes;
  }
  // Tested here so that the caller gets an error; SendFrame would only log it and return.
  if (payload.size() + 7 > size_t(net::MAX_RECV_LEN))
    throw std::runtime_error("the payload does not fit a frame (at most 8185 bytes)");
  bool on = true;
  if (cmd.contains("on")) {
    if (!cmd["on"].is_boolean()) throw std::runtime_error("\"on\" must be true or false");
    on = cmd["on"];
  }
  if (op != "drop" && op != "silent" && op != "oversized" && op != "split" && op != "send")
    throw std::runtime_error("unknown op \"" + op + "\" (drop, silent, oversized, split, send)");
  const auto targets = Select(cmd);
  json ids = json::array();
  // The ids name the sessions selected, not those a frame reached; an empty selection still
  // answers ok with an empty list.
  for (const auto& s : targets) {
    ids.push_back(s->id);
    if (op == "drop") {
      Shutdown(s);
    } else if (op == "silent") {
      std::lock_guard lock(s->send_mu);
      s->silent = on;
    } else if (op == "oversized") {
      SendOversized(s, length);
    } else if (op == "split") {
      SendSplitNow(s, module, action, payload, at, pause_ms);
    } else {
      SendFrame(s, module, action, payload);
    }
  }
  return json{{"ok", true}, {"sessions", ids}};
}

void GameServer::WriteLog(const json& line) { AppendJsonLine(game_log_, log_mu_, line); }

}  // namespace lt::devserver
