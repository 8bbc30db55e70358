/*
 * Turns JSON text into checked C++ values and reports faults through ThrowAsset with the asset's
 * name and the place in the document. ParseJson builds the document, a JsonReader is laid over its
 * top object, and Object and Element hand out further readers for nested objects, with the path
 * grown to match. Required getters fetch through Member, while getters with a fallback ask Has
 * first. A reader keeps a reference to its value, not a copy, so the parsed document must outlive
 * the readers made from it.
 */
#include "engine/assets/json_reader.h"

#include <cmath>

#include "engine/assets/asset.h"

namespace lt::detail {

nlohmann::json ParseJson(std::string_view bytes, const std::string& asset) {
  try {
    return nlohmann::json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::parse_error& e) {
    std::string what = e.what();
    // nlohmann's text starts with "[json.exception.parse_error.101] parse error at line ..."
    size_t colon = what.find("parse error");
    // nlohmann counts bytes from 1 and the message counts from 0, so byte 5 is reported as offset
    // 4. A byte of 0 stays 0 instead of wrapping round.
    ThrowAsset(asset, "malformed JSON at offset " + std::to_string(e.byte > 0 ? e.byte - 1 : 0) + ": " +
                          (colon == std::string::npos ? what : what.substr(colon)));
  } catch (const nlohmann::json::exception& e) {
    // A number beyond a double ("1e999") is out_of_range, not parse_error; it is still the
    // document's fault and must leave as an AssetError like every other.
    std::string what = e.what();
    size_t bracket = what.find("] ");
    ThrowAsset(asset, "malformed JSON: " + (bracket == std::string::npos ? what : what.substr(bracket + 2)));
  }
}

const char* JsonKindName(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::binary:
      return "binary data";
    case nlohmann::json::value_t::discarded:
      return "nothing";
    default:
      return "a number";
  }
}

JsonReader::JsonReader(const nlohmann::json& value, std::string asset, std::string path)
    : v_(value), asset_(std::move(asset)), path_(std::move(path)) {
  // The getters look members up by key, so a value that is not an object is refused here once and
  // they need no check of their own.
  if (!v_.is_object()) {
    ThrowAsset(asset_, (path_.empty() ? std::string("the document") : "\"" + path_ + "\"") +
                           " must be an object, not " + JsonKindName(v_));
  }
}

void JsonReader::Fail(const std::string& field, const std::string& what) const {
  // With path "root.transform" the field "scale" gives "root.transform.scale", and an empty field
  // blames the object itself.
  std::string where = path_.empty() ? field : field.empty() ? path_ : path_ + "." + field;
  ThrowAsset(asset_, "field \"" + where + "\": " + what);
}

void JsonReader::OnlyKeys(std::initializer_list<std::string_view> allowed) const {
  for (auto it = v_.begin(); it != v_.end(); ++it) {
    bool ok = false;
    for (std::string_view a : allowed) ok = ok || it.key() == a;
    if (!ok) Fail(it.key(), "unknown member");
  }
}

const nlohmann::json& JsonReader::Member(const char* key) const {
  auto it = v_.find(key);
  if (it == v_.end()) Fail(key, "missing");
  return *it;
}

std::string JsonReader::String(const char* key) const {
  const nlohmann::json& m = Member(key);
  if (!m.is_string()) Fail(key, std::string("expects a string, got ") + JsonKindName(m));
  return m.get<std::string>();
}
std::string JsonReader::String(const char* key, std::string fallback) const {
  // The fallback stands in for an absent member only. One that is present but null, or of another
  // type, still fails.
  return Has(key) ? String(key) : fallback;
}

double JsonReader::Number(const char* key) const {
  const nlohmann::json& m = Member(key);
  if (!m.is_number()) Fail(key, std::string("expects a number, got ") + JsonKindName(m));
  double d = m.get<double>();
  if (!std::isfinite(d)) Fail(key, "expects a finite number");
  return d;
}
double JsonReader::Number(const char* key, double fallback) const { return Has(key) ? Number(key) : fallback; }

int64_t JsonReader::Integer(const char* key, int64_t fallback) const {
  if (!Has(key)) return fallback;
  const nlohmann::json& m = Member(key);
  // Holds for signed and unsigned values alike, but not for 3.0, which the parser stores as
  // floating point.
  if (!m.is_number_integer()) Fail(key, std::string("expects an integer, got ") + JsonKindName(m));
  // 9223372036854775808 fits uint64_t but would turn negative as int64_t, so it is refused.
  if (m.is_number_unsigned() && m.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) Fail(key, "integer out of range");
  return m.get<int64_t>();
}

bool JsonReader::Bool(const char* key, bool fallback) const {
  if (!Has(key)) return fallback;
  const nlohmann::json& m = Member(key);
  if (!m.is_boolean()) Fail(key, std::string("expects a boolean, got ") + JsonKindName(m));
  return m.get<bool>();
}

void JsonReader::Numbers(const char* key, float* out, size_t n) const {
  const nlohmann::json& m = Member(key);
  if (!m.is_array() || m.size() != n) Fail(key, "expects an array of " + std::to_string(n) + " numbers");
  for (size_t i = 0; i < n; ++i) {
    // Elements are checked as they are copied, so [1, 2, "x"] has already written out[0] and
    // out[1] when it throws.
    if (!m[i].is_number() || !std::isfinite(m[i].get<double>()))
      Fail(key, "expects an array of " + std::to_string(n) + " numbers");
    out[i] = m[i].get<float>();
  }
}

const nlohmann::json& JsonReader::Array(const char* key) const {
  // Static, because a reference is returned and must stay valid after the call.
  static const nlohmann::json kEmpty = nlohmann::json::array();
  if (!Has(key)) return kEmpty;
  const nlohmann::json& m = Member(key);
  if (!m.is_array()) Fail(key, std::string("expects an array, got ") + JsonKindName(m));
  return m;
}

JsonReader JsonReader::Object(const char* key) const {
  const nlohmann::json& m = Member(key);
  if (!m.is_object()) Fail(key, std::string("expects an object, got ") + JsonKindName(m));
  return JsonReader(m, asset_, Child(key));
}

JsonReader JsonReader::Element(const nlohmann::json& array, const char* key, size_t index) const {
  std::string p = Child(key) + "[" + std::to_string(index) + "]";
  // `index` must be below the array's size: the const operator[] does not check it. `key` serves
  // only to name the array, as in "states[2]".
  if (!array[index].is_object())
    ThrowAsset(asset_, "field \"" + p + "\": expects an object, got " + JsonKindName(array[index]));
  return JsonReader(array[index], asset_, p);
}

std::string JsonReader::Child(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

}  // namespace lt::detail
