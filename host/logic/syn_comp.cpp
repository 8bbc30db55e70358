#include "host/logic/syn_comp.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "bind/lua_state.h"
#include "engine/core/type_registry.h"
#include "engine/scene/transform.h"
#include "host/net/ai_messages.h"
#include "host/script/lua_manager.h"
#include "host/logic/premier.h"

namespace lt {

void SynComp::Send(MSG_AI_ACTIONID action, const std::string& payload) {
  const auto* p = reinterpret_cast<const uint8_t*>(payload.data());
  Premier::Instance().GetNetwork().Send(ENDPOINT_GAMECLIENT, ENDPOINT_GAMESERVER, MSG_MODULEID_AI, action,
                                        std::span<const uint8_t>(p, payload.size()));
}

float SynComp::Yaw() const {
  const Transform* t = transform();
  if (!t) return 0.0f;
  // The engine's Euler decomposition (same convention and gimbal-lock branch), in double, read
  // to 0.0001 degree. A rotation stored as a float quaternion only resolves the angle to about
  // 0.00001 degree, so without the rounding a hero turned to 90 or 180 would report an angle
  // an ulp away (90.00001, 180.00002), and the server receives the float bits as they are.
  const Quaternion q = t->rotation();
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  const double sx = 2.0 * (w * x - y * z);
  const double a = std::fabs(sx) > 0.99999 ? std::atan2(-2.0 * (x * z - w * y), 1.0 - 2.0 * (y * y + z * z))
                                           : std::atan2(2.0 * (w * y + x * z), 1.0 - 2.0 * (x * x + y * y));
  double deg = std::round(a * (180.0 / std::numbers::pi) * 1e4) / 1e4;
  deg = std::fmod(deg, 360.0);
  if (deg < 0) deg += 360.0;
  if (deg >= 360.0) deg = 0.0;
  return static_cast<float>(deg);
}

int32_t SynComp::ToInt32(double v) {
  double r = std::round(v);                                                // halves away from zero...
  if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);  // ...but to even
  if (!(r >= -2147483648.0 && r <= 2147483647.0))
    throw std::out_of_range("WorldModule.sceneId is outside the 32-bit integer range");
  return static_cast<int32_t>(r);
}

int32_t SynComp::SceneId() {
  LuaState* st = LuaManager::Instance().LuaState_();
  if (!st) return 0;
  LuaRef v = st->GetGlobal("WorldModule.sceneId");
  if (!v.valid()) return 0;
  lua_State* L = st->L();
  v.push(L);
  const bool isNumber = lua_isnumber(L, -1) != 0;
  const double d = isNumber ? lua_tonumber(L, -1) : 0.0;
  lua_pop(L, 1);
  if (!isNumber) throw std::invalid_argument("WorldModule.sceneId is not a number");
  return ToInt32(d);
}

void SynComp::SyncRun(Vector3 pos) {
  if (isPause) return;
  Send(MSG_AI_RUN, ai::EncodeRun(pos.x, pos.y, pos.z));
}

void SynComp::SyncPosition(Vector3 pos) {
  if (isPause) return;
  Send(MSG_AI_POSITION, ai::EncodePosition(pos.x, pos.y, pos.z, SceneId()));
}

void SynComp::SyncOrientation() {
  if (isPause) return;
  float yaw = Yaw();
  if (yaw == 0.0f) yaw = 0.001f;
  Send(MSG_AI_TURNFACE, ai::EncodeTurnFace(yaw));
}

void SynComp::SyncAttack(int skillID, const std::string& targetUID) {
  if (isPause) return;
  Send(MSG_AI_ATTACK, ai::EncodeAttack(skillID, ai::ParseEntityUid(targetUID).value_or(0), Yaw()));
}

void SynComp::SyncAttackPos(int skillID, float fPosX, float fPosY, float fPosZ) {
  if (isPause) return;
  Send(MSG_AI_ATTACK_POS, ai::EncodeAttackPos(skillID, fPosX, fPosY, fPosZ, Yaw()));
}

void SynComp::RegisterType() {
  if (TypeRegistry::Get().Find("SynComp")) return;
  TypeBuilder<SynComp>("SynComp", Behaviour::StaticType).Factory().Field("isPause", &SynComp::isPause);
}

}  // namespace lt
