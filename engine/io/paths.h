// The data directories the host is given.
//   packaged   - read-only content shipped with the installation; two forms: a plain path
//                for opening bundles and a file:// address for web reads.
//   persistent - writable; created when missing.
//   dataPath   - the application's own data (the executable's folder by default).
#pragma once

#include <string>

namespace lt::Paths {

// Sets the directories (made absolute and normalised); creates the persistent one, parents
// included. An empty dataPath means ExecutableDir(). Throws std::invalid_argument for an empty
// packaged or persistent directory and std::runtime_error naming the directory when it cannot
// be created; on a throw the earlier settings stay.
void Configure(const std::string& packaged, const std::string& persistent, const std::string& dataPath);

const std::string& packagedDir();    // plain path, no trailing slash
std::string packagedUrl();           // "file://" + absolute packaged path
const std::string& persistentDir();  // plain path, no trailing slash
const std::string& dataPath();

// "file://" address of an absolute path (a relative one is made absolute first): every byte
// but ALPHA, DIGIT, "-._~" and '/' is percent-escaped, so '%', '?', '#', spaces and non-ASCII
// bytes survive the trip through a URL parser.
std::string FileUrl(const std::string& absolutePath);
// Directory of the running executable.
std::string ExecutableDir();

}  // namespace lt::Paths
