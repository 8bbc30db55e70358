// Helper's numbers and bits, digests (OpenSSL libcrypto), encodings, process controls and
// device queries. Arithmetic on script integers is done in 64 bits, so that no 32-bit input
// can overflow; a result that does not fit the 32-bit answer is an error, never a wrap.
#include "host/script/helper.h"

#include <ifaddrs.h>
#include <malloc.h>
#include <net/if.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "engine/assets/unused_assets.h"
#include "engine/core/log.h"
#include "engine/core/md5.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/scene/game_object.h"
#include "engine/web/web_request.h"
#include "host/log/log_center.h"
#include "host/script/helper_uuid.h"
#include "host/script/lua_manager.h"

namespace lt {
namespace {

int Mod(int32_t v, int m) { return ((v % m) + m) % m; }

// One "character" for the 0-prefix encoding: a code point, so that a surrogate pair is never
// split into two halves that UTF-8 cannot carry.
std::vector<std::u16string_view> Characters(const std::u16string& u) {
  std::vector<std::u16string_view> out;
  out.reserve(u.size());
  for (size_t i = 0; i < u.size(); ++i) {
    const bool pair = u[i] >= 0xD800 && u[i] <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF;
    out.emplace_back(u.data() + i, pair ? 2 : 1);
    if (pair) ++i;
  }
  return out;
}

}  // namespace

// ---- camera move event ----

void CameraMoveEvent::Add(const LuaRef& handler) {
  if (!handler.isFunction()) throw std::invalid_argument("handler is not a function");
  handlers_.push_back(handler);
}

void CameraMoveEvent::Remove(const LuaRef& handler) {
  lua_State* L = handler.state();
  if (!L) return;
  bind::StackGuard guard(L);
  handler.push(L);
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    it->push(L);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 1);
    if (same) {
      handlers_.erase(it);
      return;
    }
  }
}

void CameraMoveEvent::Fire(float x, float y) const {
  // A copy: a handler may add or remove handlers.
  std::vector<LuaRef> handlers = handlers_;
  for (const LuaRef& h : handlers)
    if (h.valid()) h.Call(x, y);
}

// ---- settings ----

GameObject* Helper::Hero() { return hero_.get(); }
void Helper::SetHero(GameObject* go) { hero_ = go; }

// ---- numbers and bits ----

bool Helper::IsFloatEqual(float a, float b) { return std::fabs(a - b) < 0.001f; }

int32_t Helper::GetDivideInt(int32_t nValue, int32_t nIndex) {
  return static_cast<int32_t>((static_cast<uint32_t>(nValue) >> (8 * Mod(nIndex, 4))) & 0xFFu);
}

int32_t Helper::GetBit(int32_t nValue, int32_t nIndex) {
  return static_cast<int32_t>((static_cast<uint32_t>(nValue) >> Mod(nIndex, 32)) & 1u);
}

int32_t Helper::SetBit(int32_t nValue, int32_t nIndex) {
  return static_cast<int32_t>(static_cast<uint32_t>(nValue) | (1u << Mod(nIndex, 32)));
}

int32_t Helper::ResetBit(int32_t nValue, int32_t nIndex) {
  return static_cast<int32_t>(static_cast<uint32_t>(nValue) & ~(1u << Mod(nIndex, 32)));
}

int32_t Helper::CalculateItems(int32_t m32, int32_t n32, int32_t pivot32) {
  if (n32 >= m32) {
    Debug::LogError("要开启的格子的编号m要大于已经开启的格子数量n");
    return std::numeric_limits<int32_t>::min();
  }
  // The closed form of the sum of ceil((k - pivot) / 5) for k = n + 1 .. m; C++ division and
  // remainder truncate towards zero exactly as the formula requires.
  const int64_t m = m32, n = n32, pivot = pivot32;
  const int64_t D = m - pivot;
  const int64_t R = (D + 4) / 5;
  int64_t result;
  if (m == n + 1) {
    result = R;
  } else {
    const int64_t E = n - pivot;
    const int64_t A = (E + 4) / 5;
    const int64_t q = D / 5, r = D % 5, b = E % 5;
    result = R * (r - 5);
    if (r == 0) result -= 5;
    result += 5 * (((q - A + 2) * (A + q + 1)) / 2);
    result -= (b != 0) ? A * b : E;
  }
  if (result < std::numeric_limits<int32_t>::min() || result > std::numeric_limits<int32_t>::max())
    throw std::invalid_argument("result for m=" + std::to_string(m) + ", n=" + std::to_string(n) +
                                ", pivot_=" + std::to_string(pivot) + " does not fit a 32-bit integer");
  return static_cast<int32_t>(result);
}

// ---- digests and encodings ----

std::string Helper::getMD5Str(std::string_view str) { return Md5Hex(str); }

std::string Helper::HmacSha1Sign(std::string_view text, std::string_view key) {
  if (key.size() > static_cast<size_t>(std::numeric_limits<int>::max())) throw std::invalid_argument("key too long");
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
            text.size(), md, &len))
    throw std::runtime_error("HMAC-SHA1 failed");
  unsigned char b64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int n = EVP_EncodeBlock(b64, md, static_cast<int>(len));
  return std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n));
}

std::string Helper::Encode(std::string_view data) {
  std::u16string u = Utf8ToUtf16(data);
  std::u16string out;
  out.reserve(u.size() * 2);
  for (std::u16string_view c : Characters(u)) {
    out.push_back(u'0');
    out.append(c);
  }
  return Utf16ToUtf8(out);
}

std::string Helper::Decode(std::string_view data) {
  std::u16string u = Utf8ToUtf16(data);
  std::vector<std::u16string_view> chars = Characters(u);
  std::u16string out;
  out.reserve(chars.size() / 2);
  // Pairs in order: a pair not led by "0" makes the whole answer "0", even after an earlier
  // pair was fine; a last pair with only its "0" is incomplete.
  for (size_t i = 0; i < chars.size(); i += 2) {
    if (chars[i] != u"0") return "0";
    if (i + 1 >= chars.size())
      throw std::invalid_argument("odd length " + std::to_string(chars.size()) + ": the last pair is incomplete");
    out.append(chars[i + 1]);
  }
  return Utf16ToUtf8(out);
}

// ---- process controls ----

eGraphicsLevel Helper::GetGraphicsLevel(bool) { return graphics_level_; }
void Helper::SetGraphicsLevel(eGraphicsLevel e) { graphics_level_ = e; }

bool Helper::StopGame() { return stop_game_counter_ != 0; }

void Helper::SetStopGame(bool v) {
  if (stop_game_counter_ == 0) old_time_scale_ = Time::timeScale();
  // Saturating: a counter at the 32-bit limit stays there rather than wrapping.
  if (v) {
    if (stop_game_counter_ < std::numeric_limits<int32_t>::max()) ++stop_game_counter_;
  } else {
    if (stop_game_counter_ > std::numeric_limits<int32_t>::min()) --stop_game_counter_;
  }
  Time::SetTimeScale(stop_game_counter_ != 0 ? 0.0f : old_time_scale_);
}

void Helper::ResetStopGameCounter() {
  stop_game_counter_ = 0;
  Time::SetTimeScale(1.0f);
}

void Helper::ClearObjMemory() {
  // The caches let go of what nothing else references; the reclamation pass is the script
  // runtime's full collection, then the allocator gives free pages back.
  UnloadUnusedAssets();
  if (LuaState* st = LuaManager::Instance().LuaState_()) lua_gc(st->L(), LUA_GCCOLLECT, 0);
  malloc_trim(0);
}

std::string Helper::GetGemName(int32_t) {
  if (LogCenter::IsOpen())
    LogCenter::Close();
  else
    LogCenter::OpenTrace(LogTraceType::Screen);
  Application::SetTargetFrameRate(0);
  return {};
}

// ---- device queries ----
// This platform has no battery or activity manager: the documented non-Android answers.

float Helper::GetBatteryLevel() { return 100.0f; }
int32_t Helper::GetMemeroyAvailable() { return 100; }

int32_t Helper::GetNetType() {
  // Reachable through a local network when any interface other than loopback is up and
  // running with an address; there is no carrier network here.
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  int32_t type = 0;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK)) continue;
    if ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING)) {
      type = 1;
      break;
    }
  }
  freeifaddrs(list);
  return type;
}

// The channel bridge's answers off-device: a fixed network type and fixed storage figures.
std::string Helper::GetNetWorkType() { return "WIFI"; }

namespace {
constexpr uint32_t kAntiCheatMask = 0x5A3C96E1u;
uint8_t AntiCheatSum(uint32_t v) {
  return static_cast<uint8_t>(((v & 0xFF) + ((v >> 8) & 0xFF) * 3 + ((v >> 16) & 0xFF) * 5 + (v >> 24) * 7) ^ 0xA5);
}
}  // namespace

std::string Helper::AntiCheatEncode(int32_t src) {
  const uint32_t v = static_cast<uint32_t>(src) ^ kAntiCheatMask;
  char buf[11];
  std::snprintf(buf, sizeof buf, "%08x%02x", v, AntiCheatSum(v));
  return buf;
}

int32_t Helper::AntiCheatDecode(std::string_view dst) {
  auto bad = [&] {
    return std::invalid_argument("\"" + std::string(dst.substr(0, 32)) + "\" is not an encoded value");
  };
  if (dst.size() != 10) throw bad();
  uint64_t all = 0;
  for (char c : dst) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      throw bad();
    all = all * 16 + static_cast<uint64_t>(d);
  }
  const auto v = static_cast<uint32_t>(all >> 8);
  if (static_cast<uint8_t>(all & 0xFF) != AntiCheatSum(v)) throw bad();
  return static_cast<int32_t>(v ^ kAntiCheatMask);
}

std::optional<std::string> Helper::DecodeWebFile(const WebRequest* request, const std::string&, bool) {
  if (!request || !request->isDone() || request->isHttpError() || request->isNetworkError()) return std::nullopt;
  return request->data();
}
std::string Helper::GetInstallationUUID() { return InstallationUUID(); }
int64_t Helper::GetAvailableInternalMemorySize() { return 2147483647; }
int64_t Helper::GetAvailableExternalMemorySize() { return 2147483647; }

}  // namespace lt
