// The game-server frame format and its scramble, shared by the client connection and by any
// peer that speaks to it (the dev server, tests).
//
// Client frame (little-endian): [0..1] L = payload length + 7 (signed 16-bit), [2] serial,
// [3] source endpoint, [4] destination endpoint, [5..6] module id, [7..8] action id,
// [9..] payload. Bytes 2..end are scrambled after building; the length prefix never is.
// Server frame: an unsigned 16-bit little-endian length N and an N-byte body, not scrambled.
//
// The scramble constant is the build's own one-byte choice, read from the setting
// "scramble" (0..255, default kDefaultScrambleConstant); client and server must agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lt::net {

inline constexpr int MAX_RECV_LEN = 8192;    // read buffer and packet assembly buffer
inline constexpr int MAX_SEND_LEN = 4000;    // largest frame sent, length prefix included
inline constexpr int PACKET_HEAD_LEN = 2;    // the length prefix
inline constexpr int CLIENT_HEADER_LEN = 9;  // prefix + serial + endpoints + module + action
inline constexpr uint8_t kDefaultScrambleConstant = 0x5C;

// The setting "scramble" as one byte; throws std::invalid_argument naming the key when the
// value is not a decimal integer in 0..255.
uint8_t ScrambleConstantFromSettings();

// The process-wide frame serial counter (the scripts' `Helper.tPackageSerialNumber`): 0 at
// start, taken and then incremented once per framed send, wrapping from 255 to 0. Frame
// thread only.
uint8_t& PackageSerialNumber();

// Builds an unscrambled client frame with the given serial number. The caller checks the size
// limit; `payload.size()` must be at most 32760 so that L fits its signed 16 bits.
std::vector<uint8_t> BuildFrame(uint8_t serial, int src, int dst, int module, int action,
                                std::span<const uint8_t> payload);

// The scramble, in place: for j = 2 .. n-2 ascending, b[j] ^= b[j+1] (each byte combined with
// the unscrambled byte after it), then b[n-1] ^= constant. Buffers of 2 bytes or fewer are
// left alone.
void Scramble(std::span<uint8_t> buffer, uint8_t constant);
// Its inverse, as the server applies it: b[n-1] ^= constant, then j = n-2 .. 2 descending.
void Unscramble(std::span<uint8_t> buffer, uint8_t constant);

}  // namespace lt::net
