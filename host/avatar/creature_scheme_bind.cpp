// The script API of the creature and monster tables: `CreatureScheme.Instance:Load()`,
// `:GetItem(id)` (a row as a table of its fields by name, or nil), `data_` ({items = {row, ...}}, nil before
// loading) and `id_index_map_` (ID -> 0-based position in items).
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "host/avatar/creature_scheme.h"
#include "host/avatar/register_avatar.h"
#include "host/logic/message_row.h"

namespace lt {
namespace {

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
    PushMessageRow(L, items[i]);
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
      PushMessageRow(L, *v.row);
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
