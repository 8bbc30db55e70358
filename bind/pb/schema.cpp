// Building the module's type tables from a FileDescriptorSet. libprotobuf does the parsing and
// all validation (names resolve, numbers are legal, imports exist); this file only copies what
// the codec needs into compact Type/Field records and publishes them to Lua.
//
// Invariants:
//  * A load either commits every type of the set or changes nothing.
//  * Files loaded earlier satisfy imports of a later set; a file loaded again replaces its
//    earlier version, and its types replace the earlier ones of the same name.
#include "bind/pb/schema.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/descriptor_database.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace lt::pb {

namespace gp = google::protobuf;

const char* KindName(uint8_t kind) {
  static const char* const names[] = {"?",       "double",   "float",    "int64",  "uint64",  "int32", "fixed64",
                                      "fixed32", "bool",     "string",   "group",  "message", "bytes", "uint32",
                                      "enum",    "sfixed32", "sfixed64", "sint32", "sint64"};
  // Kind 0 and anything above 18 give "?", so the index never leaves the table.
  return kind <= kSInt64 ? names[kind] : "?";
}

const char* LabelName(uint8_t label) {
  return label == kRequired ? "required" : label == kRepeated ? "repeated" : "optional";
}

Buffer::~Buffer() { std::free(data); }

const Field* Type::FindSparse(uint32_t number) const {
  // Binary search, so it relies on fields being sorted by number. With fields 1, 5 and 1000, a
  // search for 7 stops at 1000, and the equality test then turns that near miss into null.
  auto it =
      std::lower_bound(fields.begin(), fields.end(), number, [](const Field& f, uint32_t n) { return f.number < n; });
  return it != fields.end() && it->number == number ? &*it : nullptr;
}

const Field* Type::FindName(std::string_view name) const {
  for (const Field& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

namespace {

class Collector : public gp::DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element, const gp::Message*, ErrorLocation,
                const std::string& message) override {
    // Only the first error is kept; later ones are dropped, since they are often mere consequences
    // of it.
    if (text.empty()) text = filename + ": " + (element.empty() ? "" : element + ": ") + message;
  }
  std::string text;
};

// Writes v in base 128, low seven bits first, with the top bit set on every byte but the last, and
// returns the byte count. 130 becomes 0x82 0x01 and returns 2. The caller must supply enough room:
// nothing here checks the length.
int PutVarint(uint8_t* out, uint64_t v) {
  int n = 0;
  while (v >= 0x80) {
    out[n++] = static_cast<uint8_t>(v | 0x80);
    v >>= 7;
  }
  out[n++] = static_cast<uint8_t>(v);
  return n;
}

Field MakeField(const gp::FieldDescriptor* fd) {
  Field f;
  f.name = fd->name();
  f.number = static_cast<uint32_t>(fd->number());
  // A plain cast is enough because Kind uses the same numbers as descriptor.proto.
  f.kind = static_cast<uint8_t>(fd->type());
  f.wire = WireOf(f.kind);
  f.label = static_cast<uint8_t>(fd->label());
  f.packed = fd->is_packed();
  f.presence = fd->has_presence();
  f.map = fd->is_map();
  // Tags are encoded once here so that they need not be computed per value. Field numbers stop at
  // 2^29 - 1, so number << 3 fits 32 bits and the varint fits the five bytes of the array. A
  // string field 16 gives (16 << 3) | 2 = 130, stored as 0x82 0x01.
  f.tag_len = static_cast<uint8_t>(PutVarint(f.tag, (uint64_t{f.number} << 3) | f.wire));
  f.ptag_len = static_cast<uint8_t>(PutVarint(f.ptag, (uint64_t{f.number} << 3) | kWireLen));
  // Only the name is recorded, because the target's Type may not exist yet; Load turns names into
  // pointers once all types are registered.
  if (fd->message_type()) f.ref_name = fd->message_type()->full_name();
  if (fd->enum_type()) f.ref_name = fd->enum_type()->full_name();
  f.has_default = fd->has_default_value();
  // A repeated field has no default value to read, so the accessors below are only for singular
  // ones. They also answer when the descriptor sets no default (zero, empty, or the enum's first
  // value), which is why has_default is kept separately.
  if (fd->is_repeated()) return f;
  switch (fd->cpp_type()) {
    case gp::FieldDescriptor::CPPTYPE_INT32:
      f.def_i = fd->default_value_int32();
      break;
    case gp::FieldDescriptor::CPPTYPE_INT64:
      f.def_i = fd->default_value_int64();
      break;
    case gp::FieldDescriptor::CPPTYPE_UINT32:
      // Both unsigned widths go to def_u, while signed integers, bools and enum numbers share
      // def_i.
      f.def_u = fd->default_value_uint32();
      break;
    case gp::FieldDescriptor::CPPTYPE_UINT64:
      f.def_u = fd->default_value_uint64();
      break;
    case gp::FieldDescriptor::CPPTYPE_DOUBLE:
      f.def_d = fd->default_value_double();
      break;
    case gp::FieldDescriptor::CPPTYPE_FLOAT:
      f.def_d = fd->default_value_float();
      break;
    case gp::FieldDescriptor::CPPTYPE_BOOL:
      f.def_i = fd->default_value_bool();
      break;
    case gp::FieldDescriptor::CPPTYPE_ENUM:
      f.def_i = fd->default_value_enum()->number();
      break;
    case gp::FieldDescriptor::CPPTYPE_STRING:
      f.def_s = fd->default_value_string();
      break;
    default:
      break;
  }
  return f;
}

std::unique_ptr<Type> MakeEnum(const gp::EnumDescriptor* ed) {
  auto t = std::make_unique<Type>();
  t->full = ed->full_name();
  t->base = ed->name();
  t->is_enum = true;
  for (int i = 0; i < ed->value_count(); ++i) t->values.emplace_back(ed->value(i)->name(), ed->value(i)->number());
  return t;
}

// Appends the message itself, then recurses into its nested messages, then adds its enums. The
// entry types that protobuf generates for map fields are nested messages too, so they are
// collected the same way and marked by map_entry.
void CollectMessage(const gp::Descriptor* md, std::vector<std::unique_ptr<Type>>* out) {
  auto t = std::make_unique<Type>();
  t->full = md->full_name();
  t->base = md->name();
  t->map_entry = md->options().map_entry();
  for (int i = 0; i < md->field_count(); ++i) t->fields.push_back(MakeField(md->field(i)));
  // Must come before the oneof lists and the dense table are built, since both store positions in
  // the sorted vector.
  std::sort(t->fields.begin(), t->fields.end(), [](const Field& a, const Field& b) { return a.number < b.number; });
  // The synthetic oneofs that protobuf makes for proto3 optional fields are left out. Real ones
  // come first in a descriptor, so index() below stays within this list.
  for (int i = 0; i < md->real_oneof_decl_count(); ++i) t->oneofs.emplace_back();
  for (size_t i = 0; i < t->fields.size(); ++i) {
    // Looked up by number because position i after sorting need not match the declaration order in
    // md.
    const gp::OneofDescriptor* od = md->FindFieldByNumber(t->fields[i].number)->real_containing_oneof();
    if (od) {
      t->fields[i].oneof = static_cast<int16_t>(od->index());
      t->oneofs[od->index()].push_back(static_cast<uint16_t>(i));
    }
  }
  uint32_t max = t->fields.empty() ? 0 : t->fields.back().number;
  // The direct table is built only while it stays small: numbers below 256, or less than four
  // times the field count. Fields 1 and 3 give {0, 1, 0, 2}, where 0 means no such field. Fields
  // 1, 2 and 300 fail both tests and use FindSparse. An empty message gets a single 0 entry.
  if (max < 256 || max < 4 * t->fields.size()) {
    t->dense.assign(max + 1, 0);
    for (size_t i = 0; i < t->fields.size(); ++i) t->dense[t->fields[i].number] = static_cast<uint16_t>(i + 1);
  }
  out->push_back(std::move(t));
  for (int i = 0; i < md->nested_type_count(); ++i) CollectMessage(md->nested_type(i), out);
  for (int i = 0; i < md->enum_type_count(); ++i) out->push_back(MakeEnum(md->enum_type(i)));
}

// Builds the type's Lua-side table and returns its registry reference.
int MakeLuaTable(lua_State* L, const Type& t) {
  if (t.is_enum) {
    lua_createtable(L, static_cast<int>(t.values.size()), static_cast<int>(t.values.size()));
    // Reverse order so that the first name declared for an aliased number wins.
    for (size_t i = t.values.size(); i-- > 0;) {
      lua_pushlstring(L, t.values[i].first.data(), t.values[i].first.size());
      // The name is needed twice: rawseti consumes this copy as the value for number -> name, and
      // the original stays as the key for name -> number.
      lua_pushvalue(L, -1);
      lua_rawseti(L, -3, t.values[i].second);
      lua_pushinteger(L, t.values[i].second);
      lua_rawset(L, -3);
    }
  } else {
    lua_createtable(L, static_cast<int>(t.fields.size()), 0);
    for (size_t i = 0; i < t.fields.size(); ++i) {
      lua_pushlstring(L, t.fields[i].name.data(), t.fields[i].name.size());
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
  }
  // luaL_ref pops the table, so the stack ends as it began.
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Messages with more fields than this keep to the C API path (a Lua function takes at most
// about 200 parameters and returns as many values as fit its frame).
constexpr size_t kMaxLuaFields = 120;

// Names that pass can be pasted between double quotes in Lua source without escaping. A leading
// digit or a Lua keyword is fine, as the name is only ever used as a quoted key.
bool PlainName(const std::string& n) {
  if (n.empty()) return false;
  for (char c : n)
    if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// Compiles the message's get and make functions (see Type); leaves the references unset when
// the message does not qualify or compiling fails (the C API path serves it then).
void MakeLuaFunctions(lua_State* L, const State& s, Type& t) {
  const size_t n = t.fields.size();
  if (t.is_enum || s.rawget_ref == LUA_NOREF || s.type_ref == LUA_NOREF || n == 0 || n > kMaxLuaFields) return;
  for (const Field& f : t.fields)
    if (!PlainName(f.name)) return;
  // The chunk receives rawget and type as arguments and holds them as upvalues, so the functions
  // never look up a global. Locals are named v0, v1 and so on by field position, which keeps field
  // names out of identifiers.
  std::string src = "local rawget, type = ...\nreturn function(t)\n";
  for (size_t i = 0; i < n; ++i) {
    const Field& f = t.fields[i];
    const std::string v = "v" + std::to_string(i);
    src += "local " + v + " = rawget(t, \"" + f.name + "\")\n";
    // Maps, numbers, bools, enums and singular messages get no type test here; their values are
    // passed on as found.
    const char* want = f.label == kRepeated                    ? (f.map ? nullptr : "table")
                       : f.kind == kString || f.kind == kBytes ? "string"
                                                               : nullptr;
    if (want) src += "if " + v + " ~= nil and type(" + v + ") ~= \"" + want + "\" then " + v + " = false end\n";
  }
  src += "return ";
  for (size_t i = 0; i < n; ++i) src += (i ? ", v" : "v") + std::to_string(i);
  src += "\nend, function(";
  for (size_t i = 0; i < n; ++i) src += (i ? ", v" : "v") + std::to_string(i);
  src += ") return {";
  for (size_t i = 0; i < n; ++i) src += (i ? ", [\"" : "[\"") + t.fields[i].name + "\"] = v" + std::to_string(i);
  src += "} end\n";
  // The leading "=" makes Lua show the rest verbatim as the chunk name in messages.
  const std::string chunk = "=pb " + t.full;
  if (luaL_loadbuffer(L, src.data(), src.size(), chunk.c_str()) != 0) {
    lua_pop(L, 1);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, s.rawget_ref);
  lua_rawgeti(L, LUA_REGISTRYINDEX, s.type_ref);
  // Runs the chunk once to obtain the two functions; a failure leaves just the error message to
  // pop.
  if (lua_pcall(L, 2, 2, 0) != 0) {
    lua_pop(L, 1);
    return;
  }
  // The chunk returns get and then make, so make is on top and must be taken first.
  t.make_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  t.get_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

// Registers or, with a null t, removes both spellings of a name. The pushes move the stack top, so
// lookup must not be a relative index. The table holds bare pointers and keeps no Type alive.
void SetLookup(lua_State* L, int lookup, const std::string& full, Type* t) {
  lua_pushlstring(L, full.data(), full.size());
  if (t)
    lua_pushlightuserdata(L, t);
  else
    lua_pushnil(L);
  lua_rawset(L, lookup);
  std::string dotted = "." + full;
  lua_pushlstring(L, dotted.data(), dotted.size());
  if (t)
    lua_pushlightuserdata(L, t);
  else
    lua_pushnil(L);
  lua_rawset(L, lookup);
}

}  // namespace

bool State::Load(lua_State* L, int lookup, const char* data, size_t size, std::string* error) {
  std::vector<std::unique_ptr<Type>> made;
  std::vector<std::pair<std::string, std::string>> new_files;
  {
    // The set, database and pool live only in this block, so everything kept afterwards has to be
    // copied out of the descriptors. Each early return here happens before any member of State has
    // been touched.
    gp::FileDescriptorSet set;
    if (size > static_cast<size_t>(INT32_MAX) || !set.ParseFromArray(data, static_cast<int>(size))) {
      *error = "cannot parse the descriptor set";
      return false;
    }
    gp::SimpleDescriptorDatabase db;
    std::set<std::string> names;
    for (const gp::FileDescriptorProto& f : set.file()) {
      if (!names.insert(f.name()).second) {
        *error = "file " + f.name() + " appears twice in the set";
        return false;
      }
      db.Add(f);
    }
    for (const auto& [name, bytes] : files) {
      // The version in the new set takes the place of the stored one.
      if (names.count(name)) continue;
      gp::FileDescriptorProto p;
      if (p.ParseFromString(bytes)) db.Add(p);
    }
    Collector collector;
    gp::DescriptorPool pool(&db, &collector);
    for (const gp::FileDescriptorProto& f : set.file()) {
      // The pool builds a file on request, pulling its imports from the database, so the order of
      // files in the set does not matter.
      const gp::FileDescriptor* fd = pool.FindFileByName(f.name());
      if (!fd) {
        *error = collector.text.empty() ? "cannot build " + f.name() : collector.text;
        return false;
      }
      for (int i = 0; i < fd->message_type_count(); ++i) CollectMessage(fd->message_type(i), &made);
      for (int i = 0; i < fd->enum_type_count(); ++i) made.push_back(MakeEnum(fd->enum_type(i)));
      // Kept as bytes so that a later load can offer this file as an import.
      new_files.emplace_back(f.name(), f.SerializeAsString());
    }
  }
  // Commit.
  ForgetRecent();
  FreeRetired(L);
  for (auto& [name, bytes] : new_files) files[name] = std::move(bytes);
  for (auto& t : made) {
    t->lua_ref = MakeLuaTable(L, *t);
    MakeLuaFunctions(L, *this, *t);
    auto it = by_name.find(t->full);
    // The replaced type leaves only the live list; owned still holds it because fields elsewhere
    // may point at it.
    if (it != by_name.end()) live.erase(std::find(live.begin(), live.end(), it->second));
    by_name[t->full] = t.get();
    live.push_back(t.get());
    SetLookup(L, lookup, t->full, t.get());
    // Moving the unique_ptr does not move the Type, so the raw pointers stored above stay valid.
    owned.push_back(std::move(t));
  }
  // Done after every type is registered, since messages may refer to each other or to themselves.
  // Going over all live types also redirects older messages to replaced types.
  for (Type* t : live)
    for (Field& f : t->fields)
      if (!f.ref_name.empty()) {
        auto it = by_name.find(f.ref_name);
        if (it != by_name.end()) f.ref = it->second;
      }
  return true;
}

void State::FreeRetired(lua_State* L) {
  if (active != 0) return;
  for (auto& t : retired) {
    // luaL_unref ignores LUA_NOREF, so types without compiled functions need no test.
    luaL_unref(L, LUA_REGISTRYINDEX, t->lua_ref);
    luaL_unref(L, LUA_REGISTRYINDEX, t->get_ref);
    luaL_unref(L, LUA_REGISTRYINDEX, t->make_ref);
  }
  retired.clear();
}

bool State::Clear(lua_State* L, int lookup, std::string_view name) {
  ForgetRecent();
  if (name.empty()) {
    // Names must be removed from the lookup while the types still exist, because SetLookup reads
    // each one's full name.
    for (Type* t : live) SetLookup(L, lookup, t->full, nullptr);
    // owned also includes types that were replaced or cleared by name earlier, so these go too. If
    // a codec call is running, FreeRetired does nothing and they wait in retired.
    for (auto& t : owned) retired.push_back(std::move(t));
    FreeRetired(L);
    owned.clear();
    live.clear();
    by_name.clear();
    files.clear();
    ++generation;
    return true;
  }
  auto it = by_name.find(std::string(StripDot(name)));
  if (it == by_name.end()) return false;
  // The type remains in owned, so only its name disappears and its memory is kept.
  SetLookup(L, lookup, it->second->full, nullptr);
  live.erase(std::find(live.begin(), live.end(), it->second));
  by_name.erase(it);
  return true;
}

}  // namespace lt::pb
