// The script API of the CSV tables: CSVReader, DataTable, DataRow and StringConverter.
//
// Field values arrive as Lua values: numbers for the numeric kinds whose value a Lua number
// holds exactly, booleans, and text for everything else (strings, characters, decimals and
// 64-bit integers past 2^53, so no digit is lost). Rows and tables are shared objects: a row
// kept by a script stays valid after its table is gone (its `Table` then reads nil).
// Row positions are counted from 0 as in the C++ API (`table:Get(0)` is the first row); the
// lists `Rows`, `Columns`, `ItemArray` and `types_` arrive as Lua arrays from 1.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bind/arg_kinds.h"
#include "bind/class_builder.h"
#include "host/data/csv_reader.h"
#include "host/data/data_bind.h"

namespace lt {
namespace bind {
template <>
struct Stack<CsvValue> {
  static void push(lua_State* L, const CsvValue& v) {
    if (v.kind == CsvKind::Boolean)
      lua_pushboolean(L, v.boolean);
    else if (v.kind <= CsvKind::Decimal && v.exact)
      lua_pushnumber(L, v.number);
    else
      lua_pushlstring(L, v.text.data(), v.text.size());
  }
  static bool is(lua_State* L, int idx) {
    const int t = lua_type(L, idx);
    return t == LUA_TNUMBER || t == LUA_TSTRING || t == LUA_TBOOLEAN;
  }
  // A script value as a field: text stays text, numbers and booleans take their kind.
  static CsvValue check(lua_State* L, int idx) {
    CsvValue v;
    if (lua_type(L, idx) == LUA_TBOOLEAN) {
      v.kind = CsvKind::Boolean;
      v.boolean = lua_toboolean(L, idx) != 0;
      v.text = v.boolean ? "True" : "False";
    } else if (lua_type(L, idx) == LUA_TNUMBER) {
      StringConverter::ConvertString(Stack<std::string>::check(L, idx), v);
    } else {
      v.text = Stack<std::string>::check(L, idx);
    }
    return v;
  }
};
// The API listing names a field value by what scripts receive.
template <>
struct KindOf<CsvValue> {
  static std::string name() { return "number|boolean|string"; }
};
}  // namespace bind

namespace {

struct LuaCsvReader {
  std::shared_ptr<CSVReader> r;
};
struct LuaDataTable {
  std::shared_ptr<DataTable> t;
};
struct LuaDataRow {
  std::shared_ptr<DataRow> r;
};

std::vector<LuaDataRow> RowsOf(const DataTable& t) {
  std::vector<LuaDataRow> out;
  out.reserve(t.Rows.size());
  for (const auto& r : t.Rows) out.push_back({r});
  return out;
}

std::string RequiredText(lua_State* L, int idx, const char* missing) {
  if (bind::IsNoneOrNil(L, idx)) throw std::invalid_argument(missing);
  return bind::Check<std::string>(L, idx);
}

// StringConverter.ConvertString(text) -> kind name, value
int ConvertString(lua_State* L) {
  return bind::Protect(L, "StringConverter.ConvertString", [&] {
    CsvValue v;
    const CsvKind k = StringConverter::ConvertString(bind::Check<std::string>(L, 1), v);
    lua_pushstring(L, CsvKindName(k));
    bind::Push(L, v);
    return 2;
  });
}

}  // namespace

void BindCsvTables(lua_State* L) {
  bind::Class<LuaDataRow>(L, "DataRow")
      .Property("Table",
                [](const LuaDataRow& r) -> std::optional<LuaDataTable> {
                  if (auto t = r.r->Table.lock()) return LuaDataTable{t};
                  return std::nullopt;
                })
      .Property("ItemArray", [](const LuaDataRow& r) { return r.r->ItemArray; })
      .Method("Get", [](const LuaDataRow& r, const std::string& key) { return r.r->Get(key); })
      .Method("Get", [](const LuaDataRow& r, double index) { return r.r->Get(static_cast<long>(index)); })
      .Meta("__eq", [](const LuaDataRow& a, const LuaDataRow& b) { return a.r == b.r; });

  bind::Class<LuaDataTable>(L, "DataTable")
      .Static("New", [] { return LuaDataTable{DataTable::Create()}; })
      .Property("Rows", [](const LuaDataTable& t) { return RowsOf(*t.t); })
      .Property(
          "Columns", [](const LuaDataTable& t) { return t.t->Columns; },
          [](LuaDataTable& t, std::vector<std::string> c) { t.t->Columns = std::move(c); })
      .Property("Count", [](const LuaDataTable& t) { return static_cast<int>(t.t->Rows.size()); })
      .Method("Get",
              [](const LuaDataTable& t, int index) -> std::optional<LuaDataRow> {
                if (index < 0 || static_cast<size_t>(index) >= t.t->Rows.size()) return std::nullopt;
                return LuaDataRow{t.t->Rows[static_cast<size_t>(index)]};
              })
      .Method("Add",
              [](LuaDataTable& t, std::vector<CsvValue> values) { return LuaDataRow{t.t->Add(std::move(values))}; })
      .Method("GetIndex", [](const LuaDataTable& t, const std::string& key) { return t.t->GetIndex(key); })
      .Meta("__eq", [](const LuaDataTable& a, const LuaDataTable& b) { return a.t == b.t; });

  bind::Class<LuaCsvReader>(L, "CSVReader")
      .Constant("NEWLINE", std::string(CSVReader::NEWLINE))
      .RawStatic("New",
                 [](lua_State* L) {
                   return bind::Protect(L, "CSVReader.New", [&] {
                     std::string text = RequiredText(L, 1, "Null string passed to CSVReader");
                     bind::Push(L, LuaCsvReader{std::make_shared<CSVReader>(CSVReader::FromString(std::move(text)))});
                     return 1;
                   });
                 })
      .RawStatic("FromBytes",
                 [](lua_State* L) {
                   return bind::Protect(L, "CSVReader.FromBytes", [&] {
                     std::string bytes = RequiredText(L, 1, "Null byte array passed to CSVReader");
                     bind::Push(L, LuaCsvReader{std::make_shared<CSVReader>(CSVReader::FromBytes(std::move(bytes)))});
                     return 1;
                   });
                 })
      .RawStatic("FromFile",
                 [](lua_State* L) {
                   return bind::Protect(L, "CSVReader.FromFile", [&] {
                     const std::string path = RequiredText(L, 1, "Null FileInfo passed to CSVReader");
                     bind::Push(L, LuaCsvReader{std::make_shared<CSVReader>(CSVReader::FromFile(path))});
                     return 1;
                   });
                 })
      .Static("ReadCSVFile",
              [](const std::string& filename, bool headerRow, std::optional<int> scanRows) {
                return LuaDataTable{CSVReader::ReadCSVFile(filename, headerRow, scanRows.value_or(0))};
              })
      .Method("ReadRow", [](LuaCsvReader& r) { return r.r->ReadRow(); })
      .Method("CreateDataTable", [](LuaCsvReader& r, bool headerRow,
                                    bool noteRow) { return LuaDataTable{r.r->CreateDataTable(headerRow, noteRow)}; })
      .Method("Dispose", [](LuaCsvReader& r) { r.r->Dispose(); })
      .Property("types_", [](const LuaCsvReader& r) { return r.r->types_; })
      .Property(
          "ScanRows", [](const LuaCsvReader& r) { return r.r->ScanRows; },
          [](LuaCsvReader& r, int v) { r.r->ScanRows = v; })
      .Property("currentLine", [](const LuaCsvReader& r) { return r.r->currentLine; });

  bind::Class<StringConverter>(L, "StringConverter")
      .RawStatic("ConvertString", ConvertString)
      .Static("FindCommonType", [](const std::string& a, const std::string& b) {
        return std::string(CsvKindName(StringConverter::FindCommonType(CsvKindFromName(a), CsvKindFromName(b))));
      });
}

}  // namespace lt
