/*
 * Plays a scripted activity without a device. Each call into it is logged in calls_ and matched
 * against rules_, and the sends of the matching rules go to queue_. Poll hands them to the sink
 * once they are due. Time is counted in polls, not seconds, so a script runs the same at any frame
 * rate. Rules come from a JSON script or from AddRule, and Send queues a message without any rule.
 */
#include "engine/platform/simulated_activity.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace lt {
namespace {

constexpr const char* kReplyMethod = "recieveMessageFromAndroid";

// The search resumes behind the inserted text, so an argument that itself contains the key is not
// expanded again and the loop ends. With argument xy, a{arg}b{arg} first becomes axyb{arg}, and
// the search goes on from position 3.
std::string Substitute(std::string text, const std::string& arg) {
  static const std::string key = "{arg}";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + arg.size()))
    text.replace(at, key.size(), arg);
  return text;
}

[[noreturn]] void Bad(const std::string& source, const std::string& where, const std::string& what) {
  throw std::runtime_error(source + ": " + where + ": " + what);
}

int AfterOf(const nlohmann::json& j, const std::string& source, const std::string& where) {
  if (!j.contains("after")) return 0;
  const auto& a = j["after"];
  // Only JSON integers pass: 2.0 is refused, although its value is whole.
  if (!a.is_number_integer() || a.get<long long>() < 0 || a.get<long long>() > 1000000)
    Bad(source, where + ".after", "expected a frame count from 0 to 1000000");
  return a.get<int>();
}

std::string StringField(const nlohmann::json& j, const char* key, const std::string& source, const std::string& where) {
  // A missing key gives an empty string, so callers that must tell missing from empty test
  // contains() first.
  if (!j.contains(key)) return {};
  if (!j[key].is_string()) Bad(source, where + "." + key, "expected a string");
  return j[key].get<std::string>();
}

}  // namespace

SimulatedSend SimulatedActivity::Reply(int after, int32_t type, int32_t code, const std::string& msg) const {
  // The ordered type keeps type, code, msg in this order in the text; the plain json type would
  // sort the keys.
  nlohmann::ordered_json j;
  j["type"] = type;
  j["code"] = code;
  j["msg"] = msg;
  // The replace handler turns invalid UTF-8 in msg into replacement characters, where the default
  // would throw.
  return {after, manager_object_, kReplyMethod, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

SimulatedSend SimulatedActivity::RawReply(int after, const std::string& text) const {
  return {after, manager_object_, kReplyMethod, text};
}

SimulatedSend SimulatedActivity::ToSdk(int after, const std::string& method, const std::string& text) const {
  return {after, sdk_object_, method, text};
}

void SimulatedActivity::LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read simulated activity file " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  LoadJson(ss.str(), path);
}

// Loading adds to what is there: rules and sends are appended, while the object names and the
// token change only if the file gives them.
void SimulatedActivity::LoadJson(const std::string& text, const std::string& source) {
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // Parse errors are rethrown as the same runtime_error as the other failures, with the source
    // name in front.
    Bad(source, "JSON", e.what());
  }
  if (!root.is_object()) Bad(source, "top level", "expected an object");
  // Everything is checked before anything is kept, so a bad file changes nothing.
  std::string sdkObject = sdk_object_, managerObject = manager_object_, token = device_token_;
  if (root.contains("sdk_object")) sdkObject = StringField(root, "sdk_object", source, "");
  if (root.contains("manager_object")) managerObject = StringField(root, "manager_object", source, "");
  if (root.contains("device_token")) token = StringField(root, "device_token", source, "");

  // When several forms are present, method wins over reply, and reply over type. Default targets
  // come from the local names, so this file's own object names apply to its sends before they are
  // stored in the members.
  auto parseSend = [&](const nlohmann::json& s, const std::string& where) {
    if (!s.is_object()) Bad(source, where, "expected an object");
    SimulatedSend out;
    out.after = AfterOf(s, source, where);
    if (s.contains("method")) {
      out.method = StringField(s, "method", source, where);
      // Without an object, the reply method goes to the manager object and any other method to the
      // SDK object.
      out.object = s.contains("object") ? StringField(s, "object", source, where)
                                        : (out.method == kReplyMethod ? managerObject : sdkObject);
      out.text = StringField(s, "text", source, where);
    } else if (s.contains("reply")) {
      out.object = managerObject;
      out.method = kReplyMethod;
      out.text = StringField(s, "reply", source, where);
    } else if (s.contains("type")) {
      // Type and code are written as given (a number, a digit text, or anything else), so a
      // file can script the replies the bridge has to refuse.
      nlohmann::ordered_json reply;
      reply["type"] = s["type"];
      reply["code"] = s.contains("code") ? s["code"] : nlohmann::json(0);
      // The msg field always ends up a string: a missing one is empty, and another value is stored
      // as its JSON text, so null becomes the four letters null.
      if (!s.contains("msg"))
        reply["msg"] = "";
      else
        reply["msg"] = s["msg"].is_string() ? s["msg"] : nlohmann::json(s["msg"].dump());
      out.object = managerObject;
      out.method = kReplyMethod;
      out.text = reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
      Bad(source, where, "a message needs \"method\", \"reply\" or \"type\"");
    }
    return out;
  };
  auto parseSends = [&](const nlohmann::json& list, const std::string& where) {
    if (!list.is_array()) Bad(source, where, "expected an array");
    std::vector<SimulatedSend> out;
    for (size_t i = 0; i < list.size(); ++i) out.push_back(parseSend(list[i], where + "[" + std::to_string(i) + "]"));
    return out;
  };

  std::vector<Rule> rules;
  if (root.contains("rules")) {
    const auto& list = root["rules"];
    if (!list.is_array()) Bad(source, "rules", "expected an array");
    for (size_t i = 0; i < list.size(); ++i) {
      std::string where = "rules[" + std::to_string(i) + "]";
      const auto& r = list[i];
      if (!r.is_object()) Bad(source, where, "expected an object");
      Rule rule;
      rule.call = StringField(r, "on", source, where);
      // These must match the names passed to Fire. ReciveMessageFromVelt fires as message, so its
      // own name is refused here; a missing "on" is refused too, as an empty name.
      static const char* kCalls[] = {"message",        "OpenUrl",       "SelectImage",
                                     "GetDataFromLua", "GetScreenShot", "sdkDoDeviceToken"};
      bool known = false;
      for (const char* c : kCalls) known = known || rule.call == c;
      if (!known) Bad(source, where + ".on", "unknown call \"" + rule.call + "\"");
      if (r.contains("type")) {
        if (!r["type"].is_number_integer()) Bad(source, where + ".type", "expected an integer");
        rule.type = r["type"].get<int32_t>();
      }
      if (r.contains("send")) rule.sends = parseSends(r["send"], where + ".send");
      rules.push_back(std::move(rule));
    }
  }
  std::vector<SimulatedSend> initial;
  if (root.contains("send")) initial = parseSends(root["send"], "send");

  // The names are stored before the initial sends are queued, because Enqueue falls back to
  // manager_object_ when a send has an empty object.
  sdk_object_ = sdkObject;
  manager_object_ = managerObject;
  device_token_ = token;
  for (auto& r : rules) rules_.push_back(std::move(r));
  // There is no call behind these sends, so {arg} in their text is replaced by nothing.
  for (const auto& s : initial) Enqueue(s, "");
}

void SimulatedActivity::AddRule(Rule rule) { rules_.push_back(std::move(rule)); }

void SimulatedActivity::Send(SimulatedSend s) { Enqueue(s, ""); }

void SimulatedActivity::Enqueue(const SimulatedSend& s, const std::string& arg) {
  AndroidMessage m{s.object.empty() ? manager_object_ : s.object, s.method, Substitute(s.text, arg)};
  // The 1 makes the next Poll the earliest delivery. After 5 polls, a send with after 0 is due at
  // poll 6, and one with after 2 at poll 8.
  queue_.push_back({polls_ + 1 + s.after, std::move(m)});
}

void SimulatedActivity::Fire(const std::string& call, std::optional<int32_t> type, const std::string& arg) {
  // A rule's sends may be queued by index: AddRule from a sink never runs during this loop,
  // but copying keeps the walk safe regardless.
  std::vector<Rule> matching;
  // A type narrows the match only when both the rule and the call have one. A message rule without
  // a type answers every type, and a type on an OpenUrl rule has no effect.
  for (const auto& r : rules_)
    if (r.call == call && (!r.type || !type || *r.type == *type)) matching.push_back(r);
  for (const auto& r : matching)
    for (const auto& s : r.sends) Enqueue(s, arg);
}

std::vector<SimulatedActivity::Call> SimulatedActivity::MessagesOfType(int32_t type) const {
  std::vector<Call> out;
  // Compares the logged method name, since the other calls are logged with type 0 and would
  // otherwise match a query for 0.
  for (const auto& c : calls_)
    if (c.method == "ReciveMessageFromVelt" && c.type == type) out.push_back(c);
  return out;
}

void SimulatedActivity::ReciveMessageFromVelt(int32_t type, const std::string& msg) {
  // Logged under the method's name but fired as message, the name scripts use.
  calls_.push_back({"ReciveMessageFromVelt", type, msg});
  Fire("message", type, msg);
}
void SimulatedActivity::OpenUrl(const std::string& url) {
  calls_.push_back({"OpenUrl", 0, url});
  Fire("OpenUrl", std::nullopt, url);
}
void SimulatedActivity::SelectImage(const std::string& param) {
  calls_.push_back({"SelectImage", 0, param});
  Fire("SelectImage", std::nullopt, param);
}
void SimulatedActivity::GetDataFromLua(const std::string& data) {
  calls_.push_back({"GetDataFromLua", 0, data});
  Fire("GetDataFromLua", std::nullopt, data);
}
std::string SimulatedActivity::sdkDoDeviceToken() {
  calls_.push_back({"sdkDoDeviceToken", 0, ""});
  // The token is returned at once; what the rules send in answer arrives through Poll.
  Fire("sdkDoDeviceToken", std::nullopt, "");
  return device_token_;
}
void SimulatedActivity::GetScreenShot(const std::string& path) {
  calls_.push_back({"GetScreenShot", 0, path});
  Fire("GetScreenShot", std::nullopt, path);
}

void SimulatedActivity::Poll(const AndroidMessageSink& sink) {
  // Counted before the due test, so a message queued since the last poll with after 0 goes out
  // now.
  ++polls_;
  std::vector<AndroidMessage> due;
  std::vector<Queued> later;
  for (auto& q : queue_) {
    if (q.due <= polls_)
      due.push_back(std::move(q.message));
    else
      later.push_back(std::move(q));
  }
  // The queue is settled before the sink runs. A handler that calls back into the activity adds to
  // the new queue, and its messages wait for a later Poll. Both lists keep queue order, so
  // messages due together arrive in the order they were queued.
  queue_ = std::move(later);
  // Without a sink the poll still counts, and the messages due in it are dropped.
  if (!sink) return;
  for (const auto& m : due) sink(m);
}

}  // namespace lt
