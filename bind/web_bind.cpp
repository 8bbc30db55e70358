// engine/web for scripts: the engine's web request, as far as scripts hand one to
// Helper.DecodeWebFile: made with Get or Post, sent with Send, polled by the frame loop.
#include <string>

#include "bind/class_builder.h"
#include "bind/engine_bind.h"
#include "engine/web/web_request.h"

namespace lt::bind {

void BindWeb(lua_State* L) {
  Class<WebRequest, Object>(L, "WebRequest")
      .Static("Get", [](const std::string& url) { return WebRequest::Get(url); })
      .Static("Post", [](const std::string& url, const std::string& body,
                         const std::string& contentType) { return WebRequest::Post(url, body, contentType); })
      .Method("Send", &WebRequest::Send)
      .Method("Abort", &WebRequest::Abort)
      .Property("url", [](const WebRequest& r) { return r.url(); })
      .Property("isDone", &WebRequest::isDone)
      .Property("isHttpError", &WebRequest::isHttpError)
      .Property("isNetworkError", &WebRequest::isNetworkError)
      .Property("responseCode", [](const WebRequest& r) { return static_cast<double>(r.responseCode()); })
      .Property("error", [](const WebRequest& r) { return r.error(); })
      .Property("text", [](const WebRequest& r) { return r.text(); });
}

}  // namespace lt::bind
