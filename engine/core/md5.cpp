/*
 * Computes MD5 through OpenSSL's EVP calls, either in one step or through a context fed piece by
 * piece, where a failed piece only clears a flag that FinalHex turns into an exception.
 */
#include "engine/core/md5.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "engine/core/hex.h"

namespace lt {

struct Md5Hasher::Impl {
  EVP_MD_CTX* ctx = nullptr;
  bool ok = true;
  bool spent = false;
};

Md5Hasher::Md5Hasher() : impl_(std::make_unique<Impl>()) {
  impl_->ctx = EVP_MD_CTX_new();
  if (!impl_->ctx || EVP_DigestInit_ex(impl_->ctx, EVP_md5(), nullptr) != 1) {
    // A constructor that throws gets no destructor call, so the context is freed here;
    // EVP_MD_CTX_free accepts null.
    EVP_MD_CTX_free(impl_->ctx);
    impl_->ctx = nullptr;
    throw std::runtime_error("MD5 is not available");
  }
}

Md5Hasher::~Md5Hasher() { EVP_MD_CTX_free(impl_->ctx); }

void Md5Hasher::Update(const void* data, size_t size) {
  if (impl_->spent || size == 0) return;
  impl_->ok = impl_->ok && EVP_DigestUpdate(impl_->ctx, data, size) == 1;
}

std::string Md5Hasher::FinalHex() {
  if (impl_->spent) throw std::logic_error("MD5 digest taken twice");
  // Set before the digest is tried, so a second call is refused even after a failed one.
  impl_->spent = true;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!impl_->ok || EVP_DigestFinal_ex(impl_->ctx, md, &len) != 1) throw std::runtime_error("MD5 digest failed");
  return HexEncode(md, len);
}

std::string Md5Hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 digest failed");
  return HexEncode(md, len);
}

}  // namespace lt
