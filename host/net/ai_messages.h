// Encoders for the client-to-server messages of the AI module, on the protoc-generated classes
// of host/net/proto/ai.proto.
//
// Invariant: a field is set only when its value is not zero, so that a zero is never written
// (a proto2 optional that is set is written even when it holds 0). "Zero" is numeric: -0.0f
// counts as zero and is not written; a NaN is not zero and is written. Fields then go out in
// tag order, floats as fixed32, negative int32 values as ten-byte varints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/net/proto/ai.pb.h"

namespace lt::ai {

// Sets `field` through `set` when `v` is not zero.
template <class Msg, class V>
void SetNonZero(Msg& m, void (Msg::*set)(V), V v) {
  if (v != V{}) (m.*set)(v);
}

std::string EncodeRun(float x, float y, float z);
std::string EncodePosition(float x, float y, float z, int32_t sceneId);
std::string EncodeTurnFace(float orientation);
std::string EncodeAttack(int32_t skillId, uint64_t targetUid, float orientation);
std::string EncodeAttackPos(int32_t skillId, float x, float y, float z, float orientation);

// An entity id written by the scripts as decimal text: optional surrounding ASCII white space,
// an optional '+', then digits that fit 64 unsigned bits. Anything else (empty text, a
// minus sign, other characters, an overflow) is nullopt.
std::optional<uint64_t> ParseEntityUid(std::string_view text);

}  // namespace lt::ai
