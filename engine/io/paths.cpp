// The data directories given to the host, kept as absolute, normalised paths without a
// trailing slash. Empty until Configure; the persistent one exists once Configure returns.
#include "engine/io/paths.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/core/percent_encoding.h"

namespace lt::Paths {

namespace fs = std::filesystem;

namespace {

std::string g_packaged, g_persistent, g_data;

std::string Absolute(const std::string& p, const char* which) {
  if (p.empty()) throw std::invalid_argument(std::string("empty ") + which + " directory");
  std::error_code ec;
  fs::path a = fs::absolute(fs::path(p), ec);
  if (ec) throw std::runtime_error(std::string("cannot resolve ") + which + " directory " + p + ": " + ec.message());
  // Normalising works on the text alone: symlinks are not resolved and the path need not exist.
  // With /srv as the current directory, "data/x/../" becomes "/srv/data/", and the loop below
  // strips the last slash; the size test keeps a bare "/" whole.
  std::string s = a.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

// Everything that can throw works on locals, and the globals are assigned only at the end, so a
// failed call leaves the earlier paths in force. Only the persistent directory is created or
// checked for existence.
void Configure(const std::string& packaged, const std::string& persistent, const std::string& dataPath) {
  std::string pk = Absolute(packaged, "packaged");
  std::string ps = Absolute(persistent, "persistent");
  std::string dp = dataPath.empty() ? ExecutableDir() : Absolute(dataPath, "data");
  std::error_code ec;
  fs::create_directories(ps, ec);
  if (ec || !fs::is_directory(ps))
    throw std::runtime_error("cannot create persistent directory " + ps + (ec ? ": " + ec.message() : ""));
  g_packaged = std::move(pk);
  g_persistent = std::move(ps);
  g_data = std::move(dp);
}

const std::string& packagedDir() { return g_packaged; }
std::string packagedUrl() { return FileUrl(g_packaged); }
const std::string& persistentDir() { return g_persistent; }
const std::string& dataPath() { return g_data; }

std::string FileUrl(const std::string& absolutePath) {
  std::string path = absolutePath;
  // A relative path is resolved against the current directory, so the result depends on where the
  // process stands at the call.
  if (path.empty() || path[0] != '/') path = fs::absolute(fs::path(path)).string();
  return "file://" + PercentEncodePath(path);
}

// Linux keeps /proc/self/exe as a link to the running binary, so the answer depends on neither the
// current directory nor argv[0].
std::string ExecutableDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot read /proc/self/exe: " + ec.message());
  return exe.parent_path().string();
}

}  // namespace lt::Paths
