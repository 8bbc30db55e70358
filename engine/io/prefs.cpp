// The preferences store on SQLite: one table, one row per key holding the value's kind and
// the value (INTEGER, REAL or TEXT). The database runs in WAL mode with synchronous=FULL, and
// every Set is a single statement in its own implicit transaction, so each Set is durable when
// it returns and a crash leaves the store as it was before or after it. Keys and values only
// ever reach SQLite as bound parameters of prepared statements. Frame thread only.
#include "engine/io/prefs.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/core/log.h"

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

namespace {

void Discard() {
  for (sqlite3_stmt* st : {g.get, g.set, g.del, g.delAll}) sqlite3_finalize(st);
  sqlite3_close_v2(g.db);
  g = Store{};
}

// SQLite's verdict that the bytes are not a sound database (as opposed to a file that cannot
// be reached, a full disk or a lock held by another process, which are not the store's fault).
bool IsDamage(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

struct Damaged {
  std::string why;
};

void ExecChecked(const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(g.db, sql, nullptr, nullptr, &err);
  if (rc == SQLITE_OK) return;
  std::string msg = err ? err : sqlite3_errstr(rc);
  sqlite3_free(err);
  if (IsDamage(rc)) throw Damaged{msg};
  throw std::runtime_error("preferences store " + g.file + ": " + msg);
}

// The whole check, not the quick one: the store is a few pages, and the full check also
// proves the key index agrees with the rows.
void CheckIntegrity() {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(g.db, "PRAGMA integrity_check", -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = sqlite3_errmsg(g.db);
    if (IsDamage(rc)) throw Damaged{msg};
    throw std::runtime_error("preferences store " + g.file + ": " + msg);
  }
  std::string verdict;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    if (!verdict.empty()) verdict += "; ";
    verdict += t ? t : "";
  }
  std::string msg = sqlite3_errmsg(g.db);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) {
    if (IsDamage(rc)) throw Damaged{msg};
    throw std::runtime_error("preferences store " + g.file + ": " + msg);
  }
  if (verdict != "ok") throw Damaged{verdict};
}

// Opens `file` into g; throws Damaged when SQLite finds the bytes unsound.
void OpenChecked(const std::string& file) {
  g.file = file;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  g.db = db;
  try {
    if (rc != SQLITE_OK) Fail("cannot open");
    sqlite3_busy_timeout(g.db, 2000);
    // Until the check has passed, closing must not copy the write-ahead log into the store
    // (a damaged store is set aside exactly as it was found).
    sqlite3_db_config(g.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // The journal mode query reads the header: the first place a file that is not a database
    // shows itself. The check comes after it so that a write-ahead log is read as well.
    ExecChecked("PRAGMA journal_mode=WAL");
    CheckIntegrity();
    sqlite3_db_config(g.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    ExecChecked("PRAGMA synchronous=FULL");
    ExecChecked("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)");
    g.get = Prepare("SELECT kind, value FROM prefs WHERE key = ?1");
    g.set = Prepare(
        "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
    g.del = Prepare("DELETE FROM prefs WHERE key = ?1");
    g.delAll = Prepare("DELETE FROM prefs");
  } catch (...) {
    Discard();
    throw;
  }
}

// Moves the damaged store and the files SQLite keeps beside it out of the way, each under the
// store's set-aside name ("prefs.db.broken", "prefs.db.broken-wal", ...), so the copy can still
// be opened as one database for a look afterwards. An older set-aside copy is replaced.
std::string SetAside(const std::string& file) {
  namespace fs = std::filesystem;
  const std::string aside = file + ".broken";
  std::string problems;
  for (const char* suffix : {"", "-wal", "-journal", "-shm"}) {
    std::error_code ec;
    fs::path from = file + suffix;
    fs::path to = aside + suffix;
    fs::remove(to, ec);
    if (!fs::exists(from, ec)) continue;
    fs::rename(from, to, ec);
    if (ec) {
      // Not movable: it must still not be read again as part of the fresh store.
      std::error_code rmEc;
      fs::remove(from, rmEc);
      problems += std::string(problems.empty() ? "" : "; ") + "cannot move " + from.filename().string() + ": " +
                  ec.message() + (rmEc ? " (nor remove it: " + rmEc.message() + ")" : " (removed)");
    }
  }
  return problems;
}

}  // namespace

void Open(const std::string& file) {
  Close();
  try {
    OpenChecked(file);
    return;
  } catch (const Damaged& d) {
    std::string problems = SetAside(file);
    Debug::LogError("preferences store " + file + " is damaged (" + d.why + "); it is set aside as " +
                    std::filesystem::path(file).filename().string() + ".broken" +
                    (problems.empty() ? "" : " (" + problems + ")") +
                    " and a new one is started: every preference has its default again");
  }
  try {
    OpenChecked(file);
  } catch (const Damaged& d) {
    throw std::runtime_error("preferences store " + file + ": still damaged after setting it aside: " + d.why);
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
