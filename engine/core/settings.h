// Settings: the build's own choices (endpoints, package identifier, keys, switches) as text
// values by key. They come from a config file (`key = value` lines, see docs/config.md) and
// from command-line overrides; code asks for them with a default, so a missing key is never an
// error, while a present value of the wrong form is (the error names the key and the value).
// Frame thread only, and settled before the first frame.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace lt::Settings {

// Reads a config file; its values replace earlier ones. Throws std::runtime_error naming the
// file and the line for unreadable files and malformed lines.
void LoadFile(const std::string& path);
// Parses one "KEY=VALUE" override (the command line's form); throws std::invalid_argument.
void SetFromAssignment(const std::string& assignment);
void Set(const std::string& key, std::string value);
void Clear();

std::optional<std::string> Find(const std::string& key);
std::string GetString(const std::string& key, const std::string& def);
// Decimal integer; throws std::invalid_argument naming the key when the value is not one.
long long GetInt(const std::string& key, long long def);
bool GetBool(const std::string& key, bool def);  // true/false/1/0/yes/no/on/off
const std::map<std::string, std::string>& All();

}  // namespace lt::Settings
