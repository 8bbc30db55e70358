// The script API of the creature and monster tables: `CreatureScheme.Instance:Load()`,
// `:GetItem(id)` (a row as a table of its fields by name, or nil), `data_` ({items = {row, ...}}, nil before
// loading) and `id_index_map_` (ID -> 0-based position in items).
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "host/avatar/creature_scheme.h"
#include "host/avatar/register_avatar.h"

namespace lt {
namespace {

// A row as a table of every field by name: absent optional fields read as their defaults,
// repeated fields as arrays from 1.
void PushRow(lua_State* L, const google::protobuf::Message& m) {
  using FD = google::protobuf::FieldDescriptor;
  const auto* d = m.GetDescriptor();
  const auto* r = m.GetReflection();
  lua_createtable(L, 0, d->field_count());
  for (int i = 0; i < d->field_count(); ++i) {
    const FD* f = d->field(i);
    const bool rep = f->is_repeated();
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
          lua_pushlstring(L, v.data(), v.size());
          break;
        }
        default:
          lua_pushnil(L);
          break;  // the tables have no other kinds
      }
    };
    if (rep) {
      const int n = r->FieldSize(m, f);
      lua_createtable(L, n, 0);
      for (int k = 0; k < n; ++k) {
        one(k);
        lua_rawseti(L, -2, k + 1);
      }
    } else {
      one(0);
    }
    lua_setfield(L, -2, f->name().c_str());
  }
}

// What scripts receive: a row as a table of its fields, or the whole decoded table as
// {items = {row, ...}}; nil for none.
struct RowView {
  const google::protobuf::Message* row = nullptr;
};
struct TableView {
  const google::protobuf::RepeatedPtrField<data::Creature::Item>* creatures = nullptr;
  const google::protobuf::RepeatedPtrField<data::Monster::Item>* monsters = nullptr;
};

template <class Items>
void PushItems(lua_State* L, const Items& items) {
  lua_createtable(L, 0, 1);
  lua_createtable(L, items.size(), 0);
  for (int i = 0; i < items.size(); ++i) {
    PushRow(L, items[i]);
    lua_rawseti(L, -2, i + 1);
  }
  lua_setfield(L, -2, "items");
}

}  // namespace

namespace bind {
template <>
struct Stack<RowView> {
  static void push(lua_State* L, const RowView& v) {
    if (v.row)
      PushRow(L, *v.row);
    else
      lua_pushnil(L);
  }
};
template <>
struct Stack<TableView> {
  static void push(lua_State* L, const TableView& v) {
    if (v.creatures)
      PushItems(L, *v.creatures);
    else if (v.monsters)
      PushItems(L, *v.monsters);
    else
      lua_pushnil(L);
  }
};
}  // namespace bind

namespace {

TableView ViewOf(const CreatureScheme& s) { return {s.data_ ? &s.data_->items() : nullptr, nullptr}; }
TableView ViewOf(const MonsterScheme& s) { return {nullptr, s.data_ ? &s.data_->items() : nullptr}; }

template <class S>
void BindScheme(lua_State* L, const char* name) {
  bind::Class<S>(L, name)
      .StaticProperty("Instance", [] { return &S::Instance(); })
      .Static("GetInstance", [] { return &S::Instance(); })
      .Method("Load", [](S& s) { return s.Load(); })
      .Method("GetItem", [](const S& s, int id) { return RowView{s.GetItem(id)}; })
      .Property("data_", [](const S& s) { return ViewOf(s); })
      .Property("id_index_map_", [](const S& s) { return s.id_index_map_; });
}

}  // namespace

void RegisterCreatureSchemes(LuaState& lua) {
  BindScheme<CreatureScheme>(lua.L(), "CreatureScheme");
  BindScheme<MonsterScheme>(lua.L(), "MonsterScheme");
}

}  // namespace lt
