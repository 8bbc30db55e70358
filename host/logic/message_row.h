// A descriptor-table row (a protobuf message) as a Lua table of every field by name: absent
// optional fields read as their defaults, repeated fields as arrays from 1. Shared by the
// scripts' views of the motion configuration and of the creature and monster tables.
#pragma once

#include <google/protobuf/message.h>

#include "bind/lua.h"

namespace lt {

void PushMessageRow(lua_State* L, const google::protobuf::Message& m);

}  // namespace lt
