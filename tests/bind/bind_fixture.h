// A Lua state with the math bindings and a few test classes, for the binding tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "bind/engine_bind.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace lt::bindtest {

// A plain host class (pointer boxes) with every member kind.
struct Counter {
  int value = 0;
  std::string label = "c";
  static inline int created = 0;
  static inline std::string motto = "count";
  int Add(int n) { return value += n; }
  int get_double() const { return value * 2; }
  void Fail(const std::string& why) { throw std::runtime_error(why); }
};

struct Base : Object {
  std::string Who() const { return "base:" + name(); }
  int base_field = 7;
};
struct Derived : Base {
  std::string Own() const { return "derived"; }
};

inline void RegisterTestClasses(lua_State* L) {
  bind::Class<Counter>(L, "Counter")
      .Field("value", &Counter::value)
      .Field("label", &Counter::label)
      .Property("double", &Counter::get_double)
      .Method("Add", &Counter::Add)
      .Method("Fail", &Counter::Fail)
      .StaticField("created", &Counter::created)
      .StaticProperty("motto", [] { return Counter::motto; })
      .Static("Sum",
              [](const std::vector<int>& v) {
                int s = 0;
                for (int x : v) s += x;
                return s;
              })
      .Enum("Kind", {{"Kind_A", 1}, {"Kind_B", 2}});
  // Overloads chosen by count and kind.
  bind::Namespace(L, "Over")
      .Static("Pick", [](int) { return std::string("int"); })
      .Static("Pick", [](const std::string&) { return std::string("string"); })
      .Static("Pick", [](int, int) { return std::string("int,int"); })
      .Static("Pick", [](Vector3) { return std::string("Vector3"); })
      .Static("Pick", [](Counter*) { return std::string("Counter"); })
      .Static("Pick", [](bool) { return std::string("bool"); });
  bind::Class<Object>(L, "Object").Property("name", &Object::name);
  bind::Class<Base, Object>(L, "Base").Method("Who", &Base::Who).Field("base_field", &Base::base_field);
  bind::Class<Derived, Base>(L, "Derived").Method("Own", &Derived::Own);
}

class BindTest : public ::testing::Test {
 protected:
  BindTest() {
    bind::BindMath(lua.L());
    RegisterTestClasses(lua.L());
  }
  // Runs code and returns the global `result` as T.
  template <class T>
  T Eval(const std::string& code) {
    lua.DoString(code, "=test");
    return lua.GetGlobal("result").As<T>();
  }
  // Runs code expected to fail; returns the Lua message.
  std::string ErrorOf(const std::string& code) {
    try {
      lua.DoString(code, "=test");
    } catch (const LuaError& e) {
      return e.what();
    }
    return "(no error)";
  }
  LuaState lua;
};

}  // namespace lt::bindtest
