// The boot object's two plain-HTTP services: start-up step reports to the collector and the
// scripts' login request to the game's account service. Both run as frame tasks hosted by the
// boot component passed in (the tasks end with it, which aborts their requests).
//
// Invariants:
//   * The preference "Step" only grows. A step is stored before its request is sent, so a
//     step is reported at most once per installation, even when that request fails; without a
//     preferences store nothing can be recorded, so nothing is sent (one error line).
//   * Step reports are fire-and-forget: the answer and any failure are not looked at.
//   * The login answer reaches the scripts only when it is a JSON object whose "retCode" is an
//     integer; success also needs "data" to be an object holding the string "uid". Anything
//     else is one error line and no script call. Transport failures are one error line.
//   * The login address (url and param, which carry the user's credentials) is never logged;
//     the answer text is logged as the account service wrote it (after UTF-8 repair).
//   * Frame thread only.
#pragma once

#include <cstdint>
#include <string>

namespace lt {

class Behaviour;
class Component;

// GameGlobal.url_report + "/collector/StepRecord?" + "uuid=<SDK.UUID>&step=<step>&desc=<desc
// escaped>&channelID=<GameLuaAPI.ChannelID>". Every byte of desc other than ALPHA, DIGIT and
// "-._~" is percent-escaped (space as %20).
std::string StepReportUrl(int32_t step, const std::string& desc);

// If "Step" is lower than `step`: stores `step` in "Step" and sends the report as a frame task
// of `boot`. Otherwise nothing.
void ReportStep(Behaviour& boot, int32_t step, const std::string& desc);

// Sends GET `url` + "?" + `param` as a frame task of `boot` and handles its JSON answer:
// retCode 1 reports step 5 "user loin ok", sets GameLuaAPI.Uid to data.uid and calls
// "HelperL.TarnwickLoginSucceed"; any other retCode calls "HelperL.TarnwickResultCode" with
// the answer text.
void SendHttp(Behaviour& boot, const std::string& url, const std::string& param);

// The answer handling of SendHttp on an already received body (the bytes as they came).
enum class LoginAnswer { Succeeded, ResultCode, Malformed };
LoginAnswer HandleLoginAnswer(Behaviour& boot, const std::string& body);

// The boot component as the host of these tasks (Helper.ReportStep and Helper.SendHttp pass
// it on); throws std::runtime_error when it is not a behaviour.
Behaviour& TaskHostOf(Component& boot);

}  // namespace lt
