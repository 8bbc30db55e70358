/*
 * Builds the serialized bodies of AI requests and reads entity ids from decimal text. Each encoder
 * fills a fresh protobuf message through SetNonZero and hands it to Serialize, so a request whose
 * values are all zero encodes to an empty string. The functions share no state and need no order
 * of calls.
 */
#include "host/net/ai_messages.h"

namespace lt::ai {
namespace {

template <class Msg>
std::string Serialize(const Msg& m) {
  std::string out;
  m.SerializeToString(&out);
  return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string EncodeRun(float x, float y, float z) {
  CS_AI_RUN m;
  SetNonZero(m, &CS_AI_RUN::set_destx, x);
  SetNonZero(m, &CS_AI_RUN::set_desty, y);
  SetNonZero(m, &CS_AI_RUN::set_destz, z);
  return Serialize(m);
}

std::string EncodePosition(float x, float y, float z, int32_t sceneId) {
  CS_AI_POSITION m;
  SetNonZero(m, &CS_AI_POSITION::set_destx, x);
  SetNonZero(m, &CS_AI_POSITION::set_desty, y);
  SetNonZero(m, &CS_AI_POSITION::set_destz, z);
  SetNonZero(m, &CS_AI_POSITION::set_sceneid, sceneId);
  return Serialize(m);
}

std::string EncodeTurnFace(float orientation) {
  CS_AI_TURNFACE m;
  SetNonZero(m, &CS_AI_TURNFACE::set_orientation, orientation);
  return Serialize(m);
}

std::string EncodeAttack(int32_t skillId, uint64_t targetUid, float orientation) {
  CS_AI_ATTACK m;
  SetNonZero(m, &CS_AI_ATTACK::set_id, skillId);
  SetNonZero(m, &CS_AI_ATTACK::set_targetuid, targetUid);
  SetNonZero(m, &CS_AI_ATTACK::set_orientation, orientation);
  return Serialize(m);
}

std::string EncodeAttackPos(int32_t skillId, float x, float y, float z, float orientation) {
  CS_AI_ATTACK_POS m;
  SetNonZero(m, &CS_AI_ATTACK_POS::set_id, skillId);
  SetNonZero(m, &CS_AI_ATTACK_POS::set_destx, x);
  SetNonZero(m, &CS_AI_ATTACK_POS::set_desty, y);
  SetNonZero(m, &CS_AI_ATTACK_POS::set_destz, z);
  SetNonZero(m, &CS_AI_ATTACK_POS::set_orientation, orientation);
  return Serialize(m);
}

std::optional<uint64_t> ParseEntityUid(std::string_view t) {
  while (!t.empty() && IsSpace(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsSpace(t.back())) t.remove_suffix(1);
  // One plus sign is dropped after the trimming, so "+" alone ends up empty and is refused, while
  // "+ 5" and "++5" fail at the digit test.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<uint64_t>(c - '0');
    // Tests v * 10 + d against UINT64_MAX without computing it: with v = 1844674407370955161, a
    // next digit of 5 passes and a 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace lt::ai
