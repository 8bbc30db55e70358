// Premier: the process-wide central logic object. It owns the game-server connection, the
// registry of script message handlers keyed by module id, the server clock and the animation
// caches shared by all creatures.
//
// Message dispatch: each frame the main component calls ProcessNetMessage(), which takes
// packets off the receive queue one at a time (the queue lock is never held while a handler
// runs) and hands (action id, payload bytes) to the script function registered for the
// packet's module id. The step stops after the first packet that ends more than 10 ms of wall
// time after the step began; what is left waits for the next frame. A packet for a module
// without a handler, or a script error in a handler, throws out of ProcessNetMessage: that
// packet is lost, the packets behind it stay queued, and the caller ends its frame step.
//
// Server clock: SetServerTime records the server's seconds with the local wall-clock ticks;
// GetServerTime advances it by the wall clock. Dates are the server time shown in UTC+8.
//
// Frame thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bind/ref.h"
#include "engine/scene/game_object.h"
#include "host/data/animation_events.h"
#include "host/data/proto/motion_config.pb.h"
#include "host/data/timer_manager.h"
#include "host/net/network.h"

namespace lt {

class INetMessageHandler {
 public:
  virtual ~INetMessageHandler() = default;
  virtual void Handle(int action, const std::string& data) = 0;
};

// A UTC+8 calendar date-time with no time zone attached.
struct ServerDateTime {
  int year, month, day, hour, minute, second;
};

class Premier {
 public:
  class LuaModuleWrapper : public INetMessageHandler {
   public:
    explicit LuaModuleWrapper(std::string name);
    void Handle(int action, const std::string& data) override;
    std::string name_;
    LuaRef f;
  };

  static Premier& Instance();

  Handle<GameObject> main_;
  bool cheater_ = false;
  // Rows of the motion configuration table by lower-cased ModelName, in file order; read once
  // when the main component first creates the central logic object.
  std::map<std::string, std::vector<data::CreatureMotionConfigItem>> animation_events_ex;
  // Clip lengths per animation controller (filled by the avatar presentation).
  std::map<std::string, std::map<std::string, float>> aniLengthCache;
  // Event tables creatures gave back, per animation controller name, for the next creature
  // with that controller: built once per controller, never destroyed while the process runs.
  std::map<std::string, std::vector<std::shared_ptr<AniEventTable>>> aniEventObjCache;

  bool IsCreated() const { return created_; }
  void SetIsCreated(bool v) { created_ = v; }
  void Create();
  // Closes the connection, then stops the pack-archive decoder thread (the ArchiveDecoder
  // service, host/logic/logic_services.h; the object and its registry survive).
  void Destroy();
  // Reads "CreatureMotionConfig" (from the DescriptorSource service) and groups its rows by lower-cased ModelName. A
  // missing entry or bytes that do not decode leave the table empty, with an error line.
  void ReadMotionConfig();

  Network& GetNetwork() { return *network_; }
  // The process-wide timer list that the main component advances each frame.
  TimerManager& GetTimerManager() { return TimerManager::GetTimerManager(); }

  // Handlers are kept under the id exactly as registered (all 32 bits), so 65560 never
  // replaces module 24; dispatch looks up the 16-bit id read from the packet, which only
  // ids in the 16-bit range can match.
  void RegisterLuaModule(int id, const std::string& name);
  void RegisterHandler(int id, std::shared_ptr<INetMessageHandler> handler);
  // Throws std::runtime_error naming the module when it has no handler.
  void DispatchNetMessage(int16_t module, int action, const std::string& data);
  void ProcessNetMessage();

  void SetServerTime(uint32_t time);
  uint32_t GetServerTime() const;
  static ServerDateTime GetDateTime(uint32_t time);
  static bool IsSameDay(uint32_t time1, uint32_t time2);
  static int CalcApartDay(uint32_t time1, uint32_t time2);

  void SetCheater();
  void OnRequestReconnect() {}
  void CloseWaitingTips() {}

  // The clocks behind the budget and the server clock, replaceable by tests: a monotonic
  // reading in nanoseconds and the local wall clock in 100-ns ticks.
  void SetClocks(std::function<int64_t()> monotonicNs, std::function<int64_t()> wallTicks);

  uint32_t server_time_ = 0;
  int64_t sync_local_time_ = 0;

 private:
  Premier();
  std::unique_ptr<Network> network_;
  std::map<int, std::shared_ptr<INetMessageHandler>> handlers_;
  bool created_ = false;
  std::function<int64_t()> monotonic_ns_;
  std::function<int64_t()> wall_ticks_;
};

}  // namespace lt
