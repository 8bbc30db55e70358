// JSON helpers shared by the bridge: texts written with invalid UTF-8 replaced (a name from
// the server must never make a message unwritable), and the integer readings the two
// directions allow.
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace lt::sdkjson {

using Json = nlohmann::ordered_json;

inline std::string Text(const Json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// A JSON integer within 32 bits.
inline std::optional<int32_t> Int32(const Json& j) {
  if (!j.is_number_integer()) return std::nullopt;
  if (j.is_number_unsigned()) {
    auto v = j.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return static_cast<int32_t>(v);
  }
  auto v = j.get<int64_t>();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(v);
}

// A decimal integer within 32 bits from its text: an optional '-' and digits, nothing else.
inline std::optional<int32_t> DecimalInt32(const std::string& s) {
  if (s.empty()) return std::nullopt;
  int32_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// A JSON integer, or a text holding a decimal integer.
inline std::optional<int32_t> Int32OrDigits(const Json& j) {
  if (j.is_string()) return DecimalInt32(j.get<std::string>());
  return Int32(j);
}

inline std::optional<Json> Parse(const std::string& text) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace lt::sdkjson
