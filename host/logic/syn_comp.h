// SynComp: the hero's sync sender. It reports movement and combat to the game server the
// moment the avatar acts, as client-to-server messages of the AI module (module 24), framed
// from the game client to the game server on Premier's connection.
//
// Each operation fills a fresh message, encodes it (zero values are never written, see
// host/net/ai_messages.h) and sends it; the send's result is not used: a message that cannot
// be sent is dropped, and the connection's own log line says why. While isPause is raised
// every operation does nothing at all (no frame, no serial number used).
//
// Orientation is the yaw of the component's object (rotation about +y, degrees in [0, 360),
// read to 0.0001 degree so that whole angles are sent exactly).
// The scene id is the script value "WorldModule.sceneId": nil or missing gives 0; a number
// (or numeric string) is rounded to the nearest integer, halves to even; anything that is
// not a number, or a number outside the 32-bit range, is an error raised to the caller.
//
// Frame thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/math/vector.h"
#include "engine/scene/component.h"
#include "host/net/ai_ids.h"

namespace lt {

class SynComp : public Behaviour {
  LT_OBJECT(SynComp)
 public:
  bool isPause = false;

  void SyncRun(Vector3 pos);
  void SyncPosition(Vector3 pos);
  // A yaw of exactly 0 goes out as 0.001 so that the field is present.
  void SyncOrientation();
  // `targetUID` is decimal text; text that does not parse sends no target.
  void SyncAttack(int skillID, const std::string& targetUID);
  void SyncAttackPos(int skillID, float fPosX, float fPosY, float fPosZ);

  float Yaw() const;
  // "WorldModule.sceneId" as a 32-bit integer (rules above).
  static int32_t SceneId();
  // The rounding and range rule of SceneId on a plain number; throws std::out_of_range.
  static int32_t ToInt32(double v);

  static void RegisterType();

 private:
  void Send(MSG_AI_ACTIONID action, const std::string& payload);
};

}  // namespace lt
