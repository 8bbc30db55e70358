// The preferences store: integer, float and string values by key, persisted in SQLite
// ("prefs.db") in the persistent data directory. Every Set is its own transaction, so a crash
// leaves the store as it was before or after that Set, never half-written. A key holds one
// value; setting it with another kind replaces the value and its kind. Getting a key stored
// with another kind gives the default.
//
// Without an open store the gets answer the default and HasKey false, while the sets and
// deletes throw std::runtime_error (a value must never be dropped silently); a failed write
// also throws, naming the file. Frame thread only.
#pragma once

#include <string>

namespace lt::PlayerPrefs {

// Opens (creating if needed) the store file; closes any store open before. Throws
// std::runtime_error naming the file when it cannot be opened.
void Open(const std::string& file);
void Close();
bool IsOpen();

int GetInt(const std::string& key, int def = 0);
float GetFloat(const std::string& key, float def = 0.0f);
std::string GetString(const std::string& key, const std::string& def = "");
void SetInt(const std::string& key, int v);
void SetFloat(const std::string& key, float v);
void SetString(const std::string& key, const std::string& v);
bool HasKey(const std::string& key);
void DeleteKey(const std::string& key);
void DeleteAll();
void Save();  // values are durable after every Set; kept for callers that ask

}  // namespace lt::PlayerPrefs
