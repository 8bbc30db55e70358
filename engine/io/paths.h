// The data directories the host is given.
//   packaged   - read-only content shipped with the installation; two forms: a plain path
//                for opening bundles and a file:// address for web reads.
//   persistent - writable; created when missing.
//   dataPath   - the application's own data (the executable's folder by default).
#pragma once

#include <string>

namespace lt::Paths {

// Sets the directories (made absolute); creates the persistent one. Throws
// std::runtime_error naming the directory when it cannot be created.
void Configure(const std::string& packaged, const std::string& persistent, const std::string& dataPath);

const std::string& packagedDir();       // plain path, no trailing slash
std::string packagedUrl();               // "file://" + absolute packaged path
const std::string& persistentDir();     // plain path, no trailing slash
const std::string& dataPath();

// "file://" address of an absolute path, percent-escaping what a URL cannot hold.
std::string FileUrl(const std::string& absolutePath);
// Directory of the running executable.
std::string ExecutableDir();

}  // namespace lt::Paths
