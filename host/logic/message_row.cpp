/*
 * Reads a message's schema at run time through protobuf reflection and leaves one new Lua table on
 * the stack, so the field list comes from the descriptor and not from this code.
 */
#include "host/logic/message_row.h"

#include <string>

namespace lt {

void PushMessageRow(lua_State* L, const google::protobuf::Message& m) {
  using FD = google::protobuf::FieldDescriptor;
  const auto* d = m.GetDescriptor();
  const auto* r = m.GetReflection();
  lua_createtable(L, 0, d->field_count());
  for (int i = 0; i < d->field_count(); ++i) {
    const FD* f = d->field(i);
    const bool rep = f->is_repeated();
    // Pushes exactly one value, which the rawseti or setfield below consumes; k selects the
    // element of a repeated field and is ignored for a singular one.
    auto one = [&](int k) {
      switch (f->cpp_type()) {
        case FD::CPPTYPE_INT32:
          lua_pushnumber(L, rep ? r->GetRepeatedInt32(m, f, k) : r->GetInt32(m, f));
          break;
        case FD::CPPTYPE_FLOAT:
          lua_pushnumber(L, rep ? r->GetRepeatedFloat(m, f, k) : r->GetFloat(m, f));
          break;
        case FD::CPPTYPE_BOOL:
          lua_pushboolean(L, rep ? r->GetRepeatedBool(m, f, k) : r->GetBool(m, f));
          break;
        case FD::CPPTYPE_STRING: {
          const std::string v = rep ? r->GetRepeatedString(m, f, k) : r->GetString(m, f);
          // The explicit length keeps zero bytes inside the string.
          lua_pushlstring(L, v.data(), v.size());
          break;
        }
        default:
          lua_pushnil(L);
          break;  // descriptor tables use no other kinds
      }
    };
    if (rep) {
      const int n = r->FieldSize(m, f);
      lua_createtable(L, n, 0);
      for (int k = 0; k < n; ++k) {
        one(k);
        // Reflection counts from 0 and Lua from 1, so element 0 lands at index 1.
        lua_rawseti(L, -2, k + 1);
      }
    } else {
      one(0);
    }
    lua_setfield(L, -2, f->name().c_str());
  }
}

}  // namespace lt
