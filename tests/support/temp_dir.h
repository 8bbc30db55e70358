// A private temporary folder for one fixture or test: made by mkdtemp (so two processes, two
// runs or two fixtures of one process never share it, whatever their process ids), removed
// with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace lt::test {

// A fresh folder made by mkdtemp ("<system temp>/<prefix>-XXXXXX") that the caller removes;
// for fixtures that already manage their folder's lifetime. Throws std::runtime_error.
std::filesystem::path MakeTempDir(const std::string& prefix);

class TempDir {
 public:
  // `prefix` names the folder for a human ("lanthorn-bundle-XXXXXX" under the system's
  // temporary folder). Throws std::runtime_error when no folder can be made.
  explicit TempDir(const std::string& prefix = "lanthorn-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }
  operator const std::filesystem::path&() const { return path_; }  // NOLINT: a folder is a path

 private:
  std::filesystem::path path_;
};

}  // namespace lt::test
