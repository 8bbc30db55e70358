// `lanthorn-pack build`: a content source folder, described by its manifest "content.json"
// (docs/content.md), turned into the packaged data directory and the server directory.
//
// Invariants of the output:
//   - It depends only on the manifest, the options and the bytes of the source files: bundles
//     are sorted by name, bundle entries by name, nothing records a time or a source path, so
//     an unchanged source gives byte-identical files.
//   - Both directories are built whole beside their final place ("DIR.part") and moved into
//     place only when everything has been written, so a failure leaves the previous output as
//     it was and never a half-written file or a mix of two builds.
//   - Every file name written comes from a checked bundle or stored name: no separators, no
//     "." or "..", no control characters, no ",", so nothing lands outside its directory and
//     every "abcode.txt" line has exactly one ",".
//   - Every failure is a BuildError naming the file at fault (the manifest, with the member
//     path, or the source file).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lt::pack {

struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct BuildOptions {
  std::string source;       // the content folder (holding content.json) or the manifest itself
  std::string packagedDir;  // receives the packaged data directory
  std::string serverDir;    // receives the version server's files
  // Download base addresses, in order of preference; at most three.
  std::vector<std::string> baseUrls;
  // Override the manifest's "app" settings when given.
  std::optional<std::string> packageName;
  std::optional<int32_t> appVersion;
  std::optional<std::string> appUrl;
  // ${NAME} in source paths of the manifest stands for the value (build-time generated files).
  std::map<std::string, std::string> vars;
  // Called before each bundle is written: (bundles done, bundles in all, bundle name).
  std::function<void(size_t, size_t, const std::string&)> progress;
};

// What a build wrote, for the caller's summary.
struct BuildSummary {
  size_t bundles = 0;
  size_t entries = 0;
};

// Builds the content; throws BuildError.
BuildSummary BuildContent(const BuildOptions& options);

// The MD5 of a file as 32 lower-case hexadecimal digits (OpenSSL); throws BuildError naming the
// file when it cannot be read.
std::string FileMd5(const std::string& path);

}  // namespace lt::pack
