// What the scripts of a state can reach from the host, read back from the state's own
// registrations: every class table (statics, static properties, constants, enumerations),
// each class's instance side (methods with their overloads, properties and fields, operators)
// and the global tables of numbers. For the API listing (`lanthorn --dump-api`) and its docs.
//
// The description is read from the same tables that calls go through, so it cannot drift from
// what scripts see. Order is deterministic: classes and members by name, overloads in the
// order they were added, enumeration values by value, then name.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "bind/lua.h"

namespace lt::bind {

struct ApiFunction {
  std::string name;
  std::vector<std::string> overloads;  // "(string, integer?) -> boolean"; "(...)" for raw functions
};

struct ApiProperty {
  std::string name;
  std::string kind;  // what a read gives (or a write takes when write-only)
  bool readable = false;
  bool writable = false;
  bool field = false;  // a plain data field rather than an accessor
};

struct ApiEnum {
  std::string name;
  std::vector<std::pair<std::string, double>> values;
};

struct ApiClass {
  std::string name;
  std::string base;        // the registered base class, empty for none
  bool instances = false;  // has an instance side (methods or properties of its own or a base's)
  std::vector<ApiFunction> statics;
  std::vector<ApiProperty> static_properties;
  std::vector<std::pair<std::string, std::string>> constants;  // name, value as text
  std::vector<ApiEnum> enums;
  std::vector<ApiFunction> methods;
  std::vector<ApiProperty> properties;
  std::vector<ApiFunction> operators;  // metamethods such as __add, __eq
  bool enum_only = false;              // a global table of numbers (`eAS`)
};

// Every registered global of L whose name is not in `ignore` (typically the globals of a state
// before the host registered anything: the standard libraries). Global functions come first,
// as one entry named "_G"; plain tables of functions (modules) are listed with their functions
// as statics.
std::vector<ApiClass> DescribeRegistry(lua_State* L, const std::set<std::string>& ignore);

// The names of L's globals.
std::set<std::string> GlobalNames(lua_State* L);

}  // namespace lt::bind
