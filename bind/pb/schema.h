// The module's own description of loaded message and enum types, built once per pb.load from
// libprotobuf's validated descriptors, and the per-state data every pb function reaches through
// its upvalues.
//
// Invariants:
//  * A Type is never freed while any other Type may point at it: pb.clear(name) only unlinks a
//    type from the lookup (fields of other types keep working), and only pb.clear() with no
//    argument frees all types at once.
//  * Nor while an encode or decode may be using it: a finalizer can run pb.clear() in the
//    middle of a decode (the collector steps when decode makes a table). pb.clear() then only
//    retires the types, with their Lua references, and the first load or clear that finds no
//    encode or decode running frees them.
//  * Fields of a message are sorted by number; `dense` (when present) maps a number to index+1.
//  * Each Type owns one registry reference (lua_ref): for a message an array of its field
//    names in field order (interned once, pushed by index); for an enum a table holding both
//    name -> number and number -> name. A message may own two more: its compiled reader and
//    table maker (get_ref, make_ref).
//  * Field::ref points at the current Type named ref_name; every load re-resolves all of them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bind/lua.h"

namespace lt::pb {

enum Wire : uint8_t { kWireVarint = 0, kWire64 = 1, kWireLen = 2, kWireSGroup = 3, kWireEGroup = 4, kWire32 = 5 };

// Field kinds, numbered as in descriptor.proto's FieldDescriptorProto.Type.
enum Kind : uint8_t {
  kDouble = 1,
  kFloat = 2,
  kInt64 = 3,
  kUInt64 = 4,
  kInt32 = 5,
  kFixed64 = 6,
  kFixed32 = 7,
  kBool = 8,
  kString = 9,
  kGroup = 10,
  kMessage = 11,
  kBytes = 12,
  kUInt32 = 13,
  kEnum = 14,
  kSFixed32 = 15,
  kSFixed64 = 16,
  kSInt32 = 17,
  kSInt64 = 18,
};

enum Label : uint8_t { kOptional = 1, kRequired = 2, kRepeated = 3 };

const char* KindName(uint8_t kind);
const char* LabelName(uint8_t label);
constexpr uint8_t WireOf(uint8_t kind) {
  switch (kind) {
    case kDouble:
    case kFixed64:
    case kSFixed64:
      return kWire64;
    case kFloat:
    case kFixed32:
    case kSFixed32:
      return kWire32;
    case kString:
    case kBytes:
    case kMessage:
      return kWireLen;
    case kGroup:
      return kWireSGroup;
    default:
      return kWireVarint;
  }
}
inline bool Packable(uint8_t kind) { return kind != kString && kind != kBytes && kind != kMessage && kind != kGroup; }

struct Type;

struct Field {
  std::string name;
  uint32_t number = 0;
  uint8_t kind = 0;
  uint8_t wire = 0;  // wire type of one element
  uint8_t label = kOptional;
  bool packed = false;   // repeated scalars written as one length-delimited record
  bool presence = true;  // explicit presence: a set zero value is written
  bool map = false;      // map<K, V>: entries shown to Lua as one table
  int16_t oneof = -1;    // index into Type::oneofs
  uint8_t tag_len = 0, ptag_len = 0;
  uint8_t tag[5] = {}, ptag[5] = {};  // encoded tag with the element wire type / with LEN
  std::string ref_name;               // full name (no leading dot) of the message or enum type
  Type* ref = nullptr;
  bool has_default = false;  // default written in the descriptor
  int64_t def_i = 0;         // integer kinds, enum number, bool
  uint64_t def_u = 0;        // unsigned 64-bit kinds
  double def_d = 0;          // float, double
  std::string def_s;         // string, bytes
  // Elements in this repeated field's last decoded run: the next run's array starts that big
  // when the bytes left can hold that many (a guess only; a scan of the bytes otherwise).
  mutable uint16_t run_guess = 0;
};

struct Type {
  std::string full;  // "pkg.Outer.Inner", no leading dot
  std::string base;  // "Inner"
  bool is_enum = false;
  bool map_entry = false;
  std::vector<Field> fields;
  std::vector<uint16_t> dense;
  std::vector<std::vector<uint16_t>> oneofs;            // field indices of each real oneof
  std::vector<std::pair<std::string, int32_t>> values;  // enum values in declaration order
  int lua_ref = LUA_NOREF;
  // Two compiled Lua functions (registry references; LUA_NOREF when the message has no
  // fields, too many of them, or the state has no genuine rawget), made once per load because
  // the JIT runs them far faster than the same work done through the C API:
  //   get(t)        -> rawget(t, name1), ..., rawget(t, nameN)   (encode reads every field)
  //                    except that a value of the wrong Lua type comes back as false for a
  //                    singular string or bytes field (wanted: string) and for a repeated
  //                    field other than a map (wanted: table), so one C call reads it.
  //   make(v1..vN)  -> {name1 = v1, ..., nameN = vN}               (decode builds a table)
  // Both do raw reads and writes only: no metamethod, no global, nothing a script can change.
  int get_ref = LUA_NOREF;
  int make_ref = LUA_NOREF;
  // Bytes the length prefix of this message took when it was last encoded as a field; encode
  // leaves that much room before the body (a guess only: a wrong one costs a memmove).
  mutable uint8_t len_guess = 1;

  const Field* FindNumber(uint32_t number) const {
    if (!dense.empty()) {
      if (number >= dense.size() || dense[number] == 0) return nullptr;
      return &fields[dense[number] - 1];
    }
    return FindSparse(number);
  }
  const Field* FindSparse(uint32_t number) const;
  const Field* FindName(std::string_view name) const;
  int IndexOf(const Field* f) const { return static_cast<int>(f - fields.data()); }
};

struct Options {
  bool int64_string = false;  // every 64-bit integer as a "#" string
  bool enum_names = true;     // decode enums as names where the number is known
  bool defaults = false;      // decode fills absent singular scalars with their defaults
};

// The growable output buffer of pb.encode; plain malloc so that a failure is a Lua error.
struct Buffer {
  char* data = nullptr;
  size_t len = 0, cap = 0;
  ~Buffer();
};

struct State {
  std::vector<std::unique_ptr<Type>> owned;
  std::vector<std::unique_ptr<Type>> retired;      // unloaded by pb.clear(), not yet freed
  int active = 0;                                  // pb.encode and pb.decode calls running
  std::vector<Type*> live;                         // lookup order for pb.types
  std::unordered_map<std::string, Type*> by_name;  // full name without the dot
  std::map<std::string, std::string> files;        // loaded file name -> FileDescriptorProto bytes
  Options opt;
  Buffer buf;
  // Recent type-name lookups: the address of the name string (a key of the lookup table, so
  // alive and, being interned, the only string with that text) -> its Type. Emptied by every
  // Load and Clear, the only places that change the lookup table.
  struct Recent {
    const void* name = nullptr;
    const Type* type = nullptr;
  };
  static constexpr size_t kRecent = 32;
  Recent recent[kRecent];
  void ForgetRecent() {
    for (Recent& r : recent) r = Recent{};
  }
  uint64_t generation = 0;     // bumped when every type is freed; iterators check it
  int rawget_ref = LUA_NOREF;  // the base library's rawget and type, taken when the module
  int type_ref = LUA_NOREF;    // opened (LUA_NOREF when a script had replaced them)

  // Parses a serialised FileDescriptorSet and registers its types. On failure nothing
  // changes and *error says why. `lookup` is the stack index of the name -> Type* table.
  bool Load(lua_State* L, int lookup, const char* data, size_t size, std::string* error);
  // Unlinks one type (false when unknown) or, with an empty name, unloads everything.
  bool Clear(lua_State* L, int lookup, std::string_view name);
  // Frees the retired types unless an encode or decode is running.
  void FreeRetired(lua_State* L);
};

// Upvalue layout of every pb function.
constexpr int kStateUpvalue = 1;   // full userdata holding State
constexpr int kLookupUpvalue = 2;  // table: "a.B" and ".a.B" -> light userdata Type*

inline std::string_view StripDot(std::string_view n) { return !n.empty() && n[0] == '.' ? n.substr(1) : n; }

}  // namespace lt::pb
