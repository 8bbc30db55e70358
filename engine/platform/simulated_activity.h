// SimulatedActivity: an in-process Android activity for headless runs and tests. It records
// every call made into it and answers with the messages its rules name: for a numbered bridge
// message of a given type (or for OpenUrl, SelectImage, ...) it queues replies, each delivered
// a given number of frames later to a scene object's component by method name. Replies to the
// SDK manager are reply JSON texts {"type", "code", "msg"}; any other message is sent as
// written, so broken texts can be scripted as easily as good ones.
//
// Rules and queued messages come from a JSON file (format in docs/platform.md) or from a test
// through AddRule / Send.
//
// Invariants:
//   * One Poll() is one frame. A message queued with `after` = N is delivered by the (N+1)-th
//     Poll() from the moment it was queued: 0 means the next frame, never the current Poll.
//   * Messages due in the same Poll are delivered in the order they were queued; a message
//     queued while a Poll delivers (a reply to a call made by a delivered message's handler)
//     waits for a later Poll.
//   * Rules persist: every matching call fires every matching rule, in the order added.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/android_activity.h"

namespace lt {

struct SimulatedSend {
  int after = 0;       // frames that pass before delivery
  std::string object;  // scene object name; empty: the SDK manager's object
  std::string method;
  std::string text;  // "{arg}" is replaced by the argument of the call that fired the rule
};

class SimulatedActivity : public AndroidActivity {
 public:
  struct Call {
    std::string method;  // "ReciveMessageFromVelt", "OpenUrl", ...
    int32_t type = 0;    // the message type for ReciveMessageFromVelt, else 0
    std::string text;    // the message or argument
  };
  struct Rule {
    std::string call;  // "message", "OpenUrl", "SelectImage", "GetDataFromLua", "GetScreenShot", "sdkDoDeviceToken"
    std::optional<int32_t> type;  // for "message": the type it answers (none: every type)
    std::vector<SimulatedSend> sends;
  };

  // Reads the rules file; throws std::runtime_error naming the file and the bad field.
  void LoadFile(const std::string& path);
  void LoadJson(const std::string& text, const std::string& source);

  void AddRule(Rule rule);
  // Shorthand for a rule answering bridge messages of `type`.
  void OnMessage(int32_t type, std::vector<SimulatedSend> sends) { AddRule({"message", type, std::move(sends)}); }
  // Queues a message now (as if the Android side started it).
  void Send(SimulatedSend s);

  // A reply JSON {"type":type,"code":code,"msg":msg} for the SDK manager's
  // "recieveMessageFromAndroid".
  SimulatedSend Reply(int after, int32_t type, int32_t code, const std::string& msg) const;
  // A text sent as written to "recieveMessageFromAndroid".
  SimulatedSend RawReply(int after, const std::string& text) const;
  // A message for the SDK component, on the object named sdk_object().
  SimulatedSend ToSdk(int after, const std::string& method, const std::string& text) const;

  const std::string& sdk_object() const { return sdk_object_; }
  const std::string& manager_object() const { return manager_object_; }
  void set_sdk_object(std::string name) { sdk_object_ = std::move(name); }
  void set_device_token(std::string token) { device_token_ = std::move(token); }

  const std::vector<Call>& calls() const { return calls_; }
  // Calls of ReciveMessageFromVelt with `type`, in order.
  std::vector<Call> MessagesOfType(int32_t type) const;
  void ClearCalls() { calls_.clear(); }
  size_t pending() const { return queue_.size(); }
  long long polls() const { return polls_; }

  // AndroidActivity
  void ReciveMessageFromVelt(int32_t type, const std::string& msg) override;
  void OpenUrl(const std::string& url) override;
  void SelectImage(const std::string& param) override;
  void GetDataFromLua(const std::string& data) override;
  std::string sdkDoDeviceToken() override;
  void GetScreenShot(const std::string& path) override;
  void Poll(const AndroidMessageSink& sink) override;

 private:
  struct Queued {
    long long due;
    AndroidMessage message;
  };
  void Fire(const std::string& call, std::optional<int32_t> type, const std::string& arg);
  void Enqueue(const SimulatedSend& s, const std::string& arg);

  std::vector<Rule> rules_;
  std::vector<Call> calls_;
  std::vector<Queued> queue_;
  long long polls_ = 0;
  std::string sdk_object_ = "GameLogic";
  std::string manager_object_ = "SDKManager";
  std::string device_token_;
};

}  // namespace lt
