// Table-to-wire and wire-to-table for the "pb" module. Every Lua C API call costs a few
// nanoseconds, and a message's cost is mostly their count, so the hot paths keep it low:
// encode reads all of a message's fields with one call of its compiled reader (Type::get_ref)
// and decode gathers a new message's values in stack slots and builds the table with one call
// of its compiled maker (Type::make_ref); numbers are read without a separate type check, array
// elements stay on the stack until the message's one settop, and the output goes into one
// reused buffer per state. Messages without compiled functions, and decoding into a table the
// caller gives, take the field-by-field path through each type's interned name array.
//
// Invariants (besides those in codec.h):
//  * Encoding walks a message's fields in number order, so output is in tag order, as
//    libprotobuf writes it. Fields with implicit presence (proto3 singular scalars) are left
//    out when zero; fields with explicit presence are written whenever the table has them.
//  * Decoding accepts packed and unpacked repeated scalars alike, merges a repeated singular
//    message, lets the last value of a singular field or oneof win, and skips unknown fields
//    and fields whose wire type does not match their declaration, as libprotobuf does.
#include "bind/pb/codec.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lt::pb {

static_assert(std::endian::native == std::endian::little, "fixed-width fields are copied as is");

namespace {

constexpr size_t kMaxOutput = size_t{1} << 30;

[[noreturn]] void Throw(lua_State* L) {
  lua_error(L);
  std::abort();  // lua_error does not return
}

[[noreturn]] void Raise(lua_State* L, const char* op, const Type* t, const Field* f, const char* msg) {
  if (f)
    lua_pushfstring(L, "%s: %s.%s: %s", op, t->full.c_str(), f->name.c_str(), msg);
  else
    lua_pushfstring(L, "%s: %s: %s", op, t->full.c_str(), msg);
  Throw(L);
}

inline int PutVarint(char* out, uint64_t v) {
  int n = 0;
  while (v >= 0x80) {
    out[n++] = static_cast<char>(v | 0x80);
    v >>= 7;
  }
  out[n++] = static_cast<char>(v);
  return n;
}

// ---------------------------------------------------------------------------------------------
// Encoding

struct Enc {
  lua_State* L;
  State* s;
  Buffer* b;
  int elem = 0;  // 1-based element of the repeated field being written, for messages
};

const char* const kEncode = "pb.encode";

[[noreturn]] void EncFail(Enc& e, const Type* t, const Field* f, const char* msg) {
  if (e.elem > 0) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "element %d: %s", e.elem, msg);
    Raise(e.L, kEncode, t, f, buf);
  }
  Raise(e.L, kEncode, t, f, msg);
}

[[noreturn]] void KindFail(Enc& e, const Type* t, const Field& f, int v, const char* want) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s expected, got %s", want, luaL_typename(e.L, v));
  EncFail(e, t, &f, buf);
}

void Grow(Enc& e, size_t n) {
  Buffer& b = *e.b;
  size_t need = b.len + n;
  if (need > kMaxOutput) {
    lua_pushstring(e.L, "pb.encode: message too large");
    Throw(e.L);
  }
  size_t cap = b.cap ? b.cap : 256;
  while (cap < need) cap *= 2;
  char* p = static_cast<char*>(std::realloc(b.data, cap));
  if (!p) {
    lua_pushstring(e.L, "pb.encode: not enough memory");
    Throw(e.L);
  }
  b.data = p;
  b.cap = cap;
}

inline char* Reserve(Enc& e, size_t n) {
  if (e.b->cap - e.b->len < n) Grow(e, n);
  return e.b->data + e.b->len;
}

inline void PutTag(Enc& e, const uint8_t* tag, int len) {
  char* p = Reserve(e, len);
  std::memcpy(p, tag, len);
  e.b->len += len;
}

inline int VarintSize(uint64_t v) {
  int n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

// A length-delimited body: BeginLen leaves `guess` bytes for the length prefix and EndLen writes
// it, moving the body when its prefix needs a different number of bytes. Returns the prefix's
// size, a good guess for the next body of the same kind.
inline size_t BeginLen(Enc& e, int guess) {
  Reserve(e, guess);
  size_t at = e.b->len;
  e.b->len += guess;
  return at;
}

inline int EndLen(Enc& e, size_t at, int guess) {
  size_t body = e.b->len - at - guess;
  if (body < 0x80 && guess == 1) {
    e.b->data[at] = static_cast<char>(body);
    return 1;
  }
  char tmp[10];
  int n = PutVarint(tmp, body);
  if (n > guess) Reserve(e, n - guess);
  char* d = e.b->data;
  if (n != guess) std::memmove(d + at + n, d + at + guess, body);
  std::memcpy(d + at, tmp, n);
  e.b->len = e.b->len + n - guess;
  return n;
}

// Integer conversion of a Lua number already read: in range and integral, else an error.
uint64_t IntegerOf(Enc& e, const Type* t, const Field& f, double d, bool is_signed, int bits) {
  static constexpr double kTop[2][2] = {{4294967296.0, 18446744073709551616.0},  // unsigned 32, 64
                                        {2147483648.0, 9223372036854775808.0}};  // signed 32, 64
  double top = kTop[is_signed][bits == 64];
  double low = is_signed ? -top : 0.0;
  if (!(d >= low && d < top)) {
    if (d != d) EncFail(e, t, &f, "number has no integer representation");
    EncFail(e, t, &f, "number out of range");
  }
  if (d < 9223372036854775808.0) {
    int64_t i = static_cast<int64_t>(d);
    if (static_cast<double>(i) != d) EncFail(e, t, &f, "number has no integer representation");
    return static_cast<uint64_t>(i);
  }
  return static_cast<uint64_t>(d);  // [2^63, 2^64): every double there is integral
}

// Reads an integer of the given width from a number (or a string Lua converts to one) or a
// "#" decimal string. Returns the value as the two's-complement bits of a 64-bit integer.
uint64_t CheckInteger(Enc& e, const Type* t, const Field& f, int v, bool is_signed, int bits) {
  lua_State* L = e.L;
  double d = lua_tonumber(L, v);
  if (d != 0 || lua_type(L, v) == LUA_TNUMBER) return IntegerOf(e, t, f, d, is_signed, bits);
  if (lua_type(L, v) == LUA_TSTRING) {
    size_t n;
    const char* s = lua_tolstring(L, v, &n);
    if (n >= 1 && s[0] == '#') {
      size_t i = 1;
      bool neg = false;
      if (i < n && s[i] == '-') {
        neg = true;
        ++i;
      }
      if (i == n) EncFail(e, t, &f, "malformed integer string");
      uint64_t mag = 0;
      for (; i < n; ++i) {
        unsigned c = static_cast<unsigned char>(s[i]) - '0';
        if (c > 9) EncFail(e, t, &f, "malformed integer string");
        if (mag > (UINT64_MAX - c) / 10) EncFail(e, t, &f, "number out of range");
        mag = mag * 10 + c;
      }
      if (is_signed) {
        uint64_t limit = uint64_t{1} << (bits - 1);  // |min|; max is limit - 1
        if (neg ? mag > limit : mag >= limit) EncFail(e, t, &f, "number out of range");
        return neg ? uint64_t{0} - mag : mag;
      }
      if (neg && mag != 0) EncFail(e, t, &f, "number out of range");
      if (bits < 64 && mag >= (uint64_t{1} << bits)) EncFail(e, t, &f, "number out of range");
      return mag;
    }
    if (lua_isnumber(L, v)) return IntegerOf(e, t, f, 0.0, is_signed, bits);  // "0", "0x0"
  }
  KindFail(e, t, f, v, "integer");
}

double CheckNumber(Enc& e, const Type* t, const Field& f, int v) {
  double d = lua_tonumber(e.L, v);
  if (d == 0 && !lua_isnumber(e.L, v)) KindFail(e, t, f, v, "number");
  return d;
}

int32_t CheckEnum(Enc& e, const Type* t, const Field& f, int v) {
  lua_State* L = e.L;
  if (lua_type(L, v) == LUA_TSTRING) {
    if (!f.ref) EncFail(e, t, &f, "enum type not loaded");
    lua_rawgeti(L, LUA_REGISTRYINDEX, f.ref->lua_ref);
    lua_pushvalue(L, v);
    lua_rawget(L, -2);
    if (lua_type(L, -1) != LUA_TNUMBER) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "unknown enum name '%.100s'", lua_tostring(L, v));
      EncFail(e, t, &f, buf);
    }
    int32_t n = static_cast<int32_t>(lua_tointeger(L, -1));
    lua_pop(L, 2);
    return n;
  }
  if (lua_type(L, v) != LUA_TNUMBER) KindFail(e, t, f, v, "enum name or number");
  return static_cast<int32_t>(static_cast<int64_t>(IntegerOf(e, t, f, lua_tonumber(L, v), true, 32)));
}

// The wire bits of a scalar (not string, bytes or message) field value of kind `kind`
// (f.kind; passed apart so that loops over one kind fold the switch away).
[[gnu::always_inline]] inline uint64_t KindBits(Enc& e, const Type* t, const Field& f, int v, uint8_t kind) {
  switch (kind) {
    case kDouble: {
      double d = CheckNumber(e, t, f, v);
      return std::bit_cast<uint64_t>(d);
    }
    case kFloat: {
      float x = static_cast<float>(CheckNumber(e, t, f, v));
      return std::bit_cast<uint32_t>(x);
    }
    case kInt32:
      return CheckInteger(e, t, f, v, true, 32);  // sign-extended: ten bytes if < 0
    case kSFixed32:
      return static_cast<uint32_t>(CheckInteger(e, t, f, v, true, 32));
    case kSInt32: {
      int32_t i = static_cast<int32_t>(CheckInteger(e, t, f, v, true, 32));
      return (static_cast<uint32_t>(i) << 1) ^ static_cast<uint32_t>(i >> 31);
    }
    case kUInt32:
    case kFixed32:
      return CheckInteger(e, t, f, v, false, 32);
    case kInt64:
    case kSFixed64:
      return CheckInteger(e, t, f, v, true, 64);
    case kSInt64: {
      int64_t i = static_cast<int64_t>(CheckInteger(e, t, f, v, true, 64));
      return (static_cast<uint64_t>(i) << 1) ^ static_cast<uint64_t>(i >> 63);
    }
    case kUInt64:
    case kFixed64:
      return CheckInteger(e, t, f, v, false, 64);
    case kBool:
      if (lua_type(e.L, v) != LUA_TBOOLEAN) KindFail(e, t, f, v, "boolean");
      return lua_toboolean(e.L, v) ? 1 : 0;
    case kEnum:
      return static_cast<uint64_t>(static_cast<int64_t>(CheckEnum(e, t, f, v)));
    default:
      EncFail(e, t, &f, "not a scalar field");
  }
}

uint64_t ScalarBits(Enc& e, const Type* t, const Field& f, int v) { return KindBits(e, t, f, v, f.kind); }

// Kinds whose Lua value is a plain number: a value that lua_tonumber reads as non-zero is
// converted straight away, with no type check (zero, nil and the rest take KindBits).
constexpr bool NumberKind(uint8_t k) { return k != kBool && k != kEnum && Packable(k); }
constexpr bool SignedKind(uint8_t k) {
  return k == kInt32 || k == kSInt32 || k == kSFixed32 || k == kInt64 || k == kSInt64 || k == kSFixed64;
}
constexpr int KindWidth(uint8_t k) {
  return k == kInt64 || k == kUInt64 || k == kSInt64 || k == kFixed64 || k == kSFixed64 ? 64 : 32;
}

// What KindBits gives for a number kind whose value read as the non-zero number d.
[[gnu::always_inline]] inline uint64_t NumberBits(Enc& e, const Type* t, const Field& f, double d, uint8_t kind) {
  if (kind == kDouble) return std::bit_cast<uint64_t>(d);
  if (kind == kFloat) return std::bit_cast<uint32_t>(static_cast<float>(d));
  uint64_t u = IntegerOf(e, t, f, d, SignedKind(kind), KindWidth(kind));
  switch (kind) {
    case kSFixed32:
      return static_cast<uint32_t>(u);
    case kSInt32: {
      int32_t i = static_cast<int32_t>(u);
      return (static_cast<uint32_t>(i) << 1) ^ static_cast<uint32_t>(i >> 31);
    }
    case kSInt64: {
      int64_t i = static_cast<int64_t>(u);
      return (static_cast<uint64_t>(i) << 1) ^ static_cast<uint64_t>(i >> 63);
    }
    default:
      return u;
  }
}

// Writes one element's bits at p (room for ten bytes reserved); returns the end.
[[gnu::always_inline]] inline char* PutBitsAt(char* p, uint8_t wire, uint64_t u) {
  if (wire == kWireVarint) return p + PutVarint(p, u);
  if (wire == kWire32) {
    uint32_t x = static_cast<uint32_t>(u);
    std::memcpy(p, &x, 4);
    return p + 4;
  }
  std::memcpy(p, &u, 8);
  return p + 8;
}

inline void PutBits(Enc& e, uint8_t wire, uint64_t u) {
  char* p = Reserve(e, 10);
  e.b->len = static_cast<size_t>(PutBitsAt(p, wire, u) - e.b->data);
}

// Array elements are read onto the stack in batches of this many; a batch is dropped with one
// settop when the next begins, and the last one stays until the message's own settop.
constexpr int kBatch = 32;

// Encodes the table at idx and leaves the stack at `top`, where it found it. Everything it
// pushes goes above `top`; idx may be anywhere below.
void EncodeMessage(Enc& e, const Type* t, int idx, int top, int depth);

// Writes one value of field f (tag included). `implicit`: skip a zero value. `ty`: the
// value's Lua type when the caller knows it, else -1. `top`: the stack top (at or above v).
inline void PutString(Enc& e, const Field& f, const char* s, size_t n) {
  char* p = Reserve(e, f.tag_len + 10 + n);
  std::memcpy(p, f.tag, f.tag_len);
  p += f.tag_len;
  p += PutVarint(p, n);
  std::memcpy(p, s, n);
  e.b->len = static_cast<size_t>(p + n - e.b->data);
}

void EncodeValue(Enc& e, const Type* t, const Field& f, int v, bool implicit, int top, int depth, int ty = -1) {
  lua_State* L = e.L;
  switch (f.kind) {
    case kString:
    case kBytes: {
      if ((ty < 0 ? lua_type(L, v) : ty) != LUA_TSTRING) KindFail(e, t, f, v, "string");
      size_t n;
      const char* s = lua_tolstring(L, v, &n);
      if (implicit && n == 0) return;
      PutString(e, f, s, n);
      return;
    }
    case kMessage:
    case kGroup: {
      if ((ty < 0 ? lua_type(L, v) : ty) != LUA_TTABLE) KindFail(e, t, f, v, "table");
      if (!f.ref) EncFail(e, t, &f, "message type not loaded");
      int saved = e.elem;
      e.elem = 0;
      PutTag(e, f.tag, f.tag_len);
      if (f.kind == kMessage) {
        int guess = f.ref->len_guess;
        size_t at = BeginLen(e, guess);
        EncodeMessage(e, f.ref, v, top, depth + 1);
        f.ref->len_guess = static_cast<uint8_t>(EndLen(e, at, guess));
      } else {
        EncodeMessage(e, f.ref, v, top, depth + 1);
        PutBits(e, kWireVarint, (uint64_t{f.number} << 3) | kWireEGroup);
      }
      e.elem = saved;
      return;
    }
    default: {
      uint64_t u = ScalarBits(e, t, f, v);
      if (implicit && u == 0) return;
      PutTag(e, f.tag, f.tag_len);
      PutBits(e, f.wire, u);
    }
  }
}

// Map entries from the table at v; the stack top is `top` and is left there.
void EncodeMap(Enc& e, const Type* t, const Field& f, int v, int top, int depth) {
  lua_State* L = e.L;
  const Type* entry = f.ref;
  if (!entry || entry->fields.size() != 2) EncFail(e, t, &f, "map entry type not loaded");
  if (depth >= kMaxDepth) EncFail(e, t, &f, "nesting too deep");
  const Field& kf = entry->fields[0];
  const Field& vf = entry->fields[1];
  const int key = top + 1, val = top + 2;
  lua_pushnil(L);
  while (lua_next(L, v)) {
    PutTag(e, f.ptag, f.ptag_len);
    size_t at = BeginLen(e, 1);
    EncodeValue(e, entry, kf, key, false, val, depth + 1);
    EncodeValue(e, entry, vf, val, false, val, depth + 1);
    EndLen(e, at, 1);
    lua_settop(L, key);
  }
}

// Repeated scalars, elements 1..n of the array at v, read into the slots above `top`: one
// record (tag and value) per element, or with `packed` the values alone. K is the kind when
// the caller has specialised on it, else 0 (the field's kind is used). Returns how many
// elements it leaves on the stack above `top`.
template <uint8_t K>
int ScalarElements(Enc& e, const Type* t, const Field& f, int v, int top, int n, bool packed) {
  lua_State* L = e.L;
  const uint8_t kind = K ? K : f.kind;
  const uint8_t wire = K ? WireOf(K) : f.wire;
  const size_t room = packed ? 10 : 15;
  int i = 1;
  for (;;) {
    const int batch = n - i + 1 < kBatch ? n - i + 1 : kBatch;
    // Nothing below writes to the buffer but this loop, so p stays valid across the Lua calls.
    char* p = Reserve(e, static_cast<size_t>(batch) * room);
    for (int j = 1; j <= batch; ++j, ++i) {
      e.elem = i;
      lua_rawgeti(L, v, i);
      double d;
      uint64_t u;
      if (NumberKind(kind) && (d = lua_tonumber(L, top + j)) != 0)
        u = NumberBits(e, t, f, d, kind);
      else
        u = KindBits(e, t, f, top + j, kind);
      if (!packed) {
        std::memcpy(p, f.tag, 5);
        p += f.tag_len;
      }
      p = PutBitsAt(p, wire, u);
    }
    e.b->len = static_cast<size_t>(p - e.b->data);
    if (i > n) return batch;
    lua_settop(L, top);
  }
}

template <uint8_t... Ks>
int ScalarsOfKind(Enc& e, const Type* t, const Field& f, int v, int top, int n, bool packed) {
  int left = -1;
  ((f.kind == Ks ? (left = ScalarElements<Ks>(e, t, f, v, top, n, packed), true) : false) || ...);
  return left >= 0 ? left : ScalarElements<0>(e, t, f, v, top, n, packed);
}

// The array at v, of n elements (-1: not counted yet); the stack top is `top`. Returns how
// many elements it leaves above `top`.
int EncodeRepeated(Enc& e, const Type* t, const Field& f, int v, int top, int depth, int n = -1) {
  lua_State* L = e.L;
  if (n < 0) n = static_cast<int>(lua_objlen(L, v));
  if (n == 0) return 0;
  int left;
  if (f.packed) {
    PutTag(e, f.ptag, f.ptag_len);
    const uint64_t each = f.wire == kWire32 ? 4 : f.wire == kWire64 ? 8 : 1;
    const int guess = VarintSize(each * static_cast<uint64_t>(n));
    size_t at = BeginLen(e, guess);
    left = ScalarsOfKind<kFloat, kDouble, kInt32>(e, t, f, v, top, n, true);
    EndLen(e, at, guess);
  } else if (Packable(f.kind)) {
    left = ScalarsOfKind<kFloat, kDouble, kInt32>(e, t, f, v, top, n, false);
  } else {
    for (int i = 1;; ++i) {
      const int slot = top + 1 + (i - 1) % kBatch;
      e.elem = i;
      lua_rawgeti(L, v, i);
      EncodeValue(e, t, f, slot, false, slot, depth);
      if (i == n) {
        left = slot - top;
        break;
      }
      if (slot == top + kBatch) lua_settop(L, top);
    }
  }
  e.elem = 0;
  return left;
}

// The compiled reader gave false for field i: the error names the value's real type.
[[noreturn]] void WrongKind(Enc& e, const Type* t, int i, int idx, const char* want) {
  lua_State* L = e.L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, t->lua_ref);
  lua_rawgeti(L, -1, i + 1);
  lua_rawget(L, idx);
  KindFail(e, t, t->fields[i], lua_gettop(L), want);
}

void EncodeMessage(Enc& e, const Type* t, int idx, int top0, int depth) {
  lua_State* L = e.L;
  if (depth > kMaxDepth) Raise(L, kEncode, t, nullptr, "nesting too deep");
  assert(lua_gettop(L) == top0);
  const int n = static_cast<int>(t->fields.size());
  // Field values stay on the stack until the end (one settop per message), and so does the
  // last batch of each array's elements. `top` follows the stack exactly; when the next
  // field might not fit below `limit`, what lies above `floor` is dropped (no longer needed).
  int span = n < 4000 ? n + 2 * kBatch + 12 : 0;
  const bool roomy = span != 0 && lua_checkstack(L, span);
  if (!roomy) {
    span = kBatch + 12;
    if (!lua_checkstack(L, span)) Raise(L, kEncode, t, nullptr, "stack overflow");
  }
  const int limit = top0 + span;
  // With the message's compiled reader, one call puts every field's value at values+i;
  // otherwise each value is fetched by name when its turn comes.
  const bool all = roomy && t->get_ref != LUA_NOREF;
  const int values = top0 + 1;
  int floor;
  if (all) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, t->get_ref);
    lua_pushvalue(L, idx);
    lua_call(L, 1, n);
    floor = top0 + n;
  } else {
    lua_rawgeti(L, LUA_REGISTRYINDEX, t->lua_ref);
    floor = top0 + 1;
  }
  const int names = top0 + 1;
  int top = floor;
  const Field* fields = t->fields.data();
  for (int i = 0; i < n; ++i) {
    const Field& f = fields[i];
    if (top + kBatch + 9 > limit) {
      lua_settop(L, floor);
      top = floor;
    }
    int v;
    if (all) {
      v = values + i;
    } else {
      lua_rawgeti(L, names, i + 1);
      lua_rawget(L, idx);
      v = ++top;
    }
    assert(lua_gettop(L) == top);
    if (all && f.label == kRepeated && !f.map) {
      // The reader gives a table, nil, or false for another kind.
      int count = static_cast<int>(lua_objlen(L, v));
      if (count > 0)
        top += EncodeRepeated(e, t, f, v, top, depth, count);
      else if (lua_type(L, v) == LUA_TBOOLEAN)
        WrongKind(e, t, i, idx, "table");
      continue;
    }
    if (all && (f.kind == kString || f.kind == kBytes) && f.label != kRepeated) {
      // The reader gives a string, nil, or false for another kind.
      size_t len;
      const char* s = lua_tolstring(L, v, &len);
      if (s) {
        if (len != 0 || f.presence) PutString(e, f, s, len);
      } else if (lua_type(L, v) == LUA_TBOOLEAN) {
        WrongKind(e, t, i, idx, "string");
      }
      continue;
    }
    if (f.label == kRepeated) {
      int ty = lua_type(L, v);
      if (ty == LUA_TNIL) continue;
      if (ty != LUA_TTABLE) KindFail(e, t, f, v, "table");
      if (f.map)
        EncodeMap(e, t, f, v, top, depth);
      else
        top += EncodeRepeated(e, t, f, v, top, depth);
      assert(lua_gettop(L) == top);
      continue;
    }
    if (NumberKind(f.kind)) {
      double d = lua_tonumber(L, v);
      uint64_t u;
      if (d != 0)
        u = NumberBits(e, t, f, d, f.kind);
      else if (lua_type(L, v) == LUA_TNIL)
        continue;
      else
        u = ScalarBits(e, t, f, v);
      if (!f.presence && u == 0) continue;
      char* p = Reserve(e, 15);
      std::memcpy(p, f.tag, 5);
      e.b->len = static_cast<size_t>(PutBitsAt(p + f.tag_len, f.wire, u) - e.b->data);
      continue;
    }
    int ty = lua_type(L, v);
    if (ty != LUA_TNIL) EncodeValue(e, t, f, v, !f.presence, top, depth, ty);
  }
  lua_settop(L, top0);
}

// ---------------------------------------------------------------------------------------------
// Decoding

const char* const kDecode = "pb.decode";

struct Dec {
  lua_State* L;
  const State* s;
  const uint8_t* begin;
};

[[noreturn]] void DecFail(Dec& d, const Type* t, const Field* f, const char* msg, const uint8_t* at) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%s at byte %zu", msg, static_cast<size_t>(at - d.begin));
  Raise(d.L, kDecode, t, f, buf);
}

// nullptr when the varint runs past `end` or is longer than ten bytes.
inline const uint8_t* ReadVarint(const uint8_t* p, const uint8_t* end, uint64_t* out) {
  if (p < end && *p < 0x80) {
    *out = *p;
    return p + 1;
  }
  uint64_t r = 0;
  for (int i = 0; i < 10; ++i) {
    if (p >= end) return nullptr;
    uint8_t b = *p++;
    r |= static_cast<uint64_t>(b & 0x7f) << (7 * i);
    if (b < 0x80) {
      *out = r;
      return p;
    }
  }
  return nullptr;
}

inline const uint8_t* Varint(Dec& d, const Type* t, const Field* f, const uint8_t* p, const uint8_t* end,
                             uint64_t* out) {
  const uint8_t* q = ReadVarint(p, end, out);
  if (!q) DecFail(d, t, f, "truncated or overlong varint", p);
  return q;
}

// Reads a length prefix and checks it against what remains; returns the body's start.
inline const uint8_t* Length(Dec& d, const Type* t, const Field* f, const uint8_t* p, const uint8_t* end, size_t* len) {
  uint64_t n;
  const uint8_t* q = Varint(d, t, f, p, end, &n);
  if (n > static_cast<uint64_t>(end - q)) DecFail(d, t, f, "length past end", p);
  *len = static_cast<size_t>(n);
  return q;
}

void PushEnum(lua_State* L, const State& s, const Field& f, int32_t v) {
  if (s.opt.enum_names && f.ref) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, f.ref->lua_ref);
    lua_rawgeti(L, -1, v);
    if (!lua_isnil(L, -1)) {
      lua_remove(L, -2);
      return;
    }
    lua_pop(L, 2);
  }
  lua_pushnumber(L, v);
}

// Whether the bytes at p start with f's tag as f's own wire type, written the shortest way.
inline bool SameTag(const uint8_t* p, const uint8_t* end, const Field& f) {
  if (end - p < f.tag_len || p[0] != f.tag[0]) return false;
  for (int i = 1; i < f.tag_len; ++i)
    if (p[i] != f.tag[i]) return false;
  return true;
}

// Pushes one scalar, string or bytes value of field f, whose element wire type matched.
[[gnu::always_inline]] inline const uint8_t* PushScalar(Dec& d, const Type* t, const Field& f, const uint8_t* p,
                                                        const uint8_t* end) {
  lua_State* L = d.L;
  uint64_t u = 0;
  switch (f.wire) {
    case kWireVarint:
      p = Varint(d, t, &f, p, end, &u);
      break;
    case kWire32: {
      if (end - p < 4) DecFail(d, t, &f, "truncated fixed32", p);
      uint32_t x;
      std::memcpy(&x, p, 4);
      u = x;
      p += 4;
      break;
    }
    case kWire64:
      if (end - p < 8) DecFail(d, t, &f, "truncated fixed64", p);
      std::memcpy(&u, p, 8);
      p += 8;
      break;
    default: {
      size_t n;
      const uint8_t* s = Length(d, t, &f, p, end, &n);
      lua_pushlstring(L, reinterpret_cast<const char*>(s), n);
      return s + n;
    }
  }
  switch (f.kind) {
    case kInt32:
    case kSFixed32:
      lua_pushnumber(L, static_cast<int32_t>(u));
      break;
    case kUInt32:
    case kFixed32:
      lua_pushnumber(L, static_cast<uint32_t>(u));
      break;
    case kSInt32: {
      uint32_t x = static_cast<uint32_t>(u);
      lua_pushnumber(L, static_cast<int32_t>((x >> 1) ^ (0u - (x & 1))));
      break;
    }
    case kInt64:
    case kSFixed64:
      PushInt64(L, *d.s, static_cast<int64_t>(u));
      break;
    case kUInt64:
    case kFixed64:
      PushUInt64(L, *d.s, u);
      break;
    case kSInt64:
      PushInt64(L, *d.s, static_cast<int64_t>((u >> 1) ^ (uint64_t{0} - (u & 1))));
      break;
    case kBool:
      lua_pushboolean(L, u != 0);
      break;
    case kEnum:
      PushEnum(L, *d.s, f, static_cast<int32_t>(u));
      break;
    case kFloat:
      lua_pushnumber(L, std::bit_cast<float>(static_cast<uint32_t>(u)));
      break;
    case kDouble:
      lua_pushnumber(L, std::bit_cast<double>(u));
      break;
    default:
      lua_pushnil(L);
      break;
  }
  return p;
}

const uint8_t* Skip(Dec& d, const Type* t, uint32_t wire, uint64_t num, const uint8_t* p, const uint8_t* end,
                    int depth);

// How many elements of one repeated field follow from `p` (a tag's start): consecutive
// records with the same tag, or the values of a packed record. Only a size hint for the
// Lua array, so it stops quietly at anything irregular; capped so it never sizes a huge
// array from a length field.
int RunHint(const uint8_t* p, const uint8_t* end, uint64_t tag, uint8_t elem_wire) {
  constexpr int kCap = 4096;
  uint64_t len;
  if ((tag & 7) == kWireLen && elem_wire != kWireLen) {  // packed
    const uint8_t* q = ReadVarint(p, end, &len);
    if (!q || !(q = ReadVarint(q, end, &len)) || len > static_cast<uint64_t>(end - q)) return 0;
    size_t n = elem_wire == kWire32 ? len / 4 : elem_wire == kWire64 ? len / 8 : 0;
    if (elem_wire == kWireVarint)
      for (const uint8_t* b = q; b < q + len; ++b) n += *b < 0x80;
    return static_cast<int>(n < kCap ? n : kCap);
  }
  int n = 0;
  if (tag < 0x80 && (tag & 7) != kWireLen) {  // one-byte tag, fixed or varint values: the usual
    const uint8_t b = static_cast<uint8_t>(tag);
    const size_t step = (tag & 7) == kWire32 ? 5 : (tag & 7) == kWire64 ? 9 : 0;
    while (n < kCap && p < end && *p == b) {
      if (step) {
        if (static_cast<size_t>(end - p) < step) break;
        p += step;
      } else {
        const uint8_t* q = p + 1;
        while (q < end && *q >= 0x80) ++q;  // a hint: overlong varints count as one
        if (q == end) break;
        p = q + 1;
      }
      ++n;
    }
    return n;
  }
  while (p < end && n < kCap) {
    uint64_t t2, x;
    const uint8_t* q = ReadVarint(p, end, &t2);
    if (!q || t2 != tag) break;
    switch (tag & 7) {
      case kWireVarint:
        q = ReadVarint(q, end, &x);
        break;
      case kWire64:
        q = end - q >= 8 ? q + 8 : nullptr;
        break;
      case kWire32:
        q = end - q >= 4 ? q + 4 : nullptr;
        break;
      case kWireLen:
        q = ReadVarint(q, end, &len);
        q = q && len <= static_cast<uint64_t>(end - q) ? q + len : nullptr;
        break;
      default:
        q = nullptr;
        break;
    }
    if (!q) break;
    ++n;
    p = q;
  }
  return n;
}

// The array size a run of field f starting at `at` (its first tag) begins with.
inline int RunSize(const uint8_t* at, const uint8_t* end, uint64_t tag, const Field& f) {
  if (f.run_guess > 0) {
    const size_t value = f.wire == kWire32 ? 4 : f.wire == kWire64 ? 8 : 1;
    const size_t each = (tag & 7) != f.wire ? value : f.tag_len + value;  // packed, or one record each
    if (static_cast<size_t>(end - at) / each >= f.run_guess) return f.run_guess;
  }
  return RunHint(at, end, tag, f.wire);
}

inline void NoteRun(const Field& f, int n) { f.run_guess = static_cast<uint16_t>(n < 4096 ? n : 4096); }

const uint8_t* SkipGroup(Dec& d, const Type* t, uint64_t num, const uint8_t* p, const uint8_t* end, int depth) {
  if (depth > kMaxDepth) DecFail(d, t, nullptr, "nesting too deep", p);
  while (p < end) {
    const uint8_t* at = p;
    uint64_t tag;
    p = Varint(d, t, nullptr, p, end, &tag);
    uint32_t wire = tag & 7;
    if (wire == kWireEGroup) {
      if ((tag >> 3) != num) DecFail(d, t, nullptr, "mismatched end-group", at);
      return p;
    }
    p = Skip(d, t, wire, tag >> 3, p, end, depth);
  }
  DecFail(d, t, nullptr, "missing end-group", p);
}

const uint8_t* Skip(Dec& d, const Type* t, uint32_t wire, uint64_t num, const uint8_t* p, const uint8_t* end,
                    int depth) {
  uint64_t u;
  size_t n;
  switch (wire) {
    case kWireVarint:
      return Varint(d, t, nullptr, p, end, &u);
    case kWire64:
      if (end - p < 8) DecFail(d, t, nullptr, "truncated fixed64", p);
      return p + 8;
    case kWire32:
      if (end - p < 4) DecFail(d, t, nullptr, "truncated fixed32", p);
      return p + 4;
    case kWireLen:
      p = Length(d, t, nullptr, p, end, &n);
      return p + n;
    case kWireSGroup:
      return SkipGroup(d, t, num, p, end, depth + 1);
    default:
      DecFail(d, t, nullptr, "bad wire type", p);
  }
}

// Decodes into the table at tbl (anywhere below `top`, the stack top, where the stack is
// left). `fresh`: the table was made empty for this call, so a field not yet seen has no
// array. `group`: the field number whose end-group closes the message, else 0.
const uint8_t* DecodeMessage(Dec& d, const Type* t, const uint8_t* p, const uint8_t* end, int tbl, int top, int depth,
                             uint64_t group, bool fresh);

// Decodes into a new table, pushed on top of the stack (at top+1).
const uint8_t* DecodeNew(Dec& d, const Type* t, const uint8_t* p, const uint8_t* end, int top, int depth,
                         uint64_t group);

// The message value of field f at p (length-delimited, or up to the end-group for groups),
// into the existing table at sub (the stack top is `top`).
const uint8_t* DecodeSub(Dec& d, const Type* t, const Field& f, const uint8_t* p, const uint8_t* end, int sub, int top,
                         int depth) {
  if (!f.ref) DecFail(d, t, &f, "message type not loaded", p);
  if (f.kind == kGroup) return DecodeMessage(d, f.ref, p, end, sub, top, depth + 1, f.number, false);
  size_t n;
  const uint8_t* body = Length(d, t, &f, p, end, &n);
  DecodeMessage(d, f.ref, body, body + n, sub, top, depth + 1, 0, false);
  return body + n;
}

// The same into a new table, pushed at top+1.
const uint8_t* DecodeNewSub(Dec& d, const Type* t, const Field& f, const uint8_t* p, const uint8_t* end, int top,
                            int depth) {
  if (!f.ref) DecFail(d, t, &f, "message type not loaded", p);
  if (f.kind == kGroup) return DecodeNew(d, f.ref, p, end, top, depth + 1, f.number);
  size_t n;
  const uint8_t* body = Length(d, t, &f, p, end, &n);
  DecodeNew(d, f.ref, body, body + n, top, depth + 1, 0);
  return body + n;
}

// One map entry into the map table at `map`.
const uint8_t* DecodeMapEntry(Dec& d, const Type* t, const Field& f, const uint8_t* p, const uint8_t* end, int map,
                              int depth) {
  lua_State* L = d.L;
  const Type* entry = f.ref;
  if (!entry || entry->fields.size() != 2) DecFail(d, t, &f, "map entry type not loaded", p);
  if (depth >= kMaxDepth) DecFail(d, t, &f, "nesting too deep", p);
  const Field& kf = entry->fields[0];
  const Field& vf = entry->fields[1];
  size_t n;
  p = Length(d, t, &f, p, end, &n);
  const uint8_t* e = p + n;
  PushDefault(L, *d.s, kf);
  int key = lua_gettop(L);
  if (vf.kind == kMessage)
    lua_newtable(L);
  else
    PushDefault(L, *d.s, vf);
  int val = key + 1;
  while (p < e) {
    const uint8_t* at = p;
    uint64_t tag;
    p = Varint(d, entry, nullptr, p, e, &tag);
    uint32_t wire = tag & 7;
    uint64_t num = tag >> 3;
    if (wire == kWireEGroup || wire > kWire32) DecFail(d, entry, nullptr, "bad wire type", at);
    if (num == 1 && wire == kf.wire) {
      p = PushScalar(d, entry, kf, p, e);
      lua_replace(L, key);
    } else if (num == 2 && wire == vf.wire) {
      if (vf.kind == kMessage) {
        p = DecodeSub(d, entry, vf, p, e, val, val, depth + 1);
      } else {
        p = PushScalar(d, entry, vf, p, e);
        lua_replace(L, val);
      }
    } else {
      p = Skip(d, entry, wire, num, p, e, depth);
    }
  }
  lua_rawset(L, map);
  return e;
}

// Reads one tag at p and finds its field. Returns nullptr with *p moved past the record when
// the record is to be skipped (unknown field, or a wire type the field cannot take), and with
// *p unchanged and *closed set when it is the end-group that closes the message.
[[gnu::always_inline]] inline const Field* NextField(Dec& d, const Type* t, const uint8_t*& p, const uint8_t* end,
                                                     int depth, uint64_t group, uint64_t* tag_out, bool* packed_out,
                                                     bool* closed) {
  const uint8_t* at = p;
  uint64_t tag;
  const uint8_t* q = Varint(d, t, nullptr, p, end, &tag);
  uint32_t wire = tag & 7;
  uint64_t num = tag >> 3;
  if (wire == kWireEGroup) {
    if (group != 0 && num == group) {
      p = q;
      *closed = true;
      return nullptr;
    }
    DecFail(d, t, nullptr, "unexpected end-group", at);
  }
  if (wire > kWire32) DecFail(d, t, nullptr, "bad wire type", at);
  if (num == 0) DecFail(d, t, nullptr, "field number 0", at);
  const Field* f = num <= UINT32_MAX ? t->FindNumber(static_cast<uint32_t>(num)) : nullptr;
  bool packed = f && f->label == kRepeated && wire == kWireLen && f->wire != kWireLen && Packable(f->kind);
  if (!f || (wire != f->wire && !packed)) {
    p = Skip(d, t, wire, num, q, end, depth);
    return nullptr;
  }
  p = q;
  *tag_out = tag;
  *packed_out = packed;
  return f;
}

const uint8_t* DecodeMessage(Dec& d, const Type* t, const uint8_t* p, const uint8_t* end, int tbl, int top, int depth,
                             uint64_t group, bool fresh) {
  lua_State* L = d.L;
  if (depth > kMaxDepth) DecFail(d, t, nullptr, "nesting too deep", p);
  assert(lua_gettop(L) == top);
  if (!lua_checkstack(L, 16)) DecFail(d, t, nullptr, "stack overflow", p);
  lua_rawgeti(L, LUA_REGISTRYINDEX, t->lua_ref);
  const int names = top + 1;
  // While a run of records of one repeated field lasts, its key and its array (or map) sit at
  // run_key and run_arr; a new array is stored in the table when the run ends (`commit`).
  const int run_key = names + 1, run_arr = names + 2;
  int run = -1;
  int run_n = 0;
  bool commit = false;
  auto end_run = [&] {
    if (run < 0) return;
    if (commit)
      lua_rawset(L, tbl);
    else
      lua_settop(L, names);
    run = -1;
  };
  uint64_t seen = 0;  // fields (index < 64) this call has stored or found a table for
  bool closed = false;
  while (p < end) {
    const uint8_t* at = p;
    uint64_t tag;
    bool packed_record;
    const Field* fp = NextField(d, t, p, end, depth, group, &tag, &packed_record, &closed);
    if (closed) break;
    if (!fp) continue;
    const Field& f = *fp;
    const int fi = t->IndexOf(fp);
    const uint64_t bit = fi < 64 ? uint64_t{1} << fi : 0;
    if (f.label == kRepeated) {
      if (run != fi) {
        end_run();
        lua_rawgeti(L, names, fi + 1);
        run = fi;
        run_n = 0;
        commit = true;
        if (!fresh || !bit || (seen & bit)) {
          // The table may have the array already: the caller's table, a field past the
          // first 64, or a field whose earlier run in this call ended and stored it.
          lua_pushvalue(L, run_key);
          lua_rawget(L, tbl);
          if (lua_istable(L, run_arr)) {
            commit = false;
            run_n = f.map ? 0 : static_cast<int>(lua_objlen(L, run_arr));
          } else {
            lua_pop(L, 1);
          }
        }
        if (commit) {
          if (f.map)
            lua_newtable(L);
          else
            lua_createtable(L, RunHint(at, end, tag, f.wire), 0);
        }
        seen |= bit;
      }
      assert(lua_gettop(L) == run_arr);
      if (f.map) {
        p = DecodeMapEntry(d, t, f, p, end, run_arr, depth);
      } else if (packed_record) {
        size_t n;
        p = Length(d, t, &f, p, end, &n);
        const uint8_t* e = p + n;
        while (p < e) {
          p = PushScalar(d, t, f, p, e);
          lua_rawseti(L, run_arr, ++run_n);
        }
      } else if (f.kind == kMessage || f.kind == kGroup) {
        // Consecutive records of the field (the usual layout) are taken here, tag by tag.
        for (;;) {
          p = DecodeNewSub(d, t, f, p, end, run_arr, depth);
          lua_rawseti(L, run_arr, ++run_n);
          if (!SameTag(p, end, f)) break;
          p += f.tag_len;
        }
      } else {
        for (;;) {
          p = PushScalar(d, t, f, p, end);
          lua_rawseti(L, run_arr, ++run_n);
          if (!SameTag(p, end, f)) break;
          p += f.tag_len;
        }
      }
      continue;
    }
    end_run();
    if (f.oneof >= 0) {
      for (uint16_t other : t->oneofs[f.oneof]) {
        if (other == fi) continue;
        lua_rawgeti(L, names, other + 1);
        lua_pushnil(L);
        lua_rawset(L, tbl);
      }
    }
    lua_rawgeti(L, names, fi + 1);
    if (f.kind == kMessage || f.kind == kGroup) {
      const int sub = names + 2;
      bool made = fresh && bit && !(seen & bit);
      if (!made) {
        lua_pushvalue(L, -1);
        lua_rawget(L, tbl);
        made = !lua_istable(L, sub);
        if (made) lua_pop(L, 1);
      }
      seen |= bit;
      if (made) {
        // A new table is stored once decoded; a merged one is in the table already.
        p = DecodeNewSub(d, t, f, p, end, names + 1, depth);
        lua_rawset(L, tbl);
      } else {
        p = DecodeSub(d, t, f, p, end, sub, sub, depth);
        lua_settop(L, names);
      }
    } else {
      p = PushScalar(d, t, f, p, end);
      lua_rawset(L, tbl);
    }
  }
  if (group != 0 && !closed) DecFail(d, t, nullptr, "missing end-group", p);
  end_run();
  if (d.s->opt.defaults) {
    for (size_t i = 0; i < t->fields.size(); ++i) {
      const Field& f = t->fields[i];
      if (f.label == kRepeated || f.kind == kMessage || f.kind == kGroup || f.oneof >= 0) continue;
      lua_rawgeti(L, names, static_cast<int>(i + 1));
      lua_pushvalue(L, -1);
      lua_rawget(L, tbl);
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        PushDefault(L, *d.s, f);
        lua_rawset(L, tbl);
      } else {
        lua_pop(L, 2);
      }
    }
  }
  lua_settop(L, top);
  return p;
}

// With the message's compiled table maker: each field's value is gathered in its own stack
// slot (last value wins, arrays grow in place, a repeated message merges into its table), and
// one call builds the table from the slots. Otherwise DecodeMessage fills a new table.
const uint8_t* DecodeNew(Dec& d, const Type* t, const uint8_t* p, const uint8_t* end, int top, int depth,
                         uint64_t group) {
  lua_State* L = d.L;
  if (depth > kMaxDepth) DecFail(d, t, nullptr, "nesting too deep", p);
  assert(lua_gettop(L) == top);
  const int n = static_cast<int>(t->fields.size());
  if (t->make_ref == LUA_NOREF || !lua_checkstack(L, n + 16)) {
    lua_createtable(L, 0, n);
    return DecodeMessage(d, t, p, end, top + 1, top + 1, depth, group, true);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, t->make_ref);
  const int slots = top + 2;  // field i's value at slots + i
  // The slots exist up to `cur`; a value for the next slot is simply pushed (fields usually
  // come in number order), one further on first fills the gap with nils.
  int cur = top + 1;
  auto before_push = [&](int slot) {
    if (slot > cur + 1) {
      lua_settop(L, slot - 1);
      cur = slot - 1;
    }
  };
  auto after_push = [&](int slot) {
    if (slot == cur + 1)
      ++cur;
    else
      lua_replace(L, slot);
  };
  int run = -1;
  int run_n = 0;
  uint64_t arrays = 0;  // repeated fields (index < 64) whose slot holds this call's array
  bool closed = false;
  while (p < end) {
    const uint8_t* at = p;
    uint64_t tag;
    bool packed_record;
    const Field* fp = NextField(d, t, p, end, depth, group, &tag, &packed_record, &closed);
    if (closed) break;
    if (!fp) continue;
    const Field& f = *fp;
    const int fi = t->IndexOf(fp);
    const int slot = slots + fi;
    if (f.label == kRepeated) {
      if (run != fi) {
        run = fi;
        const uint64_t bit = fi < 64 ? uint64_t{1} << fi : 0;
        if (bit ? (arrays & bit) != 0 : slot <= cur && lua_istable(L, slot)) {
          run_n = f.map ? 0 : static_cast<int>(lua_objlen(L, slot));
        } else {
          before_push(slot);
          if (f.map)
            lua_newtable(L);
          else
            lua_createtable(L, RunSize(at, end, tag, f), 0);
          after_push(slot);
          arrays |= bit;
          run_n = 0;
        }
      }
      if (f.map) {
        p = DecodeMapEntry(d, t, f, p, end, slot, depth);
      } else if (packed_record) {
        size_t len;
        p = Length(d, t, &f, p, end, &len);
        const uint8_t* e = p + len;
        while (p < e) {
          p = PushScalar(d, t, f, p, e);
          lua_rawseti(L, slot, ++run_n);
        }
        NoteRun(f, run_n);
      } else if (f.kind == kMessage || f.kind == kGroup) {
        for (;;) {
          p = DecodeNewSub(d, t, f, p, end, cur, depth);
          lua_rawseti(L, slot, ++run_n);
          if (!SameTag(p, end, f)) break;
          p += f.tag_len;
        }
        NoteRun(f, run_n);
      } else {
        for (;;) {
          p = PushScalar(d, t, f, p, end);
          lua_rawseti(L, slot, ++run_n);
          if (!SameTag(p, end, f)) break;
          p += f.tag_len;
        }
        NoteRun(f, run_n);
      }
      continue;
    }
    run = -1;
    if (f.oneof >= 0) {
      for (uint16_t other : t->oneofs[f.oneof]) {
        if (other == fi || slots + other > cur) continue;
        lua_pushnil(L);
        lua_replace(L, slots + other);
      }
    }
    if ((f.kind == kMessage || f.kind == kGroup) && slot <= cur && lua_istable(L, slot)) {
      p = DecodeSub(d, t, f, p, end, slot, cur, depth);
    } else {
      before_push(slot);
      if (f.kind == kMessage || f.kind == kGroup)
        p = DecodeNewSub(d, t, f, p, end, cur, depth);
      else
        p = PushScalar(d, t, f, p, end);
      after_push(slot);
    }
    assert(lua_gettop(L) == cur);
  }
  if (group != 0 && !closed) DecFail(d, t, nullptr, "missing end-group", p);
  if (cur < slots + n - 1) lua_settop(L, slots + n - 1);
  if (d.s->opt.defaults) {
    for (int i = 0; i < n; ++i) {
      const Field& f = t->fields[i];
      if (f.label == kRepeated || f.kind == kMessage || f.kind == kGroup || f.oneof >= 0) continue;
      if (!lua_isnil(L, slots + i)) continue;
      PushDefault(L, *d.s, f);
      lua_replace(L, slots + i);
    }
  }
  lua_call(L, n, 1);
  return p;
}

}  // namespace

void PushInt64(lua_State* L, const State& s, int64_t v) {
  constexpr int64_t kExact = int64_t{1} << 53;
  if (!s.opt.int64_string && v >= -kExact && v <= kExact) {
    lua_pushnumber(L, static_cast<double>(v));
    return;
  }
  char buf[24];
  int n = std::snprintf(buf, sizeof buf, "#%lld", static_cast<long long>(v));
  lua_pushlstring(L, buf, n);
}

void PushUInt64(lua_State* L, const State& s, uint64_t v) {
  if (!s.opt.int64_string && v <= (uint64_t{1} << 53)) {
    lua_pushnumber(L, static_cast<double>(v));
    return;
  }
  char buf[24];
  int n = std::snprintf(buf, sizeof buf, "#%llu", static_cast<unsigned long long>(v));
  lua_pushlstring(L, buf, n);
}

void PushDefault(lua_State* L, const State& s, const Field& f) {
  switch (f.kind) {
    case kInt64:
    case kSInt64:
    case kSFixed64:
      PushInt64(L, s, f.def_i);
      break;
    case kUInt64:
    case kFixed64:
      PushUInt64(L, s, f.def_u);
      break;
    case kUInt32:
    case kFixed32:
      lua_pushnumber(L, static_cast<double>(f.def_u));
      break;
    case kInt32:
    case kSInt32:
    case kSFixed32:
      lua_pushnumber(L, static_cast<double>(f.def_i));
      break;
    case kBool:
      lua_pushboolean(L, f.def_i != 0);
      break;
    case kFloat:
    case kDouble:
      lua_pushnumber(L, f.def_d);
      break;
    case kEnum:
      PushEnum(L, s, f, static_cast<int32_t>(f.def_i));
      break;
    case kString:
    case kBytes:
      lua_pushlstring(L, f.def_s.data(), f.def_s.size());
      break;
    default:
      lua_pushnil(L);
      break;
  }
}

void Encode(lua_State* L, State& s, const Type* t, int idx) {
  Enc e{L, &s, &s.buf};
  s.buf.len = 0;
  EncodeMessage(e, t, idx, lua_gettop(L), 0);
  lua_pushlstring(L, s.buf.data ? s.buf.data : "", s.buf.len);
  if (s.buf.cap > (size_t{1} << 20)) {  // do not keep a huge buffer after one big message
    std::free(s.buf.data);
    s.buf.data = nullptr;
    s.buf.cap = 0;
  }
  s.buf.len = 0;
}

void Decode(lua_State* L, State& s, const Type* t, const char* data, size_t size, int idx, bool fresh) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
  Dec d{L, &s, p};
  if (fresh)
    DecodeNew(d, t, p, p + size, lua_gettop(L), 0, 0);
  else
    DecodeMessage(d, t, p, p + size, idx, lua_gettop(L), 0, 0, false);
}

}  // namespace lt::pb
