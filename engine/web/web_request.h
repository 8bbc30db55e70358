// Web requests on libcurl's multi interface. Requests are polled once per frame from the
// frame thread (WebSystem::Poll, called by the engine at the start of the frame) and never
// block it. file:// addresses read local files through the same interface (packaged reads).
//
// A finished request is either a success, an HTTP error (a response arrived with code >= 400)
// or a network error (no usable response: refused, reset, timeout, unreadable file). The body
// is kept as bytes; text() is the same bytes as a string.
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
  long timeoutMs = 60000;       // whole request; 0 = none
  bool verifyTls = true;
  int maxConcurrent = 32;       // the multi handle's connection cap
};

class WebRequest : public Object {
 public:
  static Handle<WebRequest> Get(const std::string& url);
  // POST with an application/x-www-form-urlencoded body built from the fields (escaped).
  static Handle<WebRequest> PostForm(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields);
  // POST with a raw body.
  static Handle<WebRequest> Post(const std::string& url, std::string body, const std::string& contentType);

  ~WebRequest() override;

  void SetRequestHeader(const std::string& name, const std::string& value);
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
  // Fraction of the body received, from the Content-Length when known; 1 when done.
  float downloadProgress() const;
  uint64_t downloadedBytes() const { return body_.size(); }
  int64_t expectedBytes() const { return expected_; }
  const std::string& text() const { return body_; }
  const std::string& data() const { return body_; }
  const std::map<std::string, std::string>& responseHeaders() const { return responseHeaders_; }

 private:
  friend class WebSystem;
  WebRequest(std::string method, std::string url);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string method_, url_;
  std::string body_;
  std::map<std::string, std::string> responseHeaders_;
  std::string error_;
  long responseCode_ = 0;
  int64_t expected_ = -1;
  bool done_ = false;
  bool networkError_ = false;
};

class WebSystem {
 public:
  static WebSystem& Get();
  WebSettings& settings();
  // Advances every running request without blocking; finished requests become done.
  void Poll();
  size_t running() const;
  // Aborts everything (engine shutdown).
  void Shutdown();
};

}  // namespace lt
