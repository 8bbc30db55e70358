/*
 * Rebuilds a description of the script API by walking a Lua state's globals and the binding
 * layer's metatables. DescribeRegistry first pins the class metatables in the registry by name,
 * then sorts each global into a function, a class table, a table of numbers or a plain module. For
 * a class it reads the statics from the global table and the instance side from the metatable of
 * the same name. The helpers share the Lua stack, so each has to leave it at the height it found,
 * and the pinned references are released at the end.
 */
#include "bind/registry_dump.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "bind/invoke.h"
#include "bind/registry_keys.h"
#include "bind/userdata.h"

namespace lt::bind {
namespace {

// Turns an index relative to the top into an absolute one; with five values on the stack, -1
// becomes 5. Positive indices and pseudo-indices such as the registry pass through unchanged.
int AbsIndex(lua_State* L, int idx) { return idx > 0 || idx <= LUA_REGISTRYINDEX ? idx : lua_gettop(L) + idx + 1; }

// The string keys of the table at idx, sorted.
std::vector<std::string> Keys(lua_State* L, int idx) {
  std::vector<std::string> keys;
  if (!lua_istable(L, idx)) return keys;
  // Must come before the first push: the key and value that lua_next keeps on the stack would
  // shift a relative index.
  idx = AbsIndex(L, idx);
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    // The type is tested first because lua_tostring converts a number key in place, which would
    // break the lua_next traversal.
    if (lua_type(L, -2) == LUA_TSTRING) keys.emplace_back(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::string Number(double v) {
  char buf[40];
  // 17 significant digits are enough to read any double back exactly, at the price of texts such
  // as 0.10000000000000001 for 0.1.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The overloads of the function at idx (a bound function, or another C or Lua function).
std::vector<std::string> Overloads(lua_State* L, int idx) {
  std::vector<std::string> out;
  if (const BoundFunction* bf = ToBoundFunction(L, idx)) {
    for (const auto& o : bf->overloads) out.push_back(o->signature ? o->signature() : "(...)");
  }
  if (out.empty()) out.emplace_back("(...)");
  return out;
}

// The result is owned by the bound function, not by the caller. It stays usable after the stack
// slot is popped, as long as the getter or setter table still holds that function.
const Overload* First(lua_State* L, int idx) {
  const BoundFunction* bf = ToBoundFunction(L, idx);
  return bf && !bf->overloads.empty() ? bf->overloads.front().get() : nullptr;
}

// "() -> string" -> "string"; "(string)" -> "string".
std::string GetterKind(const Overload* o) {
  if (!o || !o->signature) return "any";
  const std::string s = o->signature();
  const size_t arrow = s.find(" -> ");
  // The separator " -> " is four characters long, so the type starts at arrow + 4.
  return arrow == std::string::npos ? "any" : s.substr(arrow + 4);
}
std::string SetterKind(const Overload* o) {
  if (!o || !o->signature) return "any";
  const std::string s = o->signature();
  const size_t close = s.find(')');
  // For "(string)" the bracket is at 7, so six characters from position 1 give "string". For "()"
  // it is at 1, there is no argument, and the answer is "any".
  return close == std::string::npos || close < 2 ? "any" : s.substr(1, close - 1);
}

// Properties from a getter table and a setter table (both at absolute indices; 0: none).
std::vector<ApiProperty> Properties(lua_State* L, int getters, int setters) {
  // Keyed by name, so a getter and a setter merge into one entry and the result comes out sorted.
  // The getter decides kind and field; the setter supplies them only for a write-only property.
  std::map<std::string, ApiProperty> props;
  for (const std::string& k : Keys(L, getters)) {
    lua_getfield(L, getters, k.c_str());
    const Overload* o = First(L, -1);
    ApiProperty& p = props[k];
    p.name = k;
    p.readable = true;
    p.kind = GetterKind(o);
    p.field = o && o->is_field;
    lua_pop(L, 1);
  }
  for (const std::string& k : Keys(L, setters)) {
    lua_getfield(L, setters, k.c_str());
    const Overload* o = First(L, -1);
    ApiProperty& p = props[k];
    if (!p.readable) {
      p.name = k;
      p.kind = SetterKind(o);
      p.field = o && o->is_field;
    }
    p.writable = true;
    lua_pop(L, 1);
  }
  std::vector<ApiProperty> out;
  for (auto& [k, p] : props) out.push_back(std::move(p));
  return out;
}

// A non-empty table whose values are all numbers.
bool IsNumberTable(lua_State* L, int idx) {
  bool any = false;
  idx = AbsIndex(L, idx);
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    // The key has to be a string too, so an array of numbers is not taken for an enumeration.
    const bool number = lua_type(L, -1) == LUA_TNUMBER && lua_type(L, -2) == LUA_TSTRING;
    lua_pop(L, 1);
    if (!number) {
      // Leaving the loop early means lua_next will not consume the key, so it is popped here.
      lua_pop(L, 1);
      return false;
    }
    any = true;
  }
  return any;
}

ApiEnum EnumOf(lua_State* L, int idx, std::string name) {
  ApiEnum e{std::move(name), {}};
  for (const std::string& k : Keys(L, idx)) {
    lua_getfield(L, idx, k.c_str());
    e.values.emplace_back(k, lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  // The values arrive in name order and the stable sort keeps that order for ties: B=1, A=1, C=0
  // becomes C, A, B.
  std::stable_sort(e.values.begin(), e.values.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return e;
}

// Class metatables by their class name.
std::map<std::string, int> ClassMetatables(lua_State* L) {
  // The mapped numbers are registry references, not stack indices. The caller owns them and has to
  // release each with luaL_unref.
  std::map<std::string, int> out;
  lua_pushlightuserdata(L, ClassListKey());
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return out;
  }
  const int list = lua_gettop(L);
  for (int i = 1, n = static_cast<int>(lua_objlen(L, list)); i <= n; ++i) {
    lua_rawgeti(L, list, i);
    lua_pushlightuserdata(L, ClassKey());
    lua_rawget(L, -2);
    const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // The class a metatable belongs to is named by its __name (classes that share a C++ type,
    // such as function tables, share one metatable under the first name).
    lua_getfield(L, -1, "__name");
    std::string name = lua_isstring(L, -1) ? lua_tostring(L, -1) : (cls ? cls->display_name() : "");
    lua_pop(L, 1);
    // The first metatable with a given name wins; later ones are skipped and take no reference.
    if (!name.empty() && !out.count(name)) {
      lua_pushvalue(L, -1);
      out[name] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return out;
}

// mt has to be an absolute index, since it is used again after values have been pushed above it.
void DescribeInstanceSide(lua_State* L, int mt, ApiClass& c) {
  lua_pushlightuserdata(L, ClassKey());
  lua_rawget(L, mt);
  const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (cls && cls->base) c.base = cls->base->name;
  lua_getfield(L, mt, ".methods");
  const int methods = lua_gettop(L);
  for (const std::string& k : Keys(L, methods)) {
    lua_getfield(L, methods, k.c_str());
    c.methods.push_back({k, Overloads(L, -1)});
    lua_pop(L, 1);
  }
  lua_getfield(L, mt, ".getters");
  lua_getfield(L, mt, ".setters");
  c.properties = Properties(L, lua_gettop(L) - 1, lua_gettop(L));
  // Drops the methods, getters and setters tables together; they stayed on the stack while their
  // contents were read.
  lua_pop(L, 3);
  for (const std::string& k : Keys(L, mt)) {
    if (k.rfind("__", 0) != 0 || k == "__index" || k == "__newindex" || k == "__name") continue;
    lua_getfield(L, mt, k.c_str());
    // The shared __gc, __eq, __tostring of every box are not the class's own operators.
    if (ToBoundFunction(L, -1)) c.operators.push_back({k, Overloads(L, -1)});
    lua_pop(L, 1);
  }
  // A base alone is enough, so a derived class that adds no members still counts as having
  // instances.
  c.instances = !c.methods.empty() || !c.properties.empty() || !c.base.empty();
}

}  // namespace

std::set<std::string> GlobalNames(lua_State* L) {
  StackGuard guard(L);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  std::vector<std::string> keys = Keys(L, -1);
  return {keys.begin(), keys.end()};
}

std::vector<ApiClass> DescribeRegistry(lua_State* L, const std::set<std::string>& ignore) {
  StackGuard guard(L);
  std::map<std::string, int> metatables = ClassMetatables(L);
  std::vector<ApiClass> out;
  ApiClass globals;
  globals.name = "_G";
  for (const std::string& name : GlobalNames(L)) {
    if (ignore.count(name)) continue;
    lua_getglobal(L, name.c_str());
    // Every path through the loop body ends by setting the top to ct - 1, so each global starts
    // from the same stack height.
    const int ct = lua_gettop(L);
    if (lua_isfunction(L, ct)) globals.statics.push_back({name, Overloads(L, ct)});
    if (!lua_istable(L, ct)) {
      lua_settop(L, ct - 1);
      continue;
    }
    ApiClass c;
    c.name = name;
    bool is_class = false;
    if (lua_getmetatable(L, ct)) {
      const int cmt = lua_gettop(L);
      lua_getfield(L, cmt, ".sget");
      lua_getfield(L, cmt, ".sset");
      // The .sget and .sset tables in its metatable are what mark a global as a class table. Any
      // other table is treated as an enumeration or a module.
      if (lua_istable(L, -1) && lua_istable(L, -2)) {
        is_class = true;
        c.static_properties = Properties(L, lua_gettop(L) - 1, lua_gettop(L));
      }
      lua_settop(L, ct);
    }
    if (!is_class) {
      if (IsNumberTable(L, ct)) {
        c.enum_only = true;
        c.enums.push_back(EnumOf(L, ct, name));
      } else {
        // A plain table of functions (a module the host opens, such as "pb").
        for (const std::string& k : Keys(L, ct)) {
          lua_getfield(L, ct, k.c_str());
          if (lua_isfunction(L, -1)) c.statics.push_back({k, Overloads(L, -1)});
          lua_settop(L, ct);
        }
      }
      // A table that yields neither numbers nor functions is left out of the listing.
      if (!c.enums.empty() || !c.statics.empty()) out.push_back(std::move(c));
      lua_settop(L, ct - 1);
      continue;
    }
    for (const std::string& k : Keys(L, ct)) {
      lua_getfield(L, ct, k.c_str());
      const int v = lua_gettop(L);
      if (lua_isfunction(L, v)) {
        c.statics.push_back({k, Overloads(L, v)});
      } else if (lua_istable(L, v) && IsNumberTable(L, v)) {
        c.enums.push_back(EnumOf(L, v, k));
      } else if (lua_type(L, v) == LUA_TNUMBER) {
        c.constants.emplace_back(k, Number(lua_tonumber(L, v)));
      } else if (lua_type(L, v) == LUA_TSTRING) {
        c.constants.emplace_back(k, "\"" + std::string(lua_tostring(L, v)) + "\"");
      } else if (lua_type(L, v) == LUA_TBOOLEAN) {
        c.constants.emplace_back(k, lua_toboolean(L, v) ? "true" : "false");
      } else {
        // A value of a registered class (Vector3.zero) or another table.
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, v);
        std::string text =
            lua_pcall(L, 1, 1, 0) == 0 && lua_isstring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, v);
        // Addresses change from run to run; the kind is what a reader needs.
        if (text.find(": 0x") != std::string::npos) text = text.substr(0, text.find(": 0x"));
        c.constants.emplace_back(k, text);
      }
      lua_settop(L, ct);
    }
    auto mt = metatables.find(name);
    if (mt != metatables.end()) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, mt->second);
      DescribeInstanceSide(L, lua_gettop(L), c);
      lua_settop(L, ct);
    }
    out.push_back(std::move(c));
    lua_settop(L, ct - 1);
  }
  for (auto& [n, ref] : metatables) luaL_unref(L, LUA_REGISTRYINDEX, ref);
  // Inserted at the front by hand, because the loop fills the list in name order and "_G" would
  // sort after names that start with a capital.
  if (!globals.statics.empty()) out.insert(out.begin(), std::move(globals));
  return out;
}

}  // namespace lt::bind
