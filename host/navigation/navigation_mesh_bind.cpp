// NavigationMesh for scripts: `NavigationMesh.Decode(bytes)` gives the file as plain tables,
//   { vertices = { {x, y, z}, ... }, triangles = { {a, b, c, neighbour = {...}}, ... },
//     position = {x, y, z} or nil, length = n, valid = { true, false, ... },
//     center = {x, y, z} or nil, size = {x, y, z} or nil, rows = n, cols = n }
// with the three lists always present (empty when the file has none). Corner indices are the
// file's (positions in `vertices`, from 0). Bytes that do not parse are an error naming the call.
#include "bind/class_builder.h"
#include "bind/errors.h"
#include "bind/stack.h"
#include "host/navigation/navigation_mesh.h"
#include "host/navigation/register_navigation.h"

namespace lt {
namespace {

void SetNumber(lua_State* L, const char* key, double v) {
  lua_pushnumber(L, v);
  lua_setfield(L, -2, key);
}

void PushVertex(lua_State* L, const NavVertex& v) {
  lua_createtable(L, 0, 3);
  SetNumber(L, "x", v.x);
  SetNumber(L, "y", v.y);
  SetNumber(L, "z", v.z);
}

void SetVertex(lua_State* L, const char* key, const std::optional<NavVertex>& v) {
  if (!v) return;
  PushVertex(L, *v);
  lua_setfield(L, -2, key);
}

int Decode(lua_State* L) {
  return bind::Protect(L, "NavigationMesh.Decode", [&] {
    const NavigationMeshFile m = DecodeNavigationMesh(bind::Check<std::string>(L, 1));
    lua_createtable(L, 0, 9);
    lua_createtable(L, static_cast<int>(m.vertices.size()), 0);
    for (size_t i = 0; i < m.vertices.size(); ++i) {
      PushVertex(L, m.vertices[i]);
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setfield(L, -2, "vertices");
    lua_createtable(L, static_cast<int>(m.triangles.size()), 0);
    for (size_t i = 0; i < m.triangles.size(); ++i) {
      const NavTriangle& t = m.triangles[i];
      lua_createtable(L, 0, 4);
      SetNumber(L, "a", t.a);
      SetNumber(L, "b", t.b);
      SetNumber(L, "c", t.c);
      lua_createtable(L, static_cast<int>(t.neighbour.size()), 0);
      for (size_t j = 0; j < t.neighbour.size(); ++j) {
        lua_pushnumber(L, t.neighbour[j]);
        lua_rawseti(L, -2, static_cast<int>(j + 1));
      }
      lua_setfield(L, -2, "neighbour");
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setfield(L, -2, "triangles");
    SetVertex(L, "position", m.position);
    SetNumber(L, "length", m.length);
    lua_createtable(L, static_cast<int>(m.valid.size()), 0);
    for (size_t i = 0; i < m.valid.size(); ++i) {
      lua_pushboolean(L, m.valid[i]);
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setfield(L, -2, "valid");
    SetVertex(L, "center", m.center);
    SetVertex(L, "size", m.size);
    SetNumber(L, "rows", m.rows);
    SetNumber(L, "cols", m.cols);
    return 1;
  });
}

}  // namespace

void BindNavigationMesh(lua_State* L) { bind::Namespace(L, "NavigationMesh").RawStatic("Decode", Decode); }

}  // namespace lt
