// Host values living inside Lua userdata, and the class identity that checks them.
//
// Every userdata the binding layer makes is a Box followed, for value classes, by the value:
//   Value   - a copy owned by the userdata (Vector3, Color, ...); destroyed by __gc.
//   Pointer - a host object the host owns and keeps alive (singletons); never freed here.
//   Object  - an engine lt::Object; the box holds a reference (retain/release), so the memory
//             stays valid while Lua holds it, and the object's alive flag says whether it
//             still exists. Methods on a dead object raise "object destroyed".
// A userdata is recognised as ours by its metatable: each class metatable carries a private
// light-userdata key whose value is the class's ClassInfo. Type checks therefore compare
// identities (and walk the class's bases), never metatable names, so two classes can never
// be confused and foreign userdata (other modules) is never taken for ours.
// ClassInfo is per C++ type and process-wide; the metatables are per Lua state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "bind/errors.h"
#include "bind/lua.h"
#include "engine/core/object.h"

namespace lt {
struct TypeInfo;

namespace bind {

struct ClassInfo {
  std::string name;  // the global name scripts see; empty until registered
  const ClassInfo* base = nullptr;
  void* (*upcast)(void*) = nullptr;       // pointer to this class -> pointer to `base`
  bool is_object = false;                 // derives from lt::Object: boxes are Object boxes
  const TypeInfo* engine_type = nullptr;  // the engine type declaration, when it has one

  bool IsA(const ClassInfo* other) const {
    for (const ClassInfo* c = this; c; c = c->base)
      if (c == other) return true;
    return false;
  }
  // Name for messages, also before registration.
  const char* display_name() const { return name.empty() ? "unregistered class" : name.c_str(); }
};

template <class T>
ClassInfo& ClassOf() {
  static ClassInfo info = [] {
    ClassInfo i;
    i.is_object = std::is_base_of_v<Object, T>;
    return i;
  }();
  return info;
}

struct Box {
  enum Kind : uint8_t { Value, Pointer, ObjectRef };
  Kind kind;
  void* ptr;               // Value: the inline value; Pointer: the host object; ObjectRef: the lt::Object*
  void (*destroy)(void*);  // Value: runs the value's destructor
};

// Offset of the inline value after the Box, aligned for any scalar.
inline constexpr size_t kBoxValueOffset =
    (sizeof(Box) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

// The class of the userdata at `idx` when it is one of ours (and its box), else nullptr.
const ClassInfo* BoxClass(lua_State* L, int idx, Box** box);

// Converts a box of class `from` to a pointer to class `to` (which `from` must be or derive
// from). Object boxes give the lt::Object*; others walk the upcasts.
void* CastBox(const Box* box, const ClassInfo* from, const ClassInfo* to);

// Pushes the metatable registered in this state for `cls`; throws std::logic_error when the
// class has not been registered in this state.
void PushClassMetatable(lua_State* L, const ClassInfo& cls);
bool HasClassMetatable(lua_State* L, const ClassInfo& cls);

// Pushes an engine object as userdata of its most derived class registered in this state
// (found through the engine type registry), or of `static_cls` when none is. The same live
// object always pushes as the same userdata while Lua holds it (so == and table keys work).
// A null or destroyed object pushes nil.
void PushObject(lua_State* L, Object* obj, const ClassInfo& static_cls);

// Pushes a non-owning pointer box of class `cls`; nullptr pushes nil.
void PushPointer(lua_State* L, void* p, const ClassInfo& cls);

// Pushes a value box of class `cls` with room for `size` bytes and returns the address where
// the caller constructs the value; the caller sets (*box)->destroy once it is constructed, so
// a throwing constructor leaves nothing for __gc to destroy.
void* NewValueBox(lua_State* L, const ClassInfo& cls, size_t size, Box** box);

// Lua type name of the value at idx, with our class names for our userdata ("GameObject").
std::string DescribeValue(lua_State* L, int idx);

// The class pointer at idx, or throws ArgError: "<cls> expected, got <what>"; nil gives nullptr
// when allow_nil. Object boxes of destroyed objects give nullptr, or with `dead_is_error`
// throw "object destroyed".
void* CheckClassPointer(lua_State* L, int idx, const ClassInfo& cls, bool allow_nil, bool dead_is_error);
// Whether the value at idx is a userdata of `cls` (or a class derived from it).
bool IsClass(lua_State* L, int idx, const ClassInfo& cls);

// Pointer conversion from the generic box pointer to T*.
template <class T>
T* FromBoxPointer(void* p) {
  if constexpr (std::is_base_of_v<Object, T>)
    return static_cast<T*>(static_cast<Object*>(p));
  else
    return static_cast<T*>(p);
}

// Pushes a copy of a value class.
template <class T>
void PushValue(lua_State* L, T v) {
  static_assert(std::is_copy_constructible_v<T>, "value classes are copied into Lua");
  static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned value class");
  Box* box = nullptr;
  void* mem = NewValueBox(L, ClassOf<T>(), sizeof(T), &box);
  new (mem) T(std::move(v));
  box->destroy = [](void* p) { static_cast<T*>(p)->~T(); };
}

}  // namespace bind
}  // namespace lt
