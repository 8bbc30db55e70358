// Reading our JSON asset formats: parsing with the byte offset of a syntax fault, and typed
// access to members that names the field path in every complaint ("states[2].speed").
// Unknown members are faults too, so that a misspelt key is reported instead of ignored.
#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/math/vector.h"

namespace lt::detail {

// Parses `bytes`; a syntax fault throws AssetError "name: malformed JSON at offset N: ...".
nlohmann::json ParseJson(std::string_view bytes, const std::string& asset);

// A JSON object being read, with the path that names it in messages.
class JsonReader {
 public:
  JsonReader(const nlohmann::json& value, std::string asset, std::string path);

  const nlohmann::json& value() const { return v_; }
  const std::string& path() const { return path_; }
  const std::string& asset() const { return asset_; }
  bool Has(const char* key) const { return v_.contains(key); }
  // Throws naming the first member not in `allowed`.
  void OnlyKeys(std::initializer_list<std::string_view> allowed) const;

  std::string String(const char* key) const;  // required
  std::string String(const char* key, std::string fallback) const;
  double Number(const char* key) const;  // required, finite
  double Number(const char* key, double fallback) const;
  int64_t Integer(const char* key, int64_t fallback) const;
  bool Bool(const char* key, bool fallback) const;
  // An array of `n` numbers.
  void Numbers(const char* key, float* out, size_t n) const;
  // The member `key`, which must be an array (empty when absent).
  const nlohmann::json& Array(const char* key) const;
  // The member `key`, which must be an object.
  JsonReader Object(const char* key) const;
  JsonReader Element(const nlohmann::json& array, const char* key, size_t index) const;
  std::string Child(const char* key) const;

  [[noreturn]] void Fail(const std::string& field, const std::string& what) const;

 private:
  const nlohmann::json& Member(const char* key) const;
  const nlohmann::json& v_;
  std::string asset_;
  std::string path_;
};

// What a JSON value is, for messages: "a string", "a number", ...
const char* JsonKindName(const nlohmann::json& v);

}  // namespace lt::detail
