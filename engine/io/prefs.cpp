// The preferences store on SQLite: one table, one row per key holding the value's kind and
// the value (INTEGER, REAL or TEXT). The database runs in WAL mode with synchronous=FULL, and
// every Set is a single statement in its own implicit transaction, so each Set is durable when
// it returns and a crash leaves the store as it was before or after it. Keys and values only
// ever reach SQLite as bound parameters of prepared statements. Frame thread only.
#include "engine/io/prefs.h"

#include <sqlite3.h>

#include <stdexcept>

namespace lt::PlayerPrefs {

namespace {

enum Kind : int { kInt = 0, kFloat = 1, kString = 2 };

struct Store {
  sqlite3* db = nullptr;
  std::string file;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* set = nullptr;
  sqlite3_stmt* del = nullptr;
  sqlite3_stmt* delAll = nullptr;
};

Store g;

[[noreturn]] void Fail(const std::string& what) {
  std::string msg = "preferences store " + g.file + ": " + what;
  if (g.db) msg += ": " + std::string(sqlite3_errmsg(g.db));
  throw std::runtime_error(msg);
}

void Exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(g.db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "error";
    sqlite3_free(err);
    throw std::runtime_error("preferences store " + g.file + ": " + msg);
  }
}

sqlite3_stmt* Prepare(const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(g.db, sql, -1, &st, nullptr) != SQLITE_OK) Fail("cannot prepare statement");
  return st;
}

// Resets a statement whatever happens to the caller (an exception included).
struct Use {
  sqlite3_stmt* st;
  explicit Use(sqlite3_stmt* s) : st(s) {}
  ~Use() {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
};

void BindKey(sqlite3_stmt* st, const std::string& key) {
  sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

void Run(sqlite3_stmt* st) {
  if (sqlite3_step(st) != SQLITE_DONE) Fail("write failed");
}

sqlite3_stmt* RequireOpenFor(sqlite3_stmt* st) {
  if (!g.db) throw std::runtime_error("preferences store is not open");
  return st;
}

// Runs the lookup of `key`; true with the row ready when it holds a value of `kind`.
bool Find(const std::string& key, Kind kind) {
  BindKey(g.get, key);
  int rc = sqlite3_step(g.get);
  if (rc == SQLITE_DONE) return false;
  if (rc != SQLITE_ROW) Fail("read failed");
  return sqlite3_column_int(g.get, 0) == kind;
}

}  // namespace

void Close() {
  if (!g.db) return;
  for (sqlite3_stmt* st : {g.get, g.set, g.del, g.delAll}) sqlite3_finalize(st);
  sqlite3_close_v2(g.db);
  g = Store{};
}

void Open(const std::string& file) {
  Close();
  g.file = file;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  g.db = db;
  try {
    if (rc != SQLITE_OK) Fail("cannot open");
    sqlite3_busy_timeout(g.db, 2000);
    // The journal mode query also proves the file is a database (it reads the header).
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Exec("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)");
    g.get = Prepare("SELECT kind, value FROM prefs WHERE key = ?1");
    g.set = Prepare("INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
                    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
    g.del = Prepare("DELETE FROM prefs WHERE key = ?1");
    g.delAll = Prepare("DELETE FROM prefs");
  } catch (...) {
    for (sqlite3_stmt* st : {g.get, g.set, g.del, g.delAll}) sqlite3_finalize(st);
    sqlite3_close_v2(g.db);
    g = Store{};
    throw;
  }
}

bool IsOpen() { return g.db != nullptr; }

int GetInt(const std::string& key, int def) {
  if (!g.db) return def;
  Use u(g.get);
  return Find(key, kInt) ? static_cast<int>(sqlite3_column_int64(g.get, 1)) : def;
}

float GetFloat(const std::string& key, float def) {
  if (!g.db) return def;
  Use u(g.get);
  return Find(key, kFloat) ? static_cast<float>(sqlite3_column_double(g.get, 1)) : def;
}

std::string GetString(const std::string& key, const std::string& def) {
  if (!g.db) return def;
  Use u(g.get);
  if (!Find(key, kString)) return def;
  const auto* p = static_cast<const char*>(sqlite3_column_blob(g.get, 1));
  int n = sqlite3_column_bytes(g.get, 1);
  return p ? std::string(p, static_cast<size_t>(n)) : std::string();
}

bool HasKey(const std::string& key) {
  if (!g.db) return false;
  Use u(g.get);
  BindKey(g.get, key);
  int rc = sqlite3_step(g.get);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail("read failed");
  return rc == SQLITE_ROW;
}

void SetInt(const std::string& key, int v) {
  Use u(RequireOpenFor(g.set));
  BindKey(g.set, key);
  sqlite3_bind_int(g.set, 2, kInt);
  sqlite3_bind_int64(g.set, 3, v);
  Run(g.set);
}

void SetFloat(const std::string& key, float v) {
  Use u(RequireOpenFor(g.set));
  BindKey(g.set, key);
  sqlite3_bind_int(g.set, 2, kFloat);
  sqlite3_bind_double(g.set, 3, v);
  Run(g.set);
}

void SetString(const std::string& key, const std::string& v) {
  Use u(RequireOpenFor(g.set));
  BindKey(g.set, key);
  sqlite3_bind_int(g.set, 2, kString);
  sqlite3_bind_text(g.set, 3, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  Run(g.set);
}

void DeleteKey(const std::string& key) {
  Use u(RequireOpenFor(g.del));
  BindKey(g.del, key);
  Run(g.del);
}

void DeleteAll() {
  Use u(RequireOpenFor(g.delAll));
  Run(g.delAll);
}

void Save() {}

}  // namespace lt::PlayerPrefs
