// The receive side's frame splitter, fed the input in reads of the sizes the input's first
// bytes choose: every body must come out whole, in order, the same for any read boundaries.
#include <vector>

#include "fuzz/fuzz_common.h"
#include "host/net/frame.h"
#include "host/net/packet_splitter.h"

namespace {

struct Split {
  std::vector<std::vector<uint8_t>> bodies;
  bool oversized = false;
};

Split Run(const uint8_t* data, size_t size, const uint8_t* cuts, size_t ncuts) {
  static lt::net::PacketSplitter splitter;  // 8 KiB of buffer: not on the stack each time
  splitter.Reset();
  Split s;
  size_t pos = 0, k = 0;
  while (pos < size && !s.oversized) {
    size_t n = ncuts ? cuts[k++ % ncuts] : size;
    if (n == 0 || n > size - pos) n = size - pos;
    auto r = splitter.SplitPackage(data + pos, static_cast<int>(n), [&](const uint8_t* body, int len) {
      if (len < 0 || len > lt::net::MAX_RECV_LEN) std::abort();
      s.bodies.emplace_back(body, body + len);
    });
    s.oversized = r == lt::net::PacketSplitter::Result::Oversized;
    pos += n;
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t ncuts = data[0] % 8;
  if (size < 1 + ncuts) return 0;
  const uint8_t* cuts = data + 1;
  const uint8_t* stream = data + 1 + ncuts;
  const size_t n = size - 1 - ncuts;
  const Split whole = Run(stream, n, nullptr, 0);
  const Split pieces = Run(stream, n, cuts, ncuts);
  if (whole.bodies != pieces.bodies || whole.oversized != pieces.oversized) std::abort();
  // The scramble is its own inverse's inverse on any body.
  for (const auto& b : whole.bodies) {
    std::vector<uint8_t> copy = b;
    lt::net::Scramble(copy, 0x5c);
    lt::net::Unscramble(copy, 0x5c);
    if (copy != b) std::abort();
  }
  return 0;
}
