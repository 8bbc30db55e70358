// Web requests on one libcurl multi handle, driven by WebSystem::Poll on the frame thread.
//
// Invariants:
//   * A request has an easy handle only between Send and the end of its transfer; while it has
//     one it is in the multi handle and in State::running, and nowhere else.
//   * curl calls back into a request only from inside curl_multi_perform, so a request can
//     be taken off the multi handle (abort, destroy, shutdown) at any time outside Poll.
//   * The system never holds a handle to a request: the caller's handles decide its lifetime.
#include "engine/web/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "engine/core/percent_encoding.h"

namespace lt {

// Runs HTTP, HTTPS and local file requests through libcurl without blocking the frame. Send passes
// a request to WebSystem::Start, which builds a curl handle, lists the request in the shared State
// and adds the handle to the multi handle. Each Poll then lets curl feed WebCallbacks, which fill
// the body and headers, and passes ended transfers to Finish, which turns curl's result into the
// request's final state. Release is the common way off the multi handle for finishing, aborting
// and destruction, and it must run before the request's Impl goes away, because curl points into
// it.
struct WebRequest::Impl {
  CURL* easy = nullptr;
  // curl reads this list during the transfer without copying it, so it is freed only in Release,
  // after the easy handle.
  curl_slist* headerList = nullptr;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order first set
  bool hasBody = false;
  // curl sends straight from this buffer, so it must stay unchanged until the transfer ends.
  std::string postBody;
  std::string contentType;
  std::string statusLine;  // of the latest response, without CR/LF
  char errbuf[CURL_ERROR_SIZE] = {};
};

namespace {

struct State {
  CURLM* multi = nullptr;
  WebSettings settings;
  std::vector<WebRequest*> running;

  // Creates the multi handle on first use. The connection cap is set again on each call, so a
  // changed maxConcurrent takes effect at the next Start. Values below 1 become 1, since curl
  // reads 0 as no limit.
  CURLM* Multi() {
    if (!multi) {
      curl_global_init(CURL_GLOBAL_DEFAULT);
      multi = curl_multi_init();
      if (!multi) throw std::runtime_error("web: cannot create the curl multi handle");
    }
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(std::max(1, settings.maxConcurrent)));
    return multi;
  }
};

// Never destroyed: requests held in static handles may outlive any static destructor order.
State& S() {
  static State* s = new State;
  return *s;
}

// Compares without regard to case, as header names need. The size test comes first because
// std::equal reads as many characters of b as a has; the casts matter because tolower is undefined
// for negative char values.
bool IEquals(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Strips spaces, tabs, CR and LF from both ends; text made only of these gives an empty string.
std::string Trim(std::string s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

}  // namespace

// curl's callbacks, friends of WebRequest so that they fill its fields directly.
struct WebCallbacks {
  static size_t Write(char* data, size_t size, size_t n, void* user) {
    auto* r = static_cast<WebRequest*>(user);
    const size_t bytes = size * n;
    // Compares with the room left, so no sum can overflow. With a limit of 10 and 8 bytes held, a
    // chunk of 3 exceeds the 2 left and is refused whole: the body stays at 8 bytes.
    if (bytes > r->maxBody_ - r->body_.size()) {
      // Answering short makes curl end the transfer with a write error at once.
      r->bodyTooLong_ = true;
      return 0;
    }
    r->body_.append(data, bytes);
    return bytes;
  }

  // curl calls this once per header line and ends the transfer unless the full byte count is
  // returned, so ignored lines return it too.
  static size_t Header(char* data, size_t size, size_t n, void* user) {
    auto* r = static_cast<WebRequest*>(user);
    std::string line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
      // A new response (after a redirect or an interim 1xx): only the last one's headers count.
      r->responseHeaders_.clear();
      // The length of an earlier response must not be used for the progress of this one.
      r->expected_ = -1;
      r->impl_->statusLine = Trim(line);
      return size * n;
    }
    size_t colon = line.find(':');
    // Skips lines that are not "name: value", such as the blank line that ends the headers.
    if (colon == std::string::npos || colon == 0) return size * n;
    std::string name = Trim(line.substr(0, colon));
    std::string value = Trim(line.substr(colon + 1));
    auto [it, fresh] = r->responseHeaders_.emplace(name, value);
    // A second "X-A: 2" after "X-A: 1" gives "1, 2".
    if (!fresh) it->second += ", " + value;
    return size * n;
  }
};

// ---- WebRequest -----------------------------------------------------------------------------

WebRequest::WebRequest(std::string method, std::string url)
    : impl_(std::make_unique<Impl>()), method_(std::move(method)), url_(std::move(url)) {}

// Releases here, while impl_ still exists and before curl could call back into a dead object.
WebRequest::~WebRequest() { Release(); }

Handle<WebRequest> WebRequest::Get(const std::string& url) { return Handle<WebRequest>(new WebRequest("GET", url)); }

Handle<WebRequest> WebRequest::PostForm(const std::string& url,
                                        const std::vector<std::pair<std::string, std::string>>& fields) {
  return Post(url, EncodeForm(fields), "application/x-www-form-urlencoded");
}

Handle<WebRequest> WebRequest::Post(const std::string& url, std::string body, const std::string& contentType) {
  Handle<WebRequest> r(new WebRequest("POST", url));
  r->impl_->hasBody = true;
  r->impl_->postBody = std::move(body);
  r->impl_->contentType = contentType;
  return r;
}

std::string WebRequest::EscapeFormValue(const std::string& value) { return PercentEncode(value); }

// The fields a = "1 2" and b = "" give "a=1%202&b=". Even an empty first key leaves "=" in the
// output, so the test for a separator holds from the second pair on.
std::string WebRequest::EncodeForm(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    out += EscapeFormValue(k);
    out += '=';
    out += EscapeFormValue(v);
  }
  return out;
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  if (sent_) throw std::logic_error("web request already sent: " + url_);
  // A line break would end the header early and start another one, and a colon would move the end
  // of the name.
  if (name.empty() || name.find_first_of(":\r\n") != std::string::npos ||
      value.find_first_of("\r\n") != std::string::npos)
    throw std::invalid_argument("invalid request header name or value: " + name);
  for (auto& [n, v] : impl_->headers) {
    if (IEquals(n, name)) {
      // Only the value changes: the header keeps its place and the spelling of its first setting.
      v = value;
      return;
    }
  }
  impl_->headers.emplace_back(name, value);
}

std::string WebRequest::GetResponseHeader(const std::string& name) const {
  // The map's keys are case-sensitive, so a lookup that ignores case has to scan.
  for (const auto& [n, v] : responseHeaders_)
    if (IEquals(n, name)) return v;
  return {};
}

// With 250 of 1000 bytes received this gives 0.25. An unknown (-1) or zero length gives 0 until
// the request is done, which also avoids dividing by zero.
float WebRequest::downloadProgress() const {
  if (done_) return 1.0f;
  if (expected_ <= 0) return 0.0f;
  double f = static_cast<double>(body_.size()) / static_cast<double>(expected_);
  return static_cast<float>(std::min(1.0, f));
}

std::string WebRequest::failureReason() const {
  if (!done_) return {};
  if (!networkError_) return responseCode_ >= 400 ? "HTTP status " + std::to_string(responseCode_) : std::string();
  // Tested before the curl code, because a body cut off by Write ends as a plain write error
  // there.
  if (bodyTooLong_) return "answer longer than " + std::to_string(maxBody_) + " bytes";
  // Finish stores a nonzero curl code with each network error, so code 0 means the request ended
  // outside a transfer. Failures from Start also have code 0 and reach the default case, which
  // returns their own text.
  if (error_ == "aborted" && curlCode_ == 0) return "aborted";
  switch (static_cast<CURLcode>(curlCode_)) {
    case CURLE_COULDNT_CONNECT:
      if (osErrno_ == ECONNREFUSED) return "connection refused";
      if (osErrno_ != 0) return std::string("cannot connect (") + std::strerror(static_cast<int>(osErrno_)) + ")";
      return "cannot connect";
    case CURLE_OPERATION_TIMEDOUT:
      return "timed out";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "host not found";
    case CURLE_FILE_COULDNT_READ_FILE:
      return "file not readable";
    case CURLE_GOT_NOTHING:
      return "empty answer";
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return "connection broken mid-answer";
    default:
      return error_;
  }
}

void WebRequest::Send() {
  if (sent_ || done_ || !alive()) return;
  // Set before Start, so a request that fails to start is not tried again.
  sent_ = true;
  WebSystem::Get().Start(this);
}

// Does nothing once the request is done, so a finished result is not overwritten. Bytes and
// headers already received are kept.
void WebRequest::Abort() {
  if (done_) return;
  Release();
  sent_ = true;  // a request stopped before it was sent is never sent afterwards
  done_ = true;
  networkError_ = true;
  error_ = "aborted";
}

void WebRequest::OnObjectDestroyed() { Abort(); }

// Does nothing without an easy handle, so repeated calls are harmless. The order matters: curl
// wants the handle off the multi handle before cleanup, and the header list must outlive the
// handle that uses it.
void WebRequest::Release() {
  if (!impl_->easy) return;
  WebSystem::Get().Remove(this);
  curl_easy_cleanup(impl_->easy);
  impl_->easy = nullptr;
  curl_slist_free_all(impl_->headerList);
  impl_->headerList = nullptr;
}

// Everything asked of curl, including the scheme string it owns, must be read before Release frees
// the handle. The error buffer and status line belong to Impl and stay readable afterwards.
void WebRequest::Finish(int code) {
  CURL* e = impl_->easy;
  long http = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &http);
  curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osErrno_);
  curl_off_t len = -1;
  if (curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) == CURLE_OK && len >= 0) expected_ = len;
  const char* scheme = nullptr;
  curl_easy_getinfo(e, CURLINFO_SCHEME, &scheme);
  bool isFile = scheme && IEquals(scheme, "file");
  Release();

  done_ = true;
  auto result = static_cast<CURLcode>(code);
  curlCode_ = code;
  if (result == CURLE_FILESIZE_EXCEEDED) bodyTooLong_ = true;  // refused from its Content-Length
  if (result != CURLE_OK) {
    networkError_ = true;
    responseCode_ = isFile ? 0 : http;
    // The buffer holds curl's detailed message when it wrote one; otherwise the general text for
    // the code is used.
    error_ = impl_->errbuf[0] ? Trim(impl_->errbuf) : curl_easy_strerror(result);
    if (bodyTooLong_) error_ = "body longer than " + std::to_string(maxBody_) + " bytes refused: " + url_;
    return;
  }
  // File reads have no HTTP status, so a successful one reports 200 and callers can treat both
  // kinds alike.
  responseCode_ = isFile ? 200 : http;
  if (responseCode_ >= 400)
    error_ = impl_->statusLine.empty() ? "HTTP " + std::to_string(responseCode_) : impl_->statusLine;
}

// ---- WebSystem ------------------------------------------------------------------------------

WebSystem& WebSystem::Get() {
  static WebSystem* sys = new WebSystem;
  return *sys;
}

WebSettings& WebSystem::settings() { return S().settings; }

size_t WebSystem::running() const { return S().running.size(); }

void WebSystem::Start(WebRequest* r) {
  State& st = S();
  WebRequest::Impl& im = *r->impl_;
  // Reports a failure through the request's own state: it becomes done with a network error during
  // Send, without waiting for a Poll.
  auto fail = [&](std::string why) {
    r->Release();
    r->done_ = true;
    r->networkError_ = true;
    r->error_ = std::move(why);
  };
  CURLM* multi = st.Multi();
  CURL* e = curl_easy_init();
  if (!e) return fail("cannot create a curl handle");
  im.easy = e;
  const WebSettings& cfg = st.settings;

  curl_easy_setopt(e, CURLOPT_URL, r->url_.c_str());
  // Lets Poll find the request again from the bare easy handle in curl's message.
  curl_easy_setopt(e, CURLOPT_PRIVATE, r);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, im.errbuf);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
  // Leaves out file, so a server's redirect cannot lead to a local file.
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, cfg.maxRedirects);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, cfg.connectTimeoutMs);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, cfg.timeoutMs);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, cfg.verifyTls ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, cfg.verifyTls ? 2L : 0L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WebCallbacks::Write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, r);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &WebCallbacks::Header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, r);
  // Lets curl refuse a body by its announced length before receiving it; Write checks the bytes
  // that do arrive. Without a limit, or with one too large for curl's signed type, the option
  // stays unset.
  if (r->maxBody_ != UINT64_MAX && r->maxBody_ <= static_cast<uint64_t>(INT64_MAX))
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r->maxBody_));

  bool userContentType = false;
  for (const auto& [n, v] : im.headers) {
    // "Name;" is curl's way to send a header with an empty value ("Name:" would drop it).
    std::string line = v.empty() ? n + ";" : n + ": " + v;
    im.headerList = curl_slist_append(im.headerList, line.c_str());
    if (IEquals(n, "Content-Type")) userContentType = true;
  }
  // The body flag, not method_, selects POST; without it curl's default, GET, applies.
  if (im.hasBody) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // The explicit size lets the body contain zero bytes; without it curl would measure up to the
    // first one.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(im.postBody.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, im.postBody.data());
    // A Content-Type set by the caller wins over the one given to Post, so the header is not sent
    // twice.
    if (!userContentType && !im.contentType.empty())
      im.headerList = curl_slist_append(im.headerList, ("Content-Type: " + im.contentType).c_str());
    // No "Expect: 100-continue" round trip on large bodies.
    im.headerList = curl_slist_append(im.headerList, "Expect:");
  }
  if (im.headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, im.headerList);

  st.running.push_back(r);
  CURLMcode mc = curl_multi_add_handle(multi, e);
  if (mc != CURLM_OK) {
    st.running.pop_back();
    curl_easy_cleanup(e);
    im.easy = nullptr;
    return fail(curl_multi_strerror(mc));
  }
}

// Erases the request from the running list and detaches its handle together, keeping the two in
// step. A request that is not listed is ignored.
void WebSystem::Remove(WebRequest* r) {
  State& st = S();
  auto it = std::find(st.running.begin(), st.running.end(), r);
  if (it == st.running.end()) return;
  st.running.erase(it);
  curl_multi_remove_handle(st.multi, r->impl_->easy);
}

void WebSystem::Poll() {
  State& st = S();
  if (!st.multi || st.running.empty()) return;
  int still = 0;
  curl_multi_perform(st.multi, &still);

  CURLMsg* msg;
  int left = 0;
  // Finish removes requests from the running list, so this loop follows curl's messages instead of
  // iterating over that list.
  while ((msg = curl_multi_info_read(st.multi, &left))) {
    if (msg->msg != CURLMSG_DONE) continue;
    // The message is invalid once its handle leaves the multi handle: copy it first.
    CURL* e = msg->easy_handle;
    CURLcode result = msg->data.result;
    char* priv = nullptr;
    curl_easy_getinfo(e, CURLINFO_PRIVATE, &priv);
    if (auto* r = reinterpret_cast<WebRequest*>(priv)) r->Finish(result);
  }

  // Only unfinished requests remain here. Once their headers reveal a length, it is stored so that
  // progress can be shown during the transfer.
  for (WebRequest* r : st.running) {
    if (r->expected_ >= 0) continue;
    curl_off_t len = -1;
    if (curl_easy_getinfo(r->impl_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) == CURLE_OK && len >= 0)
      r->expected_ = len;
  }
}

void WebSystem::Shutdown() {
  // Works on a copy, because each Abort erases its request from the running list.
  std::vector<WebRequest*> all = S().running;
  for (WebRequest* r : all) r->Abort();
}

}  // namespace lt
