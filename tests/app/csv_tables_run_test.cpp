// The CSV tables seen by a script through the real lanthorn: a table read from a string and from
// a file, the kinds line's empty values, lookups by column name, field kinds and values, the
// format error and the missing-argument errors.
#include <fstream>

#include "tests/app/run_fixture.h"

namespace lt::testing {
namespace {

// Runs one script in lanthorn and judges it by what it prints. The script's check function prints
// a verdict and carries on after a failure, so one run can report several broken behaviours. A
// script that stops early prints no FAIL, which is why the C++ side also wants the full number of
// ok lines and the closing done.
class CsvTablesRunTest : public RunFixture {};

TEST_F(CsvTablesRunTest, ScriptsReadTablesRowsAndFieldKinds) {
  {
    std::ofstream f(dir_ / "items.csv", std::ios::binary);
    // The first three bytes are the UTF-8 byte order mark. The reader has to drop them, since the
    // script expects the first column to be plain "id".
    f << "\xEF\xBB\xBF"
      << "id,Name,price\r\nnotes\r\nint,string,double\r\n1,Sword,12.5\r\n2,,0.1234567891\r\n";
  }
  // Count is 4 for five lines of text: the names, the kinds and two data rows stay, so the data
  // sits at Get(2) and Get(3). An empty field follows its column's kind: "0" under int, "" under
  // string.
  Script("Main.lua", R"lua(
    local function check(name, ok) print((ok and "ok " or "FAIL ") .. name) end
    local r = CSVReader.New("id,Name\r\nnotes\r\nint,int,string\r\n1,,ab\r\n\"a\"\"b\",\"5\"\r\n")
    local t = r:CreateDataTable(true, false)
    r:Dispose()
    check("rows without the notes row", t.Count == 4 and #t.Rows == 4)
    check("column kinds", #r.types_ == 3 and r.types_[2] == "int")
    local row = t:Get(2)
    check("number, zero text, text", row:Get(0) == 1 and row:Get(1) == "0" and row:Get(2) == "ab")
    check("quoted fields are text", t:Get(3):Get(0) == 'a"b' and t:Get(3):Get(1) == "5")
    check("lookup ignores case", row:Get("NAME") == "0" and t:GetIndex("name") == 1)
    check("missing column or index", row:Get("nope") == "" and row:Get(9) == "" and t:Get(9) == nil)
    check("row knows its table", row.Table == t)

    local f = CSVReader.ReadCSVFile(CSV_PATH, true)
    check("file with a mark", f.Columns[1] == "id" and f.Count == 4)
    check("price kept exactly", f:Get(3):Get("price") == 0.1234567891 and f:Get(3):Get("Name") == "")

    local kind, v = StringConverter.ConvertString("0.1234567891")
    check("double kind", kind == "double" and v == 0.1234567891)
    kind, v = StringConverter.ConvertString("7")
    check("byte kind", kind == "byte" and v == 7)
    kind, v = StringConverter.ConvertString("x")
    check("char kind", kind == "char" and v == "x")
    kind, v = StringConverter.ConvertString("True")
    check("bool kind", kind == "bool" and v == true)
    check("common kind", StringConverter.FindCommonType("byte", "float") == "float"
      and StringConverter.FindCommonType("bool", "byte") == "string")

    local ok, err = pcall(function() return CSVReader.New("1,\"open"):ReadRow() end)
    check("format error", not ok and string.find(err, 'Invalid CSV format: 1,"open', 1, true) ~= nil)
    ok, err = pcall(CSVReader.New, nil)
    check("missing string", not ok and string.find(err, "Null string passed to CSVReader", 1, true) ~= nil)
    ok, err = pcall(CSVReader.FromFile, nil)
    check("missing file", not ok and string.find(err, "Null FileInfo passed to CSVReader", 1, true) ~= nil)
    local added = t:Add({3, "x", true})
    check("added row", t.Count == 5 and added:Get(2) == true)
    print("done")
    function Main_Update() end
  )lua");
  Script("SceneManager.lua", "return {}");
  // The file's path reaches the script as a global set by a first script line.
  const std::string main = ReadFile(scripts() / "Main.lua");
  // Main.lua is read back before it is written again with the extra line in front. Lua's long
  // brackets take the path literally, so backslashes and quotes need no escaping.
  Script("Main.lua", "CSV_PATH = [[" + (dir_ / "items.csv").string() + "]]\n" + main);
  RunResult r = Lanthorn({"--no-update", "--scripts", scripts().string(), "--persistent", persistent().string(),
                          "--fps", "0", "--fixed-delta", "0.0333", "--frames", "60"});
  const std::string all = r.out + r.err;
  EXPECT_EQ(r.code, 0) << all;
  EXPECT_EQ(Occurrences(all, "FAIL"), 0u) << all;
  // One for each check in the script; adding or removing a check there changes this number.
  EXPECT_EQ(Occurrences(all, "ok "), 18u) << all;
  EXPECT_NE(all.find("done"), std::string::npos) << all;
}

}  // namespace
}  // namespace lt::testing
