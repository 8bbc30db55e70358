// The script binding of Helper (settings, core operations, logging facades, forwarders to the
// boot object) and of the camera-move event. Errors raised here reach scripts as Lua errors naming the operation:
// "Helper.String2Ints: piece 3 \"\" is not a 32-bit integer".
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "engine/core/log.h"
#include "engine/core/number_format.h"
#include "engine/scene/game_object.h"
#include "engine/web/web_request.h"
#include "host/log/log_bind.h"
#include "host/script/helper.h"
#include "host/script/register_script.h"
#include "host/script/script_services.h"

namespace lt {
namespace {

// A value as Lua's tostring shows it.
std::string ToText(lua_State* L, int idx) {
  // Goes through the global function, so a __tostring metamethod is honoured. The index must be
  // positive: the function is pushed before the value is copied, which would shift what a negative
  // index refers to.
  lua_getglobal(L, "tostring");
  lua_pushvalue(L, idx);
  lua_call(L, 1, 1);
  // Taking the length keeps zero bytes inside the string. The pointer is null only when the result
  // is neither a string nor a number.
  size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  std::string out = s ? std::string(s, n) : std::string("nil");
  lua_pop(L, 1);
  return out;
}

std::string Traceback(lua_State* L) {
  // Level 1 leaves out the function now running, so the trace begins with its caller.
  luaL_traceback(L, L, nullptr, 1);
  std::string stack = lua_tostring(L, -1);
  lua_pop(L, 1);
  return stack;
}

int HelperLog(lua_State* L) {
  return bind::Protect(L, "Helper.Log", [&] {
    Debug::Log(bind::ArgsText(L));
    return 0;
  });
}
int HelperLogWarning(lua_State* L) {
  return bind::Protect(L, "Helper.LogWarning", [&] {
    Debug::LogWarning(bind::ArgsText(L));
    return 0;
  });
}
int HelperLogError(lua_State* L) {
  return bind::Protect(L, "Helper.LogError", [&] {
    // The message is built before the trace is taken, and the two are passed on separately. Log
    // and LogWarning pass no stack.
    std::string text = bind::ArgsText(L);
    Debug::LogError(text, Traceback(L));
    return 0;
  });
}

// ---- composite formatting: "{index[,alignment][:format]}", "{{" and "}}" for braces ----

struct FormatArg {
  // The value as tostring shows it, used when the item has no format or the argument is not a
  // number.
  std::string text;
  // Set from the Lua type alone, so the string "5" is not a number and "{0:D3}" prints it as 5,
  // not 005.
  bool isNumber = false;
  double number = 0;
};

// It also limits the item index. Since each digit loop checks the limit after every digit, the
// running value stays near ten million at most and cannot overflow a long.
constexpr long kMaxWidth = 1000000;  // alignment and precision beyond this are refused

// Formats a number by one kind letter and an optional precision, as in "F1" or "X4". The caller
// must not pass an empty format: it has no kind letter and is refused like an unknown one.
std::string FormatNumber(double v, std::string_view format) {
  const char kind = format.empty() ? 0 : format[0];
  // Here -1 means that no precision was given, and the kind then picks its default: two decimals
  // for F and N, at least one digit for D and X. "F0" is different, as it asks for no decimals.
  int precision = -1;
  if (format.size() > 1) {
    precision = 0;
    for (char c : format.substr(1)) {
      // Testing the precision before the next digit is added keeps it at 999 or less, however long
      // the format is. With "F1000" it goes 1, 10, 100 and the fourth digit is refused; "F100"
      // ends the loop at 100 and is caught by the check below.
      if (c < '0' || c > '9' || precision > 99)
        throw std::invalid_argument("format \"" + std::string(format) + "\" is not supported");
      precision = precision * 10 + (c - '0');
    }
    if (precision > 99) throw std::invalid_argument("format \"" + std::string(format) + "\" is not supported");
  }
  // Large enough for the integer kinds: the precision is at most 99 and a 64-bit value has at most
  // 20 digits, so the text is never cut.
  char buf[512];
  switch (kind) {
    case 'F':
    case 'f':
      // The platform's fixed-point rule (the download texts use the same formatter).
      return FormatFixed(v, precision < 0 ? 2 : precision);
    case 'N':
    case 'n':
      return FormatGrouped(v, precision < 0 ? 2 : precision);
    case 'D':
    case 'd':
    case 'X':
    case 'x': {
      // NaN fails the first test because it is unequal to itself, and infinity fails the second.
      // The limit lies just under 2^63, so the cast to int64_t below is always defined.
      if (v != std::trunc(v) || !(std::fabs(v) < 9.2e18))
        throw std::invalid_argument("format \"" + std::string(format) + "\" needs an integer");
      const int64_t i = static_cast<int64_t>(v);
      if (kind == 'D' || kind == 'd') {
        // The sign is written apart from the digits, so the precision counts digits only: -5 with
        // "D3" gives "-005". The magnitude is computed in unsigned arithmetic.
        std::snprintf(buf, sizeof buf, "%s%0*" PRIu64, i < 0 ? "-" : "", precision < 0 ? 1 : precision,
                      i < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(i) : static_cast<uint64_t>(i));
      } else {
        // Negative values in two's complement of 32 bits when they fit, as an int would show.
        const uint64_t u = (i < 0 && i >= INT32_MIN) ? static_cast<uint32_t>(i) : static_cast<uint64_t>(i);
        // The precision is a minimum, so 255 with "X4" gives "00FF" while a longer number keeps
        // all its digits. With "X", -1 gives "FFFFFFFF", but -2147483649 is below the 32-bit range
        // and gives the 16 digits "FFFFFFFF7FFFFFFF".
        std::snprintf(buf, sizeof buf, kind == 'X' ? "%0*" PRIX64 : "%0*" PRIx64, precision < 0 ? 1 : precision, u);
      }
      return buf;
    }
    default:
      throw std::invalid_argument("format \"" + std::string(format) + "\" is not supported");
  }
}

// Walks the format once, copying plain bytes and replacing each item with its argument. UTF-8 text
// passes through unharmed because the braces it looks for are ASCII and never occur inside a
// longer sequence. For example, "{0,6:F1}" with 3.14 has index 0, width 6 and format "F1", so
// "3.1" gets three spaces in front. An error throws away the text built so far.
std::string CompositeFormat(std::string_view fmt, const std::vector<FormatArg>& args) {
  std::string out;
  size_t i = 0;
  const size_t n = fmt.size();
  // Reads the position by reference, so the offset reported is where parsing stood at the throw.
  auto bad = [&](const std::string& why) {
    return std::invalid_argument("format string: " + why + " at offset " + std::to_string(i));
  };
  while (i < n) {
    char c = fmt[i];
    if (c == '}') {
      if (i + 1 < n && fmt[i + 1] == '}') {
        out.push_back('}');
        i += 2;
        continue;
      }
      throw bad("unmatched '}'");
    }
    if (c != '{') {
      out.push_back(c);
      ++i;
      continue;
    }
    // Has to be tested before an item is begun. "{{0}}" then gives the text "{0}": the first pair
    // becomes one brace, 0 is copied, and the last pair becomes the closing brace.
    if (i + 1 < n && fmt[i + 1] == '{') {
      out.push_back('{');
      i += 2;
      continue;
    }
    // Remembers the opening brace for the error about an unterminated item.
    const size_t start = i++;
    // Starting at -1 tells "{}", which is an error, from "{0}".
    long index = -1;
    while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
      index = (index < 0 ? 0 : index) * 10 + (fmt[i] - '0');
      if (index > kMaxWidth) throw bad("index too large");
      ++i;
    }
    if (index < 0) throw bad("missing index");
    while (i < n && fmt[i] == ' ') ++i;
    long width = 0;
    bool left = false;
    if (i < n && fmt[i] == ',') {
      ++i;
      while (i < n && fmt[i] == ' ') ++i;
      // The minus sign only chooses the side, and the width itself stays positive: "{0,-6}" puts
      // the padding after the text. A minus with no digit right after it is a missing alignment.
      if (i < n && fmt[i] == '-') left = true, ++i;
      bool digits = false;
      while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
        width = width * 10 + (fmt[i] - '0');
        if (width > kMaxWidth) throw bad("alignment too large");
        digits = true;
        ++i;
      }
      if (!digits) throw bad("missing alignment");
      while (i < n && fmt[i] == ' ') ++i;
    }
    std::string_view format;
    if (i < n && fmt[i] == ':') {
      // The format ends at the next brace of either kind, so it cannot contain one; an opening
      // brace makes the check below fail. "{0:}" leaves the format empty and is treated like
      // "{0}".
      const size_t s = ++i;
      while (i < n && fmt[i] != '}' && fmt[i] != '{') ++i;
      format = fmt.substr(s, i - s);
    }
    if (i >= n || fmt[i] != '}') {
      // Moves the position back so that the error points at the item's opening brace, not at the
      // place where the scan gave up.
      i = start;
      throw bad("unterminated format item");
    }
    ++i;
    // Tested only after the item has been read in full, so an item with bad syntax is reported as
    // such even when its argument is missing too. Arguments that no item uses are not an error.
    if (static_cast<size_t>(index) >= args.size())
      throw std::invalid_argument("format item {" + std::to_string(index) + "} has no argument (" +
                                  std::to_string(args.size()) + " given)");
    const FormatArg& a = args[static_cast<size_t>(index)];
    std::string text = (a.isNumber && !format.empty()) ? FormatNumber(a.number, format) : a.text;
    // Alignment counts UTF-16 code units, as the text operations do.
    const size_t units = Utf8ToUtf16(text).size();
    // The width is a minimum: longer text is not cut, and the default width of 0 adds nothing. A
    // Chinese character of three UTF-8 bytes counts as one unit, so "{0,3}" adds two spaces to it.
    if (static_cast<size_t>(width) > units) {
      std::string pad(static_cast<size_t>(width) - units, ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

}  // namespace

// Kept outside the unnamed namespace so that other bindings can share it, each passing its own
// operation name for error messages. The text is complete before it is logged, so a bad format
// logs nothing.
int LogFormatFromLua(lua_State* L, const char* operation) {
  return bind::Protect(L, operation, [&] {
    std::string fmt = bind::Check<std::string>(L, 1);
    std::vector<FormatArg> args;
    const int top = lua_gettop(L);
    // Lua argument 2 is item {0}, argument 3 is item {1}, and so on. ToText leaves the stack as it
    // found it, so the indices stay valid through the loop. A nil inside the list keeps its place
    // and prints as "nil".
    for (int k = 2; k <= top; ++k) {
      FormatArg a;
      a.text = ToText(L, k);
      a.isNumber = lua_type(L, k) == LUA_TNUMBER;
      if (a.isNumber) a.number = lua_tonumber(L, k);
      args.push_back(std::move(a));
    }
    Debug::Log(CompositeFormat(fmt, args));
    return 0;
  });
}

namespace {

int HelperLogFormat(lua_State* L) { return LogFormatFromLua(L, "Helper.LogFormat"); }

// CSVString2Vector3(content) -> vector (errors), CSVString2Vector3(content, v) -> ok, vector.
int HelperCSVString2Vector3(lua_State* L) {
  return bind::Protect(L, "Helper.CSVString2Vector3", [&] {
    const std::string content = bind::Check<std::string>(L, 1);
    // The number of arguments chooses the form. The second argument's value is not read, so even
    // an explicit nil selects the form that returns a flag and a vector, and a failed parse then
    // gives false instead of an error.
    if (lua_gettop(L) >= 2) {
      Vector3 v;
      const bool ok = Helper::CSVString2Vector3(content, v);
      lua_pushboolean(L, ok);
      bind::Push(L, v);
      return 2;
    }
    bind::Push(L, Helper::CSVString2Vector3(std::string_view(content)));
    return 1;
  });
}

// The boot object's operations (rule 1 of host/script/script_services.h): called before the
// arguments, so that an unwired service is reported before a missing boot object.
BootOperations& Boot() { return Service<BootOperations>::Get(); }

void RegisterHelperClass(lua_State* L) {
  // The values are written out again here, so a change to eGraphicsLevel in the header has to be
  // repeated in this list.
  bind::Enum(L, "eGraphicsLevel",
             {{"eGraphicsLevel_Auto", 0},
              {"eGraphicsLevel_None", 1},
              {"eGraphicsLevel_HalfParticles", 2},
              {"eGraphicsLevel_NoParticles", 3},
              {"eGraphicsLevel_Size", 4}});

  // Scripts can add, remove and count handlers on the event itself, but they fire it through
  // Helper.FireCameraMove. Clear is not offered to them.
  bind::Class<CameraMoveEvent>(L, "DCameraMove")
      .Method("Add", &CameraMoveEvent::Add)
      .Method("Remove", &CameraMoveEvent::Remove)
      .Property("count", [](const CameraMoveEvent& e) { return static_cast<int>(e.count()); });

  using H = Helper;
  // Fields are bound to the address of the setting itself, so host code and scripts share one
  // value and no setter runs. Writing stop_game_counter_ therefore leaves the time scale alone,
  // while assigning StopGame goes through SetStopGame, which counts: starting from zero, two
  // assignments of true need two of false before time runs again. eCameraMove has only a getter,
  // which returns a pointer to the one shared event.
  bind::Class<Helper>(L, "Helper")
      // settings
      .StaticField("phone_", &H::phone_)
      .StaticField("logReporter", &H::logReporter)
      .StaticField("mainLogicObj", &H::mainLogicObj)
      .StaticField("tTerrainGeometry_", &H::tTerrainGeometry_)
      .StaticField("tIsPoorDevice_", &H::tIsPoorDevice_)
      .StaticField("tMemoryAvailable_", &H::tMemoryAvailable_)
      .StaticField("tIMEI_", &H::tIMEI_)
      .StaticField("tPauseEffect_", &H::tPauseEffect_)
      .StaticField("tPauseOtherEffect_", &H::tPauseOtherEffect_)
      .StaticField("bPauseFightSound", &H::bPauseFightSound)
      .StaticField("fFightSoundRange", &H::fFightSoundRange)
      .StaticField("SkillEffectLimitNum", &H::SkillEffectLimitNum)
      .StaticField("NormalEffectLimitNum", &H::NormalEffectLimitNum)
      .StaticField("nGameNeedSpace", &H::nGameNeedSpace)
      .StaticField("nGameNeedRam", &H::nGameNeedRam)
      .StaticField("testFlag", &H::testFlag)
      .StaticField("ZoneChannel", &H::ZoneChannel)
      .StaticField("music_file_", &H::music_file_)
      .StaticField("volume_", &H::volume_)
      .StaticProperty("Hero", &H::Hero, &H::SetHero)
      .StaticField("stop_game_counter_", &H::stop_game_counter_)
      .StaticField("old_time_scale_", &H::old_time_scale_)
      .StaticField("tUserName_", &H::tUserName_)
      .StaticField("tPassWord_", &H::tPassWord_)
      .StaticField("tZoneID_", &H::tZoneID_)
      .StaticField("tZoneName_", &H::tZoneName_)
      .StaticField("tPackageSerialNumber", &net::PackageSerialNumber())
      .StaticField("version_diff_", &H::version_diff_)
      .StaticField("tIsPublisher_", &H::tIsPublisher_)
      .StaticField("graphics_level_", &H::graphics_level_)
      .StaticProperty("eCameraMove", [] { return &Helper::eCameraMove; })
      .StaticField("luafunc_GetTargetTransform", &H::luafunc_GetTargetTransform)
      .StaticField("luafunc_OnFollowEffectExplode", &H::luafunc_OnFollowEffectExplode)
      .StaticField("m_bHideDownloadTips", &H::m_bHideDownloadTips)
      .StaticField("fModelPoolInvalidTime", &H::fModelPoolInvalidTime)
      .StaticField("fNextUpdateModelPoolTime", &H::fNextUpdateModelPoolTime)
      .StaticField("strHeroWalkStepSound", &H::strHeroWalkStepSound)
      .StaticField("strHeroRideStepSound", &H::strHeroRideStepSound)
      .StaticField("m_navLayer", &H::m_navLayer)
      // text parsing
      .Static("String2Floats", &H::String2Floats)
      .Static("String2Ints", &H::String2Ints)
      .Static("String2UInts", &H::String2UInts)
      .RawStatic("CSVString2Vector3", HelperCSVString2Vector3)
      .Static("StringToParam", &H::StringToParam)
      .Static("StringToPrizes", &H::StringToPrizes)
      .Static("GetBundleName", &H::GetBundleName)
      // text by code unit
      .Static("GetStringLength", &H::GetStringLength)
      .Static("GetStringChar", &H::GetStringChar)
      .Static("StringInsert", &H::StringInsert)
      .Static("StringRemove", &H::StringRemove)
      .Static("StringRemoveCount", &H::StringRemoveCount)
      // numbers and bits
      .Static("IsFloatEqual", &H::IsFloatEqual)
      .Static("GetDivideInt", &H::GetDivideInt)
      .Static("GetBit", &H::GetBit)
      .Static("SetBit", &H::SetBit)
      .Static("ResetBit", &H::ResetBit)
      .Static("CalculateItems", &H::CalculateItems)
      // digests and encodings
      .Static("getMD5Str", &H::getMD5Str)
      .Static("HmacSha1Sign", &H::HmacSha1Sign)
      .Static("Encode", &H::Encode)
      .Static("Decode", &H::Decode)
      .Static("AntiCheatEncode", &H::AntiCheatEncode)
      .Static("AntiCheatDecode", &H::AntiCheatDecode)
      // logging
      .RawStatic("Log", HelperLog)
      .RawStatic("LogFormat", HelperLogFormat)
      .RawStatic("LogWarning", HelperLogWarning)
      .RawStatic("LogError", HelperLogError)
      // process controls
      .Static("GetHostVer", &H::GetHostVer)
      .Static("GetGraphicsLevel", [] { return H::GetGraphicsLevel(); })
      .Static("GetGraphicsLevel", [](bool withoutFPS) { return H::GetGraphicsLevel(withoutFPS); })
      .Static("SetGraphicsLevel", &H::SetGraphicsLevel)
      .StaticProperty("StopGame", &H::StopGame, &H::SetStopGame)
      .Static("ResetStopGameCounter", &H::ResetStopGameCounter)
      .Static("ClearObjMemory", &H::ClearObjMemory)
      .Static("GetGemName", &H::GetGemName)
      .Static("FireCameraMove", &H::FireCameraMove)
      .Static("SetHideDownloadTips", &H::SetHideDownloadTips)
      .Static("GetHideDownloadTips", &H::GetHideDownloadTips)
      .Static("GetGameNeedRam", &H::GetGameNeedRam)
      // device queries
      .Static("GetBatteryLevel", &H::GetBatteryLevel)
      .Static("GetMemeroyAvailable", &H::GetMemeroyAvailable)
      .Static("GetNetType", &H::GetNetType)
      .Static("GetNetWorkType", &H::GetNetWorkType)
      .Static("GetInstallationUUID", &H::GetInstallationUUID)
      // DecodeWebFile(request, key, isText): the finished request's bytes, nil otherwise.
      .Static("DecodeWebFile", [](WebRequest* request, const std::string& key,
                                  bool isText) { return H::DecodeWebFile(request, key, isText); })
      .Static("GetAvailableInternalMemorySize", &H::GetAvailableInternalMemorySize)
      .Static("GetAvailableExternalMemorySize", &H::GetAvailableExternalMemorySize)
      .Static("GetIosGeneration", &H::GetIosGeneration)
      // forwarders to the boot object
      .Static("ReportStep",
              [](int32_t step, const std::string& desc) { Boot().ReportStep(BootObjectOrThrow(), step, desc); })
      .Static("SendHttp", [](const std::string& url,
                             const std::string& param) { Boot().SendHttp(BootObjectOrThrow(), url, param); })
      .Static("GetDownloadQueueStatus", [] { return Boot().GetDownloadQueueStatus(BootObjectOrThrow()); })
      .Static("StartDownloadPack",
              [](int32_t nPack, int32_t nIsStandAlone) {
                // The boot object is looked up on each call and not kept, so one that has gone
                // since the last call gives a script error instead of a stale reference.
                Boot().StartDownloadPack(BootObjectOrThrow(), nPack, nIsStandAlone);
              })
      .Static("GetDownloadPackStatus",
              [](int32_t nPack) { return Boot().GetDownloadPackStatus(BootObjectOrThrow(), nPack); })
      .Static("GetDownloadingPackSize",
              [](int32_t nPack) { return Boot().GetDownloadingPackSize(BootObjectOrThrow(), nPack); })
      .Static("GetDownloadingPackLeftSize",
              [](int32_t nPack) { return Boot().GetDownloadingPackLeftSize(BootObjectOrThrow(), nPack); })
      .Static("GetDownloadingPackTotal",
              [](int32_t nPack) { return Boot().GetDownloadingPackTotal(BootObjectOrThrow(), nPack); })
      .Static("GetDownloadingPackLeft",
              [](int32_t nPack) { return Boot().GetDownloadingPackLeft(BootObjectOrThrow(), nPack); })
      .Static("SetFastDownloadPack", [](int32_t nIsFast) { Boot().SetFastDownloadPack(BootObjectOrThrow(), nIsFast); })
      .Static("GetFastDownloadPackStatus", [] { return Boot().GetFastDownloadPackStatus(BootObjectOrThrow()); })
      .Static("ResetTipDownload", [](int64_t nTotalSize) { Boot().ResetTipDownload(BootObjectOrThrow(), nTotalSize); })
      .Static("GetAllPackSize",
              [](int32_t nMaxPack, int32_t nGetType) { return Boot().GetAllPackSize(nMaxPack, nGetType); });
}

}  // namespace

// Registers Helper together with the GMMessage and log reporter bindings, so one call prepares a
// Lua state for all of them.
void RegisterHelperClasses(LuaState& lua) {
  lua_State* L = lua.L();
  RegisterHelperClass(L);
  BindGMMessage(L);
  BindLogReporter(L);
}

}  // namespace lt
