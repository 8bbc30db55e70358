// Helper: the scripts' static utility library and the process-wide settings that scripts and
// host code share (hero, logic object, effect limits, sound range, serial counter, zone id,
// graphics level...). This header holds the settings and the operations that do not touch the
// scene: text parsing, text by UTF-16 code unit, numbers and bits, digests, encodings, process
// controls and device queries. The script binding is in helper_bind.cpp.
//
// Invariants:
//   * Settings hold their initial values from first use until the process ends; only scripts,
//     ResetStopGameCounter and the model-pool operations change them.
//   * An operation given bad input throws std::invalid_argument whose message names the bad
//     input (the binding prefixes the operation: "Helper.String2Ints: ..."). No partial result
//     is ever returned, and no input, however large or malformed, reaches undefined behaviour.
//   * Text operations take and give UTF-8 and count in UTF-16 code units of the decoded text.
//     Invalid UTF-8 decodes to U+FFFD per bad sequence; a lone surrogate (for instance half of
//     a pair cut by an index) encodes back as U+FFFD, since UTF-8 cannot carry it.
//   * Frame thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bind/ref.h"
#include "engine/core/object.h"
#include "engine/math/vector.h"
#include "engine/scene/game_object.h"
#include "host/log/log_reporter.h"
#include "host/net/frame.h"

namespace lt {

enum eGraphicsLevel : int32_t {
  eGraphicsLevel_Auto = 0,
  eGraphicsLevel_None = 1,
  eGraphicsLevel_HalfParticles = 2,
  eGraphicsLevel_NoParticles = 3,
  eGraphicsLevel_Size = 4,
};

// The script event channel `Helper.eCameraMove`: handlers added by scripts, called in the
// order added by FireCameraMove. The host neither subscribes nor fires it.
class CameraMoveEvent {
 public:
  void Add(const LuaRef& handler);
  // Removes the first handler that is the same Lua value; nothing when there is none.
  void Remove(const LuaRef& handler);
  void Fire(float x, float y) const;
  size_t count() const { return handlers_.size(); }
  void Clear() { handlers_.clear(); }

 private:
  std::vector<LuaRef> handlers_;
};

class Helper {
 public:
  // ---- settings (initial values as documented for scripts) ----
  static inline bool phone_ = true;
  static inline Handle<LogReporter> logReporter;
  static inline Handle<GameObject> mainLogicObj;
  static inline Handle<GameObject> tTerrainGeometry_;
  static inline bool tIsPoorDevice_ = false;
  static inline int32_t tMemoryAvailable_ = 0;
  static inline std::string tIMEI_ = "007";
  static inline bool tPauseEffect_ = false;
  static inline bool tPauseOtherEffect_ = false;
  static inline bool bPauseFightSound = false;
  static inline float fFightSoundRange = 10.0f;
  static inline int32_t SkillEffectLimitNum = 10;
  static inline int32_t NormalEffectLimitNum = 10;
  static inline int64_t nGameNeedSpace = 0;
  static inline int64_t nGameNeedRam = 0;
  static inline bool testFlag = false;
  static inline int32_t ZoneChannel = 0;
  static inline std::optional<std::string> music_file_;
  static inline float volume_ = 0.0f;
  static inline Handle<GameObject> hero_;  // the `Hero` property
  static inline int32_t stop_game_counter_ = 0;
  static inline float old_time_scale_ = 1.0f;
  // Account name and password: memory only, never written out or logged by the host.
  static inline std::optional<std::string> tUserName_;
  static inline std::optional<std::string> tPassWord_;
  static inline int32_t tZoneID_ = 0;
  static inline std::optional<std::string> tZoneName_;
  // The frame serial counter itself (not a copy): framing takes and advances this byte.
  static inline uint8_t& tPackageSerialNumber = net::PackageSerialNumber();
  static inline bool version_diff_ = false;
  static inline bool tIsPublisher_ = true;
  static inline eGraphicsLevel graphics_level_ = eGraphicsLevel_Auto;
  static inline CameraMoveEvent eCameraMove;
  static inline LuaRef luafunc_GetTargetTransform;
  static inline LuaRef luafunc_OnFollowEffectExplode;
  static inline bool m_bHideDownloadTips = false;
  static inline float fModelPoolInvalidTime = 60.0f;
  static inline float fNextUpdateModelPoolTime = 0.0f;
  static inline std::string strHeroWalkStepSound = "QiTa_foot.mp3";
  static inline std::string strHeroRideStepSound = "QiTa_ZuoQi.mp3";
  static inline int32_t m_navLayer = 0;

  static GameObject* Hero();
  static void SetHero(GameObject* go);

  // ---- text parsing ----
  static std::vector<float> String2Floats(std::string_view content);
  static std::vector<int32_t> String2Ints(std::string_view content);
  static std::vector<uint32_t> String2UInts(std::string_view content);
  static Vector3 CSVString2Vector3(std::string_view content);
  // The out form: true only for exactly three pieces that all parse; `out` starts at zero and
  // keeps the components parsed before a failure.
  static bool CSVString2Vector3(std::string_view content, Vector3& out);
  static std::map<std::string, std::string> StringToParam(const std::optional<std::string>& content);
  static std::map<int32_t, int32_t> StringToPrizes(const std::optional<std::string>& content);
  static std::string GetBundleName(std::string_view fn);

  // ---- text by UTF-16 code unit ----
  static int32_t GetStringLength(std::string_view str);
  static std::string GetStringChar(const std::optional<std::string>& str, int32_t nIndex);
  static std::string StringInsert(std::string_view srcStr, std::string_view addStr, int32_t nIndex);
  static std::string StringRemove(std::string_view srcStr, int32_t nIndex);
  static std::string StringRemoveCount(std::string_view srcStr, int32_t nIndex, int32_t nCount);

  // ---- numbers and bits ----
  static bool IsFloatEqual(float a, float b);
  static int32_t GetDivideInt(int32_t nValue, int32_t nIndex);
  static int32_t GetBit(int32_t nValue, int32_t nIndex);
  static int32_t SetBit(int32_t nValue, int32_t nIndex);
  static int32_t ResetBit(int32_t nValue, int32_t nIndex);
  // Cost of opening slots n + 1 .. m; INT32_MIN after the error line when n >= m.
  static int32_t CalculateItems(int32_t m, int32_t n, int32_t pivot_);

  // ---- digests and encodings ----
  static std::string getMD5Str(std::string_view str);
  static std::string HmacSha1Sign(std::string_view text, std::string_view key);
  static std::string Encode(std::string_view data);
  static std::string Decode(std::string_view data);
  // The scripts' anti-cheat form of an integer: a value kept in memory as this text does not
  // show the number, and a changed text is refused rather than read as another number.
  // Encode: the 32 bits XOR-ed with a fixed mask as 8 lowercase hex digits, then 2 hex digits
  // of check sum. Decode throws std::invalid_argument for any text Encode cannot give.
  static std::string AntiCheatEncode(int32_t src);
  static int32_t AntiCheatDecode(std::string_view dst);

  // ---- process controls ----
  static constexpr int32_t kHostVer = 101;
  static int32_t GetHostVer() { return kHostVer; }
  static eGraphicsLevel GetGraphicsLevel(bool withoutFPS = false);
  static void SetGraphicsLevel(eGraphicsLevel e);
  static bool StopGame();
  static void SetStopGame(bool v);
  static void ResetStopGameCounter();
  static void ClearObjMemory();
  static std::string GetGemName(int32_t type);
  static void FireCameraMove(float x, float y) { eCameraMove.Fire(x, y); }
  static void SetHideDownloadTips(bool bHide) { m_bHideDownloadTips = bHide; }
  static bool GetHideDownloadTips() { return m_bHideDownloadTips; }
  static int64_t GetGameNeedRam() { return nGameNeedRam; }

  // ---- device queries (never fail: fallbacks) ----
  static float GetBatteryLevel();
  static int32_t GetMemeroyAvailable();
  static int32_t GetNetType();
  static std::string GetNetWorkType();
  // The bundle-file decoding step: the bytes of a finished request that reported no error,
  // else none. With scrambling off (GameGlobal.needMix) `key` and `isText` change nothing.
  static std::optional<std::string> DecodeWebFile(const class WebRequest* request, const std::string& key, bool isText);
  static std::string GetInstallationUUID();
  static int64_t GetAvailableInternalMemorySize();
  static int64_t GetAvailableExternalMemorySize();
  static int32_t GetIosGeneration() { return 0; }
};

// UTF-8 <-> UTF-16 as the text operations use them (see the file comment).
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

}  // namespace lt
