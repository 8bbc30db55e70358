// Dispatch of bound functions (see invoke.h).
#include "bind/invoke.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <stdexcept>

#include "bind/registry_keys.h"

namespace lt::bind {

namespace {
// Destroys the BoundFunction and leaves an empty one in its memory (owning nothing, so the
// collector may free the block without running a destructor): a later call through a closure
// that still holds it finds no overloads and raises instead of reading freed memory.
int BoundFunctionGc(lua_State* L) {
  auto* bf = static_cast<BoundFunction*>(lua_touserdata(L, 1));
  bf->~BoundFunction();
  new (bf) BoundFunction();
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

void ThrowBadArgument(int argno, const ArgError& e) {
  throw ArgError("bad argument #" + std::to_string(argno) + " (" + e.what() + ")");
}

void* CheckSelfSlow(lua_State* L, const BoundFunction& bf) { return CheckSelf(L, *bf.self_class); }

void RaiseClosed(lua_State* L) {
  // Only reachable from a finaliser running while the state closes.
  luaL_error(L, "bound function called after its state was closed");
  __builtin_unreachable();
}

namespace {
int Select(lua_State* L, const BoundFunction& bf) {
  void* self = bf.is_method ? CheckSelf(L, bf) : nullptr;
  const int first = bf.is_method ? 2 : 1;
  const auto& overloads = bf.overloads;
  if (overloads.size() == 1) return overloads[0]->Call(L, first, self);
  const int n = std::max(0, lua_gettop(L) - first + 1);
  for (const auto& o : overloads)
    if (o->nargs == n && o->Matches(L, first)) return o->Call(L, first, self);
  for (const auto& o : overloads)
    if (o->nargs < 0) return o->Call(L, first, self);
  // One overload of this count: let its own conversions name the bad argument.
  const Overload* only = nullptr;
  int count = 0;
  for (const auto& o : overloads)
    if (o->nargs == n) only = o.get(), ++count;
  if (count == 1) return only->Call(L, first, self);
  throw ArgError("no overload takes (" + DescribeArgs(L, first) + ")");
}
}  // namespace

void BoundFunction::Add(std::unique_ptr<Overload> o) {
  const ClassInfo* want = is_method ? self_class : nullptr;
  if (o->self_class != want || (is_method && o->nargs < 0))
    throw std::logic_error(name + ": overloads disagree on how self is passed");
  overloads.push_back(std::move(o));
  single = overloads.size() == 1 ? overloads.front().get() : nullptr;
}

int InvokeBound(lua_State* L, const BoundFunction* bf) {
  return Protect(L, bf->name.c_str(), [L, bf]() -> int { return Select(L, *bf); });
}

int Dispatch(lua_State* L) {
  const BoundFunction* bf = BoundOfClosure(L);
  if (bf->overloads.empty()) [[unlikely]]
    RaiseClosed(L);
  return InvokeBound(L, bf);
}

int DirectCallFallback(lua_State* L, const BoundFunction* bf) {
  if (bf->overloads.empty()) RaiseClosed(L);
  return InvokeBound(L, bf);
}

BoundFunction* PushBoundFunction(lua_State* L, std::string name, bool is_method, lua_CFunction entry) {
  static_assert(alignof(BoundFunction) <= alignof(void*), "LuaJIT aligns userdata memory for pointers");
  void* mem = lua_newuserdata(L, sizeof(BoundFunction));
  // Constructed before the finaliser is attached: nothing below throws a C++ exception, and
  // a memory error from Lua leaves a userdata without __gc, whose empty BoundFunction owns
  // nothing yet.
  auto* bf = new (mem) BoundFunction();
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
  bf->name = std::move(name);
  bf->is_method = is_method;
  lua_pushcclosure(L, entry, 1);
  return bf;
}

BoundFunction* ToBoundFunction(lua_State* L, int idx) {
  if (!lua_tocfunction(L, idx) || !lua_getupvalue(L, idx, 1)) return nullptr;
  // Ours when upvalue 1 is a BoundFunction slot (its metatable is the private one).
  BoundFunction* bf = nullptr;
  if (lua_type(L, -1) == LUA_TUSERDATA && lua_getmetatable(L, -1)) {
    lua_pushlightuserdata(L, BoundFunctionMetaKey());
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_rawequal(L, -1, -2)) bf = static_cast<BoundFunction*>(lua_touserdata(L, -3));
    lua_pop(L, 2);
  }
  lua_pop(L, 1);
  return bf;
}

void PushDispatchClosure(lua_State* L, int idx) {
  lua_getupvalue(L, idx, 1);
  lua_pushcclosure(L, Dispatch, 1);
}

}  // namespace lt::bind
