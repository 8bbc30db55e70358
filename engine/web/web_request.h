// Web requests on libcurl's multi interface. Requests are polled once per frame from the
// frame thread (WebSystem::Poll, called by the engine at the start of the frame) and never
// block it. file:// addresses read local files through the same interface (packaged reads).
//
// A finished request is either a success, an HTTP error (a response arrived with code >= 400)
// or a network error (no usable response: refused, reset, timeout, unreadable file, aborted).
// The body is kept as bytes; text() is the same bytes as a string.
//
// Everything here belongs to the frame thread. No user code runs inside Poll: a request only
// changes state (bytes, headers, done) there, and callers look at it afterwards.
//
// Lifetime: the system does not own requests. Dropping the last handle to a running request,
// or destroying it, takes it off the multi handle at once (Destroy also marks it aborted).
// Redirects are followed (http and https only). A file:// read that succeeds reports code 200;
// one that fails (missing or unreadable file) is a network error with code 0. An HTTP error's
// error() text is the response's status line, e.g. "HTTP/1.1 404 Not Found".
//
// Body limit: a request given SetMaxBodyBytes(n) never holds more than n body bytes. A body
// announced longer, or growing past n, ends the transfer at once (the write callback answers
// short) as a network error whose error() says so; bodyTooLong() tells it apart.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace lt {

struct WebSettings {
  long connectTimeoutMs = 10000;
  long timeoutMs = 60000;  // whole request; 0 = none
  bool verifyTls = true;
  int maxConcurrent = 32;  // the multi handle's connection cap; further requests queue
  long maxRedirects = 10;
};

class WebRequest : public Object {
 public:
  static Handle<WebRequest> Get(const std::string& url);
  // POST with an application/x-www-form-urlencoded body built from the fields (escaped).
  static Handle<WebRequest> PostForm(const std::string& url,
                                     const std::vector<std::pair<std::string, std::string>>& fields);
  // POST with a raw body.
  static Handle<WebRequest> Post(const std::string& url, std::string body, const std::string& contentType);

  ~WebRequest() override;

  // application/x-www-form-urlencoded body of the fields: every byte but ALPHA, DIGIT and
  // "-._~" is percent-escaped (space as %20), pairs joined with '&'.
  static std::string EncodeForm(const std::vector<std::pair<std::string, std::string>>& fields);
  static std::string EscapeFormValue(const std::string& value);

  // Adds or replaces a request header. Throws std::logic_error once sent, and
  // std::invalid_argument for an empty name, a name holding ':' or either holding CR/LF.
  void SetRequestHeader(const std::string& name, const std::string& value);
  // Largest body accepted (bytes); none by default. Read when the request is sent.
  void SetMaxBodyBytes(uint64_t maxBytes) { maxBody_ = maxBytes; }
  // Hands the request to the multi handle; only the first call counts.
  void Send();
  // Stops a running request; it becomes done with a network error "aborted".
  void Abort();

  const std::string& url() const { return url_; }
  const std::string& method() const { return method_; }
  bool isDone() const { return done_; }
  bool isHttpError() const { return done_ && !networkError_ && responseCode_ >= 400; }
  bool isNetworkError() const { return done_ && networkError_; }
  long responseCode() const { return responseCode_; }
  const std::string& error() const { return error_; }
  // The body went past SetMaxBodyBytes (a network error).
  bool bodyTooLong() const { return bodyTooLong_; }
  // Why a finished request failed, in a few plain English words for people: "connection
  // refused", "timed out", "host not found", "HTTP status 404", "answer longer than N bytes",
  // "aborted", else the library's error text. Empty for a success or an unfinished request.
  std::string failureReason() const;
  // Fraction of the body received, from the Content-Length when known; 1 when done.
  float downloadProgress() const;
  uint64_t downloadedBytes() const { return body_.size(); }
  int64_t expectedBytes() const { return expected_; }
  const std::string& text() const { return body_; }
  const std::string& data() const { return body_; }
  // Headers of the final response, names as the server wrote them; a repeated header's values
  // are joined with ", ".
  const std::map<std::string, std::string>& responseHeaders() const { return responseHeaders_; }
  // One response header looked up without regard to case; empty when absent.
  std::string GetResponseHeader(const std::string& name) const;
  bool isSent() const { return sent_; }

 protected:
  void OnObjectDestroyed() override;  // aborts a running request

 private:
  friend class WebSystem;
  friend struct WebCallbacks;
  WebRequest(std::string method, std::string url);
  void Finish(int curlCode);  // the transfer ended; releases the easy handle
  void Release();             // takes the transfer off the multi handle and frees it
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string method_, url_;
  std::string body_;
  std::map<std::string, std::string> responseHeaders_;
  std::string error_;
  long responseCode_ = 0;
  int64_t expected_ = -1;
  uint64_t maxBody_ = UINT64_MAX;
  int curlCode_ = 0;
  long osErrno_ = 0;
  bool bodyTooLong_ = false;
  bool sent_ = false;
  bool done_ = false;
  bool networkError_ = false;
};

class WebSystem {
 public:
  static WebSystem& Get();
  // Read when a request is sent: changes apply to requests sent afterwards.
  WebSettings& settings();
  // Advances every running request without blocking; finished requests become done.
  void Poll();
  size_t running() const;
  // Aborts everything (engine shutdown).
  void Shutdown();

 private:
  friend class WebRequest;
  WebSystem() = default;
  void Start(WebRequest* r);
  void Remove(WebRequest* r);
};

}  // namespace lt
