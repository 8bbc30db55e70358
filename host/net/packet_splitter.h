// The receive side's framing state: cuts a byte stream into frame bodies, whatever the read
// boundaries. A frame is an unsigned 16-bit little-endian length N followed by N body bytes.
//
// State (`cur_recv_len_`): -2 waiting for the length prefix, -1 the prefix's low byte is in
// (`cur_packet_len_` holds it), 0.. body bytes received so far into `packet_buff_`. The state
// persists between calls, so a prefix or body split across reads is joined and several frames
// in one read come out in order. A body is handed to the sink as soon as its last byte is in;
// a zero-length body as soon as its prefix is complete.
//
// A declared length above MAX_RECV_LEN cannot be assembled: SplitPackage stops at once and
// reports Oversized; the splitter then stays in that state (the connection is to be dropped).
//
// One splitter belongs to one connection and is used by that connection's receive thread only.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "host/net/frame.h"

namespace lt::net {

class PacketSplitter {
 public:
  enum class Result { Ok, Oversized };

  // `sink(const uint8_t* body, int len)` is called once per complete body.
  template <class Sink>
  Result SplitPackage(const uint8_t* recv, int n, Sink&& sink) {
    if (oversized_) return Result::Oversized;
    int p = 0, r = n;
    for (;;) {
      if (cur_recv_len_ == -2) {
        if (r == 0) return Result::Ok;
        if (r == 1) {
          cur_packet_len_ = recv[p];
          cur_recv_len_ = -1;
          return Result::Ok;
        }
        cur_packet_len_ = recv[p] + 256 * recv[p + 1];
        p += 2;
        r -= 2;
        cur_recv_len_ = 0;
        if (cur_packet_len_ > MAX_RECV_LEN) return Oversize();
      } else if (cur_recv_len_ == -1) {
        if (r == 0) return Result::Ok;
        cur_packet_len_ += 256 * recv[p];
        p += 1;
        r -= 1;
        cur_recv_len_ = 0;
        if (cur_packet_len_ > MAX_RECV_LEN) return Oversize();
      }
      const int need = cur_packet_len_ - cur_recv_len_;
      if (r < need) {
        std::memcpy(packet_buff_.data() + cur_recv_len_, recv + p, static_cast<size_t>(r));
        cur_recv_len_ += r;
        return Result::Ok;
      }
      if (need > 0) std::memcpy(packet_buff_.data() + cur_recv_len_, recv + p, static_cast<size_t>(need));
      p += need;
      r -= need;
      const int len = cur_packet_len_;
      cur_packet_len_ = 0;
      cur_recv_len_ = -2;
      sink(static_cast<const uint8_t*>(packet_buff_.data()), len);
      if (r == 0) return Result::Ok;
    }
  }

  void Reset() {
    cur_packet_len_ = 0;
    cur_recv_len_ = -2;
    oversized_ = false;
  }

  int cur_packet_len() const { return cur_packet_len_; }
  int cur_recv_len() const { return cur_recv_len_; }

 private:
  Result Oversize() {
    oversized_ = true;
    return Result::Oversized;
  }

  std::array<uint8_t, MAX_RECV_LEN> packet_buff_{};
  int cur_packet_len_ = 0;
  int cur_recv_len_ = -2;
  bool oversized_ = false;
};

}  // namespace lt::net
