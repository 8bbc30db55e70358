// MD5 digests (OpenSSL's libcrypto) as the host writes them everywhere: 32 lower-case
// hexadecimal digits. Downloads are checked with them, the packer records them and scripts
// ask for them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace lt {

// The digest of `bytes`. Throws std::runtime_error when the digest cannot be computed.
std::string Md5Hex(std::string_view bytes);

// The same over data given in pieces (a file read in chunks).
class Md5Hasher {
 public:
  Md5Hasher();  // throws std::runtime_error when MD5 is not available
  ~Md5Hasher();
  Md5Hasher(const Md5Hasher&) = delete;
  Md5Hasher& operator=(const Md5Hasher&) = delete;
  void Update(const void* data, size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // The digest of everything given; the hasher is spent afterwards. Throws std::runtime_error
  // when a step failed.
  std::string FinalHex();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lt
