/*
 * Takes packets from the connection, reads two ids from the header and passes the payload to the
 * handler found in a map by module id. Script handlers are global Lua functions, looked up by name
 * when they are registered and called at dispatch. The server clock is a pair, the last reported
 * second and the local tick count at that moment, from which the present time is derived on
 * demand. The calendar functions share one eight-hour shift ahead of their division into days.
 */
#include "host/logic/premier.h"

#include <cctype>
#include <chrono>
#include <stdexcept>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "host/logic/logic_services.h"
#include "host/script/helper.h"
#include "host/script/lua_manager.h"

namespace lt {
namespace {

constexpr int64_t kBudgetNs = 10'000'000;  // 10 ms of wall time per receive step
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kUtc8Seconds = 8 * 3600;

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Low byte first: 0x18 0x00 reads as 24, and 0xFF 0xFF as -1. The caller must make sure that at +
// 1 is inside the packet.
int16_t ReadI16(const std::vector<uint8_t>& p, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[at] | (p[at + 1] << 8)));
}

// The civil date of a day number counted from 1970-01-01 (proleptic Gregorian).
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  // Moves day zero to 1 March of year 0, so that a leap day is the last day of its counted year.
  // Day 0 becomes 719468: era 4, day 135080 of the era, year 369 of the era, day 306 of the year.
  // That gives March-based month 10, which maps to January, and the year is raised from 1969 to
  // 1970.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// The day changes at 16:00 UTC: 57599 is still day 0 and 57600 is day 1.
int64_t DayNumber(uint32_t time) { return (static_cast<int64_t>(time) + kUtc8Seconds) / 86400; }

}  // namespace

// ---- LuaModuleWrapper -----------------------------------------------------------------------

Premier::LuaModuleWrapper::LuaModuleWrapper(std::string name) : name_(std::move(name)) {
  Debug::Log(name_);
  // The name is resolved once, so assigning the global again later does not change this handler.
  // Without a Lua state, or when the name is not a function, f stays empty and the error appears
  // at the first Handle call, not at registration.
  if (LuaState* st = LuaManager::Instance().LuaState_()) {
    LuaRef v = st->GetGlobal(name_);
    if (v.isFunction()) f = std::move(v);
  }
}

void Premier::LuaModuleWrapper::Handle(int action, const std::string& data) {
  if (!f.valid()) throw std::runtime_error("module handler " + name_ + " is not a script function");
  f.Call(action, data);
}

// ---- Premier --------------------------------------------------------------------------------

Premier::Premier() : network_(std::make_unique<Network>()), monotonic_ns_(SteadyNs), wall_ticks_(Clock::LocalTicksNow) {
  NetworkHooks hooks;
  // Both hooks read their target when called, so a zone id set after construction is still seen.
  hooks.zone_id = [] { return Helper::tZoneID_; };
  hooks.on_connect_close = [] { LuaManager::Instance().RunLuaFunction("Main_OnConnectClose"); };
  network_->SetHooks(std::move(hooks));
}

Premier& Premier::Instance() {
  static Premier instance;
  return instance;
}

void Premier::Create() { created_ = true; }

void Premier::Destroy() {
  if (network_) network_->Close();
  if (ArchiveDecoder* decoder = Service<ArchiveDecoder>::Find()) decoder->StopDecoder();
}

void Premier::SetClocks(std::function<int64_t()> monotonicNs, std::function<int64_t()> wallTicks) {
  // An empty function restores the real clock. The stored sync ticks are not converted, so after
  // changing the wall clock call SetServerTime again.
  monotonic_ns_ = monotonicNs ? std::move(monotonicNs) : SteadyNs;
  wall_ticks_ = wallTicks ? std::move(wallTicks) : Clock::LocalTicksNow;
}

void Premier::RegisterLuaModule(int id, const std::string& name) {
  RegisterHandler(id, std::make_shared<LuaModuleWrapper>(name));
}

void Premier::RegisterHandler(int id, std::shared_ptr<INetMessageHandler> handler) {
  // A second registration replaces the first; a null handler is stored but dispatch treats it as
  // missing.
  handlers_[id] = std::move(handler);
}

void Premier::DispatchNetMessage(int16_t module, int action, const std::string& data) {
  auto it = handlers_.find(static_cast<int>(module));
  if (it == handlers_.end() || !it->second)
    throw std::runtime_error("no message handler for module " + std::to_string(module));
  // Keep the handler alive even if it re-registers its module while running.
  std::shared_ptr<INetMessageHandler> h = it->second;
  h->Handle(action, data);
}

void Premier::ProcessNetMessage() {
  if (!network_ || network_->GetNetWorkResult() != NetResult::Success_ConnectedServer) return;
  const int64_t start = monotonic_ns_();
  for (;;) {
    std::optional<std::vector<uint8_t>> packet = network_->PopPacket();
    if (!packet) return;
    // Module and action end at byte 6, so this test must come before the reads. Exactly 7 bytes is
    // valid and gives an empty payload.
    if (packet->size() < 7) return;  // dropped; the rest waits for the next frame
    const int16_t module = ReadI16(*packet, 3);
    const int16_t action = ReadI16(*packet, 5);
    std::string payload(reinterpret_cast<const char*>(packet->data()) + 7, packet->size() - 7);
    DispatchNetMessage(module, action, payload);
    // Tested after the dispatch, so a slow handler cannot keep the queue from advancing by at
    // least one packet per call.
    if (monotonic_ns_() - start > kBudgetNs) return;
  }
}

void Premier::SetServerTime(uint32_t time) {
  server_time_ = time;
  sync_local_time_ = wall_ticks_();
}

uint32_t Premier::GetServerTime() const {
  // Only whole seconds count: 25,000,000 ticks after a sync at 1000 gives 1002. If the wall clock
  // is set back 3 s, the unsigned sum wraps and the narrowing yields 997.
  const int64_t elapsed = (wall_ticks_() - sync_local_time_) / kTicksPerSecond;
  return static_cast<uint32_t>(static_cast<uint64_t>(server_time_) + static_cast<uint64_t>(elapsed));
}

ServerDateTime Premier::GetDateTime(uint32_t time) {
  // Widened first, so that the shift cannot overflow near the top of the 32-bit range. Time 0
  // gives 1970-01-01 08:00:00.
  const int64_t t = static_cast<int64_t>(time) + kUtc8Seconds;
  ServerDateTime dt{};
  CivilFromDays(t / 86400, dt.year, dt.month, dt.day);
  const int64_t s = t % 86400;
  dt.hour = static_cast<int>(s / 3600);
  dt.minute = static_cast<int>(s / 60 % 60);
  dt.second = static_cast<int>(s % 60);
  return dt;
}

bool Premier::IsSameDay(uint32_t time1, uint32_t time2) { return DayNumber(time1) == DayNumber(time2); }

// Counts midnights crossed, not full 24-hour spans: 57599 to 57600 gives 1, and the reverse order
// gives -1.
int Premier::CalcApartDay(uint32_t time1, uint32_t time2) {
  return static_cast<int>(DayNumber(time2) - DayNumber(time1));
}

void Premier::ReadMotionConfig() {
  DescriptorSource* source = Service<DescriptorSource>::Find();
  std::optional<std::string> bytes = source ? source->ReadDescriptor("CreatureMotionConfig") : std::nullopt;
  if (!bytes) {
    Debug::LogWarning("CreatureMotionConfig: not in the descriptor bundle; no animation events");
    return;
  }
  data::CreatureMotionConfig table;
  if (!table.ParseFromString(*bytes)) {
    Debug::LogError("CreatureMotionConfig: the table does not decode (" + std::to_string(bytes->size()) + " bytes)");
    return;
  }
  // Rows are appended to whatever the map holds, so a second successful read would double them.
  for (const data::CreatureMotionConfigItem& row : table.items()) {
    std::string key = row.modelname();
    // The unsigned char cast is required: tolower is undefined for negative values other than EOF,
    // which a signed char can hold.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    animation_events_ex[key].push_back(row);
  }
}

void Premier::SetCheater() {
  // Raised before the close, so code that runs during the close already sees the verdict.
  cheater_ = true;
  if (network_) network_->Close();
}

}  // namespace lt
