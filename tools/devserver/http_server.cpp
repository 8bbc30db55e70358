/*
 * Runs cpp-httplib on a thread of its own and sends GET and POST requests through one handler, on
 * pool workers. Control paths branch off first; other requests look up a fault rule, wait out its
 * delay, then settle on a status and a Body, which the rule may still override. Serve turns that
 * Body into the response and applies flips and cuts while the bytes go out. Start must return
 * before requests are served, and Stop wakes delayed workers before it joins. Workers share the
 * fault rules, the game server and the collector log.
 */
#include "tools/devserver/http_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/hex.h"
#include "tools/devserver/faults.h"
#include "tools/devserver/game_server.h"
#include "tools/devserver/json_lines.h"

namespace lt::devserver {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Upper bound of the buffer that one call of the content provider allocates.
constexpr size_t kChunk = 64 * 1024;

// Splits first and decodes afterwards, so an encoded '&' or '=' stays part of its key or value. A
// repeated key turns its value into an array: "a=1&a=2&b" gives {"a": ["1", "2"], "b": ""}. Empty
// text gives an empty object.
json ParsePairs(const std::string& text) {
  json out = json::object();
  size_t i = 0;
  while (i <= text.size()) {
    size_t amp = text.find('&', i);
    if (amp == std::string::npos) amp = text.size();
    const std::string part = text.substr(i, amp - i);
    i = amp + 1;
    if (part.empty()) continue;
    const size_t eq = part.find('=');
    const std::string key = DecodeComponent(part.substr(0, eq));
    const std::string val = eq == std::string::npos ? "" : DecodeComponent(part.substr(eq + 1));
    if (!out.contains(key)) {
      out[key] = val;
    } else {
      if (!out[key].is_array()) out[key] = json::array({out[key]});
      out[key].push_back(val);
    }
  }
  return out;
}

// The match is case-sensitive, so ".PNG" is sent as application/octet-stream. Handle passes the
// resolved path, so for a symlink the target's extension decides.
const char* ContentType(const fs::path& p) {
  const std::string ext = p.extension().string();
  if (ext == ".xml") return "text/xml";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
  if (ext == ".json") return "application/json";
  if (ext == ".png") return "image/png";
  return "application/octet-stream";
}

// Compares whole path components, not characters: with root /srv/data, /srv/data2/x is outside
// although the strings share a prefix. Both paths must already be canonical; the root itself
// counts as inside.
bool Inside(const fs::path& canon, const fs::path& root) {
  auto r = root.begin(), c = canon.begin();
  for (; r != root.end(); ++r, ++c)
    if (c == canon.end() || *r != *c) return false;
  return true;
}

// Arms an abortive close on the accepted socket of this request: the close that follows sends
// a reset instead of an orderly end. The socket is the one whose local and peer ports are this
// request's; while the request is being answered that pair is unique in the process.
void ArmReset(const httplib::Request& req) {
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end) continue;
    sockaddr_in local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    // Descriptors that are not sockets fail here and are passed over; the listening socket drops
    // out at getpeername, as it has no peer.
    if (::getsockname(int(fd), reinterpret_cast<sockaddr*>(&local), &ll) != 0 || local.sin_family != AF_INET) continue;
    if (::getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    if (ntohs(local.sin_port) != req.local_port || ntohs(peer.sin_port) != req.remote_port) continue;
    linger l{1, 0};
    ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    break;
  }
  ::closedir(d);
}

// What a response body is made of: a file streamed in chunks, or a text.
struct Body {
  std::optional<fs::path> file;
  std::string text;
  // Becomes the declared content length, so it must match the text or the file's length at lookup.
  uint64_t size = 0;
};

void Serve(const httplib::Request& req, httplib::Response& res, const Body& body, const char* type,
           const std::optional<HttpFault>& fault) {
  // Sorted because the provider finds the first flip of each chunk by binary search.
  std::vector<uint64_t> flip = fault ? fault->flip : std::vector<uint64_t>{};
  std::sort(flip.begin(), flip.end());
  const int64_t cut = fault ? fault->reset_after : -1;
  // A text that no fault alters is handed over whole. A cut at or past the end changes nothing, so
  // it takes this path too.
  if (flip.empty() && (cut < 0 || uint64_t(cut) >= body.size) && !body.file) {
    res.set_content(body.text, type);
    return;
  }
  // The provider runs after Serve has returned and must be copyable, which a stream is not; shared
  // pointers keep the stream and the text alive for it.
  auto in = std::make_shared<std::ifstream>();
  if (body.file) in->open(*body.file, std::ios::binary);
  auto text = std::make_shared<std::string>(body.text);
  const httplib::Request* r = &req;  // valid for the whole response
  res.set_content_provider(
      size_t(body.size), type,
      [in, text, flip, cut, r, file = body.file.has_value()](size_t offset, size_t length, httplib::DataSink& sink) {
        // The chunk before the cut was shortened to end exactly on it, so the reset comes after
        // precisely that many bytes. With a cut at 100000 the calls send 65536 bytes, then 34464,
        // and the third arms the reset and returns false, which ends the connection.
        if (cut >= 0 && offset >= uint64_t(cut)) {
          ArmReset(*r);
          return false;
        }
        size_t n = std::min(length, kChunk);
        if (cut >= 0) n = std::min(n, size_t(uint64_t(cut) - offset));
        std::string buf(n, '\0');
        if (file) {
          in->seekg(std::streamoff(offset));
          in->read(buf.data(), std::streamsize(n));
          if (size_t(in->gcount()) != n) return false;  // the file shrank under us
        } else {
          buf.assign(*text, offset, n);
        }
        // Flip offsets count from the start of the body, not of the chunk: offset 70000 falls in
        // the chunk starting at 65536 and inverts its byte 4464. An offset listed twice is
        // inverted twice and so comes out unchanged.
        for (auto it = std::lower_bound(flip.begin(), flip.end(), offset); it != flip.end() && *it < offset + n; ++it)
          buf[size_t(*it - offset)] = char(uint8_t(buf[size_t(*it - offset)]) ^ 0xFF);
        return sink.write(buf.data(), buf.size());
      });
}

}  // namespace

// Decodes in a single pass, so "%2541" becomes "%41" and not "A".
std::string DecodeComponent(const std::string& s) {
  auto hex = [](char c) { return HexDigitValue(c); };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += char(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

HttpServer::HttpServer(HttpOptions options, Faults& faults, GameServer* game)
    : options_(std::move(options)), faults_(faults), game_(game) {
  // Resolved once here, so that Inside compares each canonical file path with an equally canonical
  // root.
  if (options_.root) {
    std::error_code ec;
    root_canon_ = fs::canonical(*options_.root, ec);
    if (ec || !fs::is_directory(*root_canon_))
      throw std::runtime_error(options_.root->string() + ": not a readable directory");
  }
}

HttpServer::~HttpServer() { Stop(); }

int HttpServer::Start(int port) {
  server_ = std::make_unique<httplib::Server>();
  // A worker stays with its connection while it is kept alive, and a delay fault blocks one as
  // well, so the pool size limits how many clients are served at once.
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  server_->set_keep_alive_max_count(100000);
  server_->set_payload_max_length(1 << 20);
  // No Nagle delay: a small answer on a kept connection would otherwise wait for the client's
  // delayed ACK (about 40 ms) behind its headers. Accepted sockets inherit the option.
  server_->set_tcp_nodelay(true);
  server_->set_socket_options([this](socket_t sock) {
    // Not the library's defaults: they set SO_REUSEPORT, which lets a second server bind a
    // port that is in use and share its connections. SO_REUSEADDR alone still allows a
    // restart over connections left in TIME_WAIT, and refuses a port another socket listens on.
    int one = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Kept so that the backlog can be raised with a second listen() once the library has bound the
    // socket.
    listen_fd_ = sock;
  });
  auto h = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  server_->Get(".*", h);
  server_->Post(".*", h);
  server_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "internal error";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "lanthorn-devserver: error: %s\n", what.c_str());
    res.status = 500;
    res.set_content(what + "\n", "text/plain");
  });
  int bound;
  if (port == 0) {
    bound = server_->bind_to_any_port("127.0.0.1");
  } else {
    bound = server_->bind_to_port("127.0.0.1", port) ? port : -1;
  }
  // Thrown before the thread exists, so the destructor has nothing to join.
  if (bound <= 0) throw std::runtime_error("http port " + std::to_string(port) + ": cannot be bound");
  // The library listens with a short backlog; many parallel downloads need a longer one.
  if (listen_fd_ >= 0) ::listen(listen_fd_, SOMAXCONN);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Ready only once the accept loop runs: the library's stop() does nothing before that, so a
  // signal arriving earlier would leave Stop() joining a thread that never ends.
  for (int i = 0; i < 10000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return bound;
}

// The flag is set and the waiters are woken before the join, because the listening thread ends
// only after its workers have finished. The flag is never cleared, so a stopped object must not be
// started again: a later Stop would return without joining the new thread.
void HttpServer::Stop() {
  {
    std::lock_guard lock(stop_mu_);
    if (stopping_) return;
    stopping_ = true;
  }
  stop_cv_.notify_all();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

bool HttpServer::Delay(int ms) {
  std::unique_lock lock(stop_mu_);
  // The predicate covers spurious wakeups and a stop that came before the wait. The lock is
  // released while waiting, so several delays can run side by side.
  return !stop_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void HttpServer::LogCollector(const httplib::Request& req) {
  json line{{"time", NowIso()}, {"method", req.method}, {"path", req.path}};
  const size_t q = req.target.find('?');
  line["query"] = q == std::string::npos ? json::object() : ParsePairs(req.target.substr(q + 1));
  json form = json::object();
  if (req.method == "POST") {
    if (req.is_multipart_form_data()) {
      for (const auto& [name, item] : req.files) form[name] = item.content;
    } else {
      const std::string type = req.get_header_value("Content-Type");
      // A prefix test, so a charset parameter after the type is accepted; a missing type is read
      // as a form too. A body of another type is logged raw under "body", and "form" stays empty.
      if (type.empty() || type.rfind("application/x-www-form-urlencoded", 0) == 0)
        form = ParsePairs(req.body);
      else
        line["body"] = req.body;
    }
  }
  line["form"] = form;
  AppendJsonLine(options_.collector_log, log_mu_, line);
}

void HttpServer::HandleControl(const httplib::Request& req, httplib::Response& res) {
  auto answer = [&](int status, const json& j) {
    res.status = status;
    res.set_content(j.dump() + "\n", "application/json");
  };
  const bool post = req.method == "POST";
  json body;
  if (post) {
    // Parsing without exceptions yields a discarded value for bad input. This check precedes the
    // path lookup, so a POST with a bad or empty body gets 400 even at an unknown endpoint.
    body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) return answer(400, {{"ok", false}, {"error", "the body is not JSON"}});
  }
  try {
    if (req.path == "/control/faults") {
      if (post) {
        // ParseFaults runs before Replace, so if it throws, the current rules stay in force and
        // the client gets 400.
        faults_.Replace(ParseFaults(body, "control"));
        return answer(200, {{"ok", true}});
      }
      return answer(200, faults_.Describe());
    }
    if (req.path == "/control/game") {
      if (!game_) return answer(404, {{"ok", false}, {"error", "no game port"}});
      return answer(200, post ? game_->Control(body) : game_->Sessions());
    }
  } catch (const std::exception& e) {
    return answer(400, {{"ok", false}, {"error", e.what()}});
  }
  answer(404, {{"ok", false}, {"error", "no such control endpoint"}});
}

void HttpServer::Handle(const httplib::Request& req, httplib::Response& res) {
  const std::string& path = req.path;
  // Leaves before the fault lookup, so a rule that hits every path cannot block the request that
  // would replace the rules.
  if (path.rfind("/control/", 0) == 0) return HandleControl(req, res);

  const std::optional<HttpFault> fault = faults_.TakeHttp(path);
  // Delay returns false only when the server is stopping; the request then ends with 503 and is
  // not logged.
  if (fault && fault->delay_ms > 0 && !Delay(fault->delay_ms)) {
    res.status = 503;
    return;
  }
  auto text = [](int status, std::string s) {
    Body b;
    b.text = std::move(s);
    b.size = b.text.size();
    return std::pair{status, b};
  };

  std::pair<int, Body> out;
  const char* type = "text/plain; charset=utf-8";
  // Tested before the method and the root, so the collector works without a root. The request is
  // logged even when a status fault later changes the answer.
  if (path == kStepRecordPath || path == kReportExPath) {
    LogCollector(req);
    out = text(200, "ok\n");
  } else if (req.method != "GET" && req.method != "HEAD") {
    out = text(404, "not found\n");
  } else if (!root_canon_) {
    out = text(404, "not found\n");
  } else {
    // The decoded path, checked segment by segment before the file system sees it.
    bool refused = path.find('\0') != std::string::npos || path.empty() || path[0] != '/';
    fs::path rel;
    // Starts after the leading slash. "/a//./b.txt" becomes a/b.txt, "/" leaves rel empty and so
    // names the root, and "/a/../b" is refused although it would stay inside.
    size_t i = 1;
    while (!refused && i <= path.size()) {
      size_t slash = path.find('/', i);
      if (slash == std::string::npos) slash = path.size();
      const std::string seg = path.substr(i, slash - i);
      i = slash + 1;
      if (seg.empty() || seg == ".") continue;
      if (seg == "..")
        refused = true;
      else
        rel /= seg;
    }
    std::error_code ec;
    fs::path canon;
    if (!refused) {
      // A missing file sets ec, which leads to 404 below.
      canon = fs::canonical(*root_canon_ / rel, ec);
      if (!ec && !Inside(canon, *root_canon_)) refused = true;
      if (!ec && !refused && fs::is_directory(canon, ec)) {
        // index.html may itself be a symlink, so it is resolved and checked against the root
        // again.
        canon = fs::canonical(canon / "index.html", ec);
        if (!ec && !Inside(canon, *root_canon_)) refused = true;
      }
    }
    if (refused) {
      out = text(403, "forbidden\n");
    } else if (ec || !fs::is_regular_file(canon, ec)) {
      out = text(404, "not found\n");
    } else {
      const auto size = fs::file_size(canon, ec);
      if (ec) {
        out = text(404, "not found\n");
      } else {
        Body b;
        b.file = canon;
        b.size = size;
        out = {200, b};
        type = ContentType(canon);
      }
    }
  }

  // Overrides even a 403 or 404 found above, and drops the file from the answer.
  if (fault && fault->status) {
    out = text(fault->status, "fault: status " + std::to_string(fault->status) + "\n");
    type = "text/plain; charset=utf-8";
  }
  // Swaps only the body and keeps status and content type: status 500 with a replacement sends 500
  // and the replacement text. Flips and cuts then apply to the new body.
  if (fault && fault->replace) out.second = text(out.first, *fault->replace).second;
  res.status = out.first;
  Serve(req, res, out.second, type, fault);
}

}  // namespace lt::devserver
