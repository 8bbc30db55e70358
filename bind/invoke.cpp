// Dispatch of bound functions (see invoke.h).
#include "bind/invoke.h"

#include <algorithm>

#include "bind/registry_keys.h"

namespace lt::bind {

namespace {
int BoundFunctionGc(lua_State* L) {
  auto** slot = static_cast<BoundFunction**>(lua_touserdata(L, 1));
  delete *slot;
  *slot = nullptr;
  return 0;
}

void* BoundFunctionMetaKey() {
  static char key;
  return &key;
}

std::string DescribeArgs(lua_State* L, int first) {
  std::string out;
  for (int i = first; i <= lua_gettop(L); ++i) {
    if (!out.empty()) out += ", ";
    out += DescribeValue(L, i);
  }
  return out;
}
}  // namespace

void* CheckSelf(lua_State* L, const ClassInfo& cls) {
  Box* box = nullptr;
  const ClassInfo* have = BoxClass(L, 1, &box);
  if (!have || !have->IsA(&cls))
    throw ArgError(std::string("self is not a ") + cls.display_name() + " (got " + DescribeValue(L, 1) +
                   "); call methods with ':'");
  if (box->kind == Box::ObjectRef && !static_cast<Object*>(box->ptr)->alive()) throw ArgError("object destroyed");
  return CastBox(box, have, &cls);
}

int Dispatch(lua_State* L) {
  auto* bf = *static_cast<BoundFunction**>(lua_touserdata(L, lua_upvalueindex(1)));
  return Protect(L, bf->name.c_str(), [&]() -> int {
    const int first = bf->is_method ? 2 : 1;
    const auto& overloads = bf->overloads;
    if (overloads.size() == 1) return overloads[0]->Call(L, first);
    if (bf->is_method) CheckSelf(L, *bf->self_class);
    const int n = std::max(0, lua_gettop(L) - first + 1);
    for (const auto& o : overloads)
      if (o->nargs == n && o->Matches(L, first)) return o->Call(L, first);
    for (const auto& o : overloads)
      if (o->nargs < 0) return o->Call(L, first);
    // One overload of this count: let its own conversions name the bad argument.
    const Overload* only = nullptr;
    int count = 0;
    for (const auto& o : overloads)
      if (o->nargs == n) only = o.get(), ++count;
    if (count == 1) return only->Call(L, first);
    throw ArgError("no overload takes (" + DescribeArgs(L, first) + ")");
  });
}

BoundFunction* PushBoundFunction(lua_State* L, std::string name, bool is_method) {
  auto owned = std::make_unique<BoundFunction>();
  owned->name = std::move(name);
  owned->is_method = is_method;
  auto** slot = static_cast<BoundFunction**>(lua_newuserdata(L, sizeof(BoundFunction*)));
  *slot = nullptr;
  lua_pushlightuserdata(L, BoundFunctionMetaKey());
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, BoundFunctionGc);
    lua_setfield(L, -2, "__gc");
    lua_pushlightuserdata(L, BoundFunctionMetaKey());
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_setmetatable(L, -2);
  BoundFunction* bf = owned.release();
  *slot = bf;
  lua_pushcclosure(L, Dispatch, 1);
  return bf;
}

BoundFunction* ToBoundFunction(lua_State* L, int idx) {
  if (lua_tocfunction(L, idx) != Dispatch) return nullptr;
  if (!lua_getupvalue(L, idx, 1)) return nullptr;
  auto** slot = static_cast<BoundFunction**>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return slot ? *slot : nullptr;
}

}  // namespace lt::bind
