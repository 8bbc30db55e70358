#include "host/boot/step_report.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "engine/core/log.h"
#include "engine/io/prefs.h"
#include "engine/scene/component.h"
#include "engine/task/task.h"
#include "engine/web/web_request.h"
#include "host/boot/game_global.h"
#include "host/script/helper.h"
#include "host/sdk/game_lua_api.h"
#include "host/sdk/json_text.h"
#include "host/sdk/sdk.h"

namespace lt {
namespace {

using sdkjson::Json;

// Fire-and-forget: the request lives until it is done (or the boot object goes), nothing more.
Task StepReportTask(std::string url) {
  Handle<WebRequest> request = WebRequest::Get(url);
  request->Send();
  co_await Done(request);
}

Task LoginTask(Behaviour& boot, std::string address) {
  Handle<WebRequest> request = WebRequest::Get(address);
  request->Send();
  co_await Done(request);
  if (!request) co_return;  // destroyed under us: the boot object is going away
  if (request->isNetworkError() || request->isHttpError()) {
    // The error text names the failure (status line or transport error), never the address.
    Debug::LogError("SendHttp: " + request->error());
    co_return;
  }
  HandleLoginAnswer(boot, request->text());
}

}  // namespace

std::string StepReportUrl(int32_t step, const std::string& desc) {
  return GameGlobal::url_report() + "/collector/StepRecord?uuid=" + WebRequest::EscapeFormValue(SDK::UUID()) +
         "&step=" + std::to_string(step) + "&desc=" + WebRequest::EscapeFormValue(desc) +
         "&channelID=" + std::to_string(GameLuaAPI::ChannelID());
}

void ReportStep(Behaviour& boot, int32_t step, const std::string& desc) {
  if (PlayerPrefs::GetInt("Step", 0) >= step) return;
  std::string url;
  try {
    // Stored first: a report whose request fails is still never sent again.
    PlayerPrefs::SetInt("Step", step);
    url = StepReportUrl(step, desc);
  } catch (const std::exception& e) {
    Debug::LogError("ReportStep " + std::to_string(step) + ": not reported: " + e.what());
    return;
  }
  boot.StartTask(StepReportTask(std::move(url)));
}

void SendHttp(Behaviour& boot, const std::string& url, const std::string& param) {
  boot.StartTask(LoginTask(boot, url + "?" + param));
}

LoginAnswer HandleLoginAnswer(Behaviour& boot, const std::string& body) {
  // Decoded and encoded again, as the account service's text: ill-formed UTF-8 becomes U+FFFD.
  const std::string text = Utf16ToUtf8(Utf8ToUtf16(body));
  auto parsed = sdkjson::Parse(text);
  if (!parsed || !parsed->is_object()) {
    Debug::LogError("SendHttp: the answer is not a JSON object: " + text);
    return LoginAnswer::Malformed;
  }
  Debug::Log(text);
  const Json& j = *parsed;
  auto retCode = j.contains("retCode") ? sdkjson::Int32(j["retCode"]) : std::nullopt;
  if (!retCode) {
    Debug::LogError("SendHttp: \"retCode\" is not an integer");
    return LoginAnswer::Malformed;
  }
  if (*retCode != 1) {
    CallScript("HelperL.TarnwickResultCode", text);
    return LoginAnswer::ResultCode;
  }
  // Checked before anything changes: a success without a user id logs nobody in.
  auto data = j.find("data");
  if (data == j.end() || !data->is_object() || !data->contains("uid") || !(*data)["uid"].is_string()) {
    Debug::LogError("SendHttp: \"data\" holds no string \"uid\"");
    return LoginAnswer::Malformed;
  }
  ReportStep(boot, 5, "user loin ok");
  GameLuaAPI::Uid = (*data)["uid"].get<std::string>();
  CallScript("HelperL.TarnwickLoginSucceed");
  return LoginAnswer::Succeeded;
}

Behaviour& TaskHostOf(Component& boot) {
  auto* b = dynamic_cast<Behaviour*>(&boot);
  if (!b) throw std::runtime_error("the boot object cannot host frame tasks");
  return *b;
}

}  // namespace lt
