// Encoding Lua tables to wire bytes and decoding wire bytes to Lua tables, straight through the
// Lua C API and the module's Type tables.
//
// Invariants:
//  * Errors are raised with lua_error after the message is pushed; the functions keep no
//    objects with destructors on the stack, so an error never leaks or skips cleanup (the
//    callers' State::active count is the one exception; see module.cpp).
//  * The only Lua code that runs is each message's compiled reader (encode: raw gets) and
//    table maker (decode: one table constructor); neither calls anything or reaches a
//    metamethod, so script code cannot re-enter the shared output buffer of the State.
//  * Nesting is capped at kMaxDepth in both directions (cyclic tables included); a length
//    field is checked against the bytes that remain before anything is read or allocated.
#pragma once

#include "bind/pb/schema.h"

namespace lt::pb {

constexpr int kMaxDepth = 100;

// Encodes the table at stack index `idx` as message `t`; pushes the bytes as a Lua string.
void Encode(lua_State* L, State& s, const Type* t, int idx);

// Decodes [data, data+size) as message `t` into the table at stack index `idx`, or with
// `fresh` into a new table pushed on top of the stack.
void Decode(lua_State* L, State& s, const Type* t, const char* data, size_t size, int idx, bool fresh);

// Pushes the default value of a singular field as decode would fill it.
void PushDefault(lua_State* L, const State& s, const Field& f);

// Pushes a 64-bit integer following the int64 option (number while exact, else "#" string).
void PushInt64(lua_State* L, const State& s, int64_t v);
void PushUInt64(lua_State* L, const State& s, uint64_t v);

}  // namespace lt::pb
