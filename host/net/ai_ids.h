// The numbers of the game-server protocol that the host itself uses: endpoints (one byte on
// the wire), module ids (two bytes) and the action ids of the AI module. Each list is written
// once, as an X-macro, so that the C++ enumeration and the table of numbers the scripts see
// cannot drift apart. Values 5..9 of the module ids are unassigned; every other module's
// actions are the scripts' own.
#pragma once

#include <cstdint>

#define LT_ENDPOINT_VALUES(X) \
  X(ENDPOINT_NONE, 0)         \
  X(ENDPOINT_GAMESERVER, 1)   \
  X(ENDPOINT_GAMECLIENT, 2)   \
  X(ENDPOINT_CENTRESERVER, 3) \
  X(ENDPOINT_CENTRECLIENT, 4) \
  X(ENDPOINT_AGENTSERVER, 5)  \
  X(ENDPOINT_AGENTCLIENT, 6)  \
  X(ENDPOINT_DATASERVER, 7)   \
  X(ENDPOINT_DATACLIENT, 8)   \
  X(ENDPOINT_LOGINSERVER, 9)  \
  X(ENDPOINT_MAXID, 10)

#define LT_MSG_MODULEID_VALUES(X) \
  X(MSG_MODULEID_NONE, 0)         \
  X(MSG_MODULEID_CENTRE, 1)       \
  X(MSG_MODULEID_AGENT, 2)        \
  X(MSG_MODULEID_DATABASE, 3)     \
  X(MSG_MODULEID_LOGIN, 4)        \
  X(MSG_MODULEID_GAMEBEGIN, 10)   \
  X(MSG_MODULEID_ENTITY, 11)      \
  X(MSG_MODULEID_WORLD, 12)       \
  X(MSG_MODULEID_SKEP, 13)        \
  X(MSG_MODULEID_LUA, 14)         \
  X(MSG_MODULEID_SKILL, 15)       \
  X(MSG_MODULEID_CHAT, 16)        \
  X(MSG_MODULEID_EMAIL, 17)       \
  X(MSG_MODULEID_FRIEND, 18)      \
  X(MSG_MODULEID_STORE, 19)       \
  X(MSG_MODULEID_GAME, 20)        \
  X(MSG_MODULEID_RANK, 21)        \
  X(MSG_MODULEID_SOCIETY, 22)     \
  X(MSG_MODULEID_COUNTRY, 23)     \
  X(MSG_MODULEID_AI, 24)          \
  X(MSG_MODULEID_MAXID, 25)

#define LT_MSG_AI_ACTIONID_VALUES(X) \
  X(MSG_AI_NONE, 0)                  \
  X(MSG_AI_RUN, 1)                   \
  X(MSG_AI_ATTACK, 2)                \
  X(MSG_AI_TURNFACE, 3)              \
  X(MSG_AI_DAMAGE, 6)                \
  X(MSG_AI_POSITION, 7)              \
  X(MSG_AI_GETNEARENEMY, 10)         \
  X(MSG_AI_ATTACK_POS, 11)           \
  X(MSG_AI_DASH, 12)                 \
  X(MSG_AI_TALK, 13)                 \
  X(MSG_AI_EXSTATUS, 14)             \
  X(MSG_AI_TASKCAMERA, 15)           \
  X(MSG_AI_TRAPMOVE, 16)             \
  X(MSG_AI_SHOWFX, 17)

namespace lt {

#define LT_ENUM_ITEM(name, value) name = value,
// Unscoped on purpose: the names carry their type as prefix, as the scripts spell them.
enum ENDPOINT : int32_t { LT_ENDPOINT_VALUES(LT_ENUM_ITEM) };
enum MSG_MODULEID : int32_t { LT_MSG_MODULEID_VALUES(LT_ENUM_ITEM) };
enum MSG_AI_ACTIONID : int32_t { LT_MSG_AI_ACTIONID_VALUES(LT_ENUM_ITEM) };
#undef LT_ENUM_ITEM

}  // namespace lt
