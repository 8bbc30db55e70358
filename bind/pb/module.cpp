// The script-facing functions of the "pb" module and its registration on a Lua state.
//
// Invariants:
//  * Every function carries the same two upvalues (the State userdata and the name lookup
//    table). Type lookup on the hot path is a probe of State::recent by the name string's
//    address, else one raw get of the interned string in the lookup table.
//  * The State lives in a userdata whose __gc runs its destructor; the module table is kept in
//    the registry so that every luaopen_pb on the state returns the same module.
#include "bind/pb/pb.h"

#include <cstdlib>
#include <new>
#include <string>

#include "bind/pb/codec.h"
#include "engine/core/hex.h"
#include "bind/pb/schema.h"

namespace lt::pb {
namespace {

constexpr const char* kModuleKey = "lanthorn.pb.module";

State& S(lua_State* L) { return *static_cast<State*>(lua_touserdata(L, lua_upvalueindex(kStateUpvalue))); }

[[noreturn]] void Fail(lua_State* L) {
  lua_error(L);
  std::abort();
}

// The Type named by the string at `arg`, or nullptr when none is loaded under that name.
const Type* FindType(lua_State* L, int arg) {
  lua_pushvalue(L, arg);
  lua_rawget(L, lua_upvalueindex(kLookupUpvalue));
  const Type* t = static_cast<const Type*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return t;
}

const Type* CheckMessage(lua_State* L, State& s, int arg, const char* op) {
  if (lua_type(L, arg) != LUA_TSTRING) {
    lua_pushfstring(L, "%s: type name expected, got %s", op, luaL_typename(L, arg));
    Fail(L);
  }
  // A script calls encode and decode with the same few names over and over: a name string
  // seen before is recognised by its address (see State::Recent) without a table lookup.
  const void* name = lua_topointer(L, arg);
  const auto key = reinterpret_cast<uintptr_t>(name);
  State::Recent& recent = s.recent[((key >> 4) ^ (key >> 10)) % State::kRecent];
  if (name && recent.name == name) return recent.type;
  const Type* t = FindType(L, arg);
  if (!t) {
    lua_pushfstring(L, "%s: unknown type '%s'", op, lua_tostring(L, arg));
    Fail(L);
  }
  if (t->is_enum) {
    lua_pushfstring(L, "%s: '%s' is an enum, not a message", op, lua_tostring(L, arg));
    Fail(L);
  }
  if (name) recent = State::Recent{name, t};
  return t;
}

int Load(lua_State* L) {
  size_t n;
  const char* data = luaL_checklstring(L, 1, &n);
  std::string error;
  bool ok;
  try {
    ok = S(L).Load(L, lua_upvalueindex(kLookupUpvalue), data, n, &error);
  } catch (const std::exception& e) {
    ok = false;
    error = e.what();
  }
  if (ok) {
    lua_pushboolean(L, 1);
    return 1;
  }
  lua_pushboolean(L, 0);
  lua_pushfstring(L, "pb.load: %s", error.c_str());
  return 2;
}

// Counts a running pb.encode or pb.decode for State::active. LuaJIT unwinds C++ frames when a
// Lua error passes, so the count drops on errors too; an unwinder that did not would leave it
// raised, and unloaded types would then stay allocated (never freed while in use).
struct Running {
  explicit Running(State& s) : s(s) { ++s.active; }
  ~Running() { --s.active; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  State& s;
};

int EncodeFn(lua_State* L) {
  State& s = S(L);
  const Type* t = CheckMessage(L, s, 1, "pb.encode");
  if (!lua_istable(L, 2)) {
    lua_pushfstring(L, "pb.encode: %s: table expected, got %s", t->full.c_str(), luaL_typename(L, 2));
    Fail(L);
  }
  Running running(s);
  Encode(L, s, t, 2);
  return 1;
}

int DecodeFn(lua_State* L) {
  State& s = S(L);
  const Type* t = CheckMessage(L, s, 1, "pb.decode");
  if (lua_type(L, 2) != LUA_TSTRING) {
    lua_pushfstring(L, "pb.decode: %s: string expected, got %s", t->full.c_str(), luaL_typename(L, 2));
    Fail(L);
  }
  size_t n;
  const char* data = lua_tolstring(L, 2, &n);
  bool fresh = !lua_istable(L, 3);
  lua_settop(L, fresh ? 2 : 3);
  Running running(s);
  Decode(L, s, t, data, n, 3, fresh);  // a new table lands at 3 too
  return 1;
}

int PushTypeInfo(lua_State* L, const Type* t) {
  std::string dotted = "." + t->full;
  lua_pushlstring(L, dotted.data(), dotted.size());
  lua_pushlstring(L, t->base.data(), t->base.size());
  lua_pushstring(L, t->is_enum ? "enum" : "message");
  return 3;
}

int TypeFn(lua_State* L) {
  luaL_checkstring(L, 1);
  const Type* t = FindType(L, 1);
  if (!t) return 0;
  return PushTypeInfo(L, t);
}

int TypesNext(lua_State* L) {
  State& s = S(L);
  int i = static_cast<int>(lua_tointeger(L, lua_upvalueindex(3)));
  if (i >= static_cast<int>(s.live.size())) return 0;
  lua_pushinteger(L, i + 1);
  lua_replace(L, lua_upvalueindex(3));
  return PushTypeInfo(L, s.live[i]);
}

int TypesFn(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(kStateUpvalue));
  lua_pushvalue(L, lua_upvalueindex(kLookupUpvalue));
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, TypesNext, 3);
  return 1;
}

int PushFieldInfo(lua_State* L, const Field& f) {
  lua_pushlstring(L, f.name.data(), f.name.size());
  lua_pushinteger(L, f.number);
  if (f.ref_name.empty()) {
    lua_pushstring(L, KindName(f.kind));
  } else {
    std::string dotted = "." + f.ref_name;
    lua_pushlstring(L, dotted.data(), dotted.size());
  }
  if (f.has_default)
    PushDefault(L, S(L), f);
  else
    lua_pushnil(L);
  lua_pushstring(L, f.map ? "map" : LabelName(f.label));
  return 5;
}

int FieldFn(lua_State* L) {
  const Type* t = CheckMessage(L, S(L), 1, "pb.field");
  const Field* f = nullptr;
  if (lua_type(L, 2) == LUA_TNUMBER) {
    lua_Number n = lua_tonumber(L, 2);
    if (n >= 1 && n <= 536870911 && n == static_cast<lua_Number>(static_cast<uint32_t>(n)))
      f = t->FindNumber(static_cast<uint32_t>(n));
  } else {
    size_t n;
    const char* name = luaL_checklstring(L, 2, &n);
    f = t->FindName(std::string_view(name, n));
  }
  if (!f) return 0;
  return PushFieldInfo(L, *f);
}

int FieldsNext(lua_State* L) {
  if (static_cast<uint64_t>(lua_tonumber(L, lua_upvalueindex(5))) != S(L).generation) return 0;
  const Type* t = static_cast<const Type*>(lua_touserdata(L, lua_upvalueindex(3)));
  int i = static_cast<int>(lua_tointeger(L, lua_upvalueindex(4)));
  if (i >= static_cast<int>(t->fields.size())) return 0;
  lua_pushinteger(L, i + 1);
  lua_replace(L, lua_upvalueindex(4));
  return PushFieldInfo(L, t->fields[i]);
}

int FieldsFn(lua_State* L) {
  const Type* t = CheckMessage(L, S(L), 1, "pb.fields");
  lua_pushvalue(L, lua_upvalueindex(kStateUpvalue));
  lua_pushvalue(L, lua_upvalueindex(kLookupUpvalue));
  // The Type stays valid until pb.clear() frees every type; the iterator then ends, seeing
  // the State's generation change.
  lua_pushlightuserdata(L, const_cast<Type*>(t));
  lua_pushinteger(L, 0);
  lua_pushnumber(L, static_cast<lua_Number>(S(L).generation));
  lua_pushcclosure(L, FieldsNext, 5);
  return 1;
}

int EnumFn(lua_State* L) {
  luaL_checkstring(L, 1);
  const Type* t = FindType(L, 1);
  if (!t || !t->is_enum) {
    lua_pushfstring(L, "pb.enum: unknown enum type '%s'", lua_tostring(L, 1));
    Fail(L);
  }
  int ty = lua_type(L, 2);
  if (ty != LUA_TSTRING && ty != LUA_TNUMBER) {
    lua_pushfstring(L, "pb.enum: %s: name or number expected, got %s", t->full.c_str(), luaL_typename(L, 2));
    Fail(L);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, t->lua_ref);
  if (ty == LUA_TNUMBER) {
    lua_Number n = lua_tonumber(L, 2);
    if (n != static_cast<lua_Number>(static_cast<int32_t>(n))) return 0;
    lua_rawgeti(L, -1, static_cast<int>(n));
  } else {
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
  }
  return lua_isnil(L, -1) ? 0 : 1;
}

int DefaultsFn(lua_State* L) {
  const Type* t = CheckMessage(L, S(L), 1, "pb.defaults");
  lua_createtable(L, 0, static_cast<int>(t->fields.size()));
  for (const Field& f : t->fields) {
    if (f.label == kRepeated || f.kind == kMessage || f.kind == kGroup) continue;
    lua_pushlstring(L, f.name.data(), f.name.size());
    PushDefault(L, S(L), f);
    lua_rawset(L, -3);
  }
  return 1;
}

int ClearFn(lua_State* L) {
  State& s = S(L);
  if (lua_isnoneornil(L, 1)) {
    s.Clear(L, lua_upvalueindex(kLookupUpvalue), {});
    return 0;
  }
  size_t n;
  const char* name = luaL_checklstring(L, 1, &n);
  if (n == 0) return 0;  // an empty name names no type; never "everything"
  lua_pushboolean(L, s.Clear(L, lua_upvalueindex(kLookupUpvalue), std::string_view(name, n)));
  return 1;
}

int OptionFn(lua_State* L) {
  std::string_view o = luaL_checkstring(L, 1);
  Options& opt = S(L).opt;
  bool known = true;
  if (o == "int64_as_number")
    opt.int64_string = false;
  else if (o == "int64_as_string")
    opt.int64_string = true;
  else if (o == "enum_as_name")
    opt.enum_names = true;
  else if (o == "enum_as_value")
    opt.enum_names = false;
  else if (o == "use_default_values")
    opt.defaults = true;
  else if (o == "no_default_values")
    opt.defaults = false;
  else
    known = false;
  lua_pushboolean(L, known);
  return 1;
}

int ToHex(lua_State* L) {
  size_t n;
  const char* s = luaL_checklstring(L, 1, &n);
  const std::string hex = HexEncode(std::string_view(s, n));
  lua_pushlstring(L, hex.data(), hex.size());
  return 1;
}

int FromHex(lua_State* L) {
  size_t n;
  const char* s = luaL_checklstring(L, 1, &n);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  int high = -1;
  for (size_t i = 0; i < n; ++i) {
    int c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    int v = HexDigitValue(static_cast<char>(c));
    if (v < 0) return luaL_error(L, "pb.fromhex: bad hex digit at %d", static_cast<int>(i + 1));
    if (high < 0) {
      high = v;
    } else {
      luaL_addchar(&b, static_cast<char>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) return luaL_error(L, "pb.fromhex: odd number of hex digits");
  luaL_pushresult(&b);
  return 1;
}

int StateGc(lua_State* L) {
  static_cast<State*>(lua_touserdata(L, 1))->~State();
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"load", Load},       {"encode", EncodeFn}, {"decode", DecodeFn}, {"type", TypeFn},         {"types", TypesFn},
    {"field", FieldFn},   {"fields", FieldsFn}, {"enum", EnumFn},     {"defaults", DefaultsFn}, {"clear", ClearFn},
    {"option", OptionFn}, {"tohex", ToHex},     {"fromhex", FromHex}, {nullptr, nullptr},
};

}  // namespace
}  // namespace lt::pb

extern "C" int luaopen_pb(lua_State* L) {
  using namespace lt::pb;
  lua_getfield(L, LUA_REGISTRYINDEX, kModuleKey);
  if (lua_istable(L, -1)) return 1;
  lua_pop(L, 1);

  lua_newtable(L);                                // module
  void* mem = lua_newuserdata(L, sizeof(State));  // module, state
  State* state = new (mem) State();
  // The compiled field readers use the base library's rawget and type; a stand-in a script
  // put there would run during encoding, so anything but C functions leaves them off.
  lua_getglobal(L, "rawget");
  lua_getglobal(L, "type");
  if (lua_iscfunction(L, -2) && lua_iscfunction(L, -1)) {
    state->type_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    state->rawget_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  } else {
    lua_pop(L, 2);
  }
  lua_newtable(L);
  lua_pushcfunction(L, StateGc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_newtable(L);  // module, state, lookup
  for (const luaL_Reg* r = kFunctions; r->name; ++r) {
    lua_pushvalue(L, -2);
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, r->func, 2);
    lua_setfield(L, -4, r->name);
  }
  lua_pop(L, 2);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kModuleKey);
  return 1;
}

namespace lt::bind {

void OpenPb(lua_State* L) {
  lua_pushcfunction(L, luaopen_pb);
  lua_call(L, 0, 1);
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "loaded");
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, -3);
      lua_setfield(L, -2, "pb");
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  lua_setglobal(L, "pb");
}

}  // namespace lt::bind
