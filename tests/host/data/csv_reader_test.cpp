// The CSV tables: the kind each field text takes, the common kind of two kinds, and reading
// rows and tables from strings, bytes and files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "host/data/csv_reader.h"
#include "tests/support/temp_dir.h"

namespace lt {
namespace {

// Feeds small CSV texts through the converter and the reader and compares the results as short
// strings such as "byte:7". The two helpers turn a value or a row into that form, so one
// comparison covers both kind and text. The tests go from single fields to rows, then to whole
// tables with their header and kinds lines, and finally to files on disk. They share no state:
// each builds its own reader, and the file tests use their own temporary directory.
std::string Shown(const CsvValue& v) {
  std::string kind = CsvKindName(v.kind);
  if (v.kind == CsvKind::Boolean) return kind + ":" + (v.boolean ? "true" : "false");
  return kind + ":" + v.text;
}

// A bar goes before each value except the first, which is recognised by the string still being
// empty. That works because a shown value contains at least its kind and a colon, so even an empty
// field leaves text behind: two empty fields give "string:|string:".
std::string ShownRow(const std::vector<CsvValue>& row) {
  std::string s;
  for (const CsvValue& v : row) s += (s.empty() ? "" : "|") + Shown(v);
  return s;
}

// Bounds are tested from both sides: 255 is still a Byte, while 256 and -1 need Int16 because Byte
// has no negative values. One past the Int64 maximum moves to UInt64, but one below its minimum
// has no wider integer and becomes Decimal. For fractions the value counts, not the spelling, so
// "1.50" is a Single.
TEST(StringConverterTest, EachTextTakesTheNarrowestKindThatReadsItBackExactly) {
  struct Case {
    const char* text;
    CsvKind kind;
  } cases[] = {
      {"7", CsvKind::Byte},
      {"255", CsvKind::Byte},
      {"-0", CsvKind::Byte},
      {"256", CsvKind::Int16},
      {"-1", CsvKind::Int16},
      {"70000", CsvKind::Int32},
      {"-2147483648", CsvKind::Int32},
      {"2147483648", CsvKind::Int64},
      {"9223372036854775808", CsvKind::UInt64},
      {"-9223372036854775809", CsvKind::Decimal},
      {" 12 ", CsvKind::Byte},
      {"1.5", CsvKind::Single},
      {"0.1", CsvKind::Single},
      {"1.50", CsvKind::Single},
      {"1e3", CsvKind::Single},
      {"0.1234567891", CsvKind::Double},  // a 32-bit float keeps eight digits of it
      {"3.141592653589793", CsvKind::Double},
      {"1e300", CsvKind::Double},
      {"0.12345678901234567890123", CsvKind::Decimal},
      {"1e400", CsvKind::String},  // no kind holds it; it stays text
      {"NaN", CsvKind::Single},
      {"true", CsvKind::Boolean},
      {"FALSE", CsvKind::Boolean},
      {"x", CsvKind::Char},
      {"\xe4\xb8\xad", CsvKind::Char},  // one character of the basic plane
      {"", CsvKind::String},
      {"ab", CsvKind::String},
      {"1.2.3", CsvKind::String},
      {"0x10", CsvKind::String},
  };
  for (const Case& c : cases) {
    CsvValue v;
    EXPECT_EQ(CsvKindName(StringConverter::ConvertString(c.text, v)), std::string(CsvKindName(c.kind))) << c.text;
    EXPECT_EQ(v.kind, c.kind) << c.text;
    // The text is kept as written even when the kind comes from the number inside it: " 12 " is a
    // Byte but keeps its spaces.
    EXPECT_EQ(v.text, c.text);
  }
  CsvValue v;
  StringConverter::ConvertString("0.1234567891", v);
  EXPECT_DOUBLE_EQ(v.number, 0.1234567891);
  EXPECT_TRUE(v.exact);
  StringConverter::ConvertString("9007199254740993", v);  // 2^53 + 1: a double cannot hold it
  // The kind follows the integer range, so losing precision in the double doesn't change it; only
  // the exact flag reports the loss.
  EXPECT_EQ(v.kind, CsvKind::Int64);
  EXPECT_FALSE(v.exact);
}

// Numbers widen to the later kind, and any fractional kind wins over an integer one, as UInt64
// with Single shows. Boolean and Char match only themselves and otherwise fall back to String.
// Each pair is tried in both orders, since the result must not depend on which comes first.
TEST(StringConverterTest, CommonKindsFollowThePromotionOrder) {
  using K = CsvKind;
  struct Case {
    K a, b, common;
  } cases[] = {
      {K::Byte, K::Int32, K::Int32},       {K::Int64, K::Int16, K::Int64},       {K::UInt64, K::Single, K::Single},
      {K::Double, K::Decimal, K::Decimal}, {K::Boolean, K::Boolean, K::Boolean}, {K::Char, K::Char, K::Char},
      {K::Boolean, K::Byte, K::String},    {K::Char, K::String, K::String},      {K::String, K::String, K::String},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringConverter::FindCommonType(c.a, c.b), c.common) << CsvKindName(c.a) << "+" << CsvKindName(c.b);
    EXPECT_EQ(StringConverter::FindCommonType(c.b, c.a), c.common);
  }
}

TEST(CsvReaderTest, RowsSplitOnCommasAndEndOnlyAtCrLf) {
  struct Case {
    const char* source;
    std::vector<std::string> rows;
  } cases[] = {
      {"1,ab,2.5\r\nx,true\r\n", {"byte:1|string:ab|float:2.5", "char:x|bool:true"}},
      {"a,b,\r\n", {"char:a|char:b"}},                    // a final comma adds no field
      {"a\nb,c\r\nd", {"string:a\nb|char:c", "char:d"}},  // a lone LF stays inside the row
      {"a,,b", {"char:a|string:|char:b"}},                // before a kinds line: the empty text
      {"\"a\"\"b\",\"\"", {"string:a\"b|string:"}},       // a doubled quote is one quote
      {"\"5\",5", {"string:5|byte:5"}},                   // a quoted number stays text
      {"\",a\",b", {"string:,a|char:b"}},                 // a comma inside quotes
      {"\"say \"\"hi\"\", x\",y", {"string:say \"hi\", x|char:y"}},
      {",", {"string:"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    CSVReader r = CSVReader::FromString(c.source);
    std::vector<std::string> got;
    while (auto row = r.ReadRow()) got.push_back(ShownRow(*row));
    EXPECT_EQ(got, c.rows) << c.source;
  }
}

// The message carries the row's text up to where reading failed. An unclosed quote runs to the end
// of the input, whereas in the second case the stray c after the closing quote stops it, so ",d"
// is not in the message.
TEST(CsvReaderTest, MalformedQuotedFieldsAreFormatErrorsNamingTheLine) {
  struct Case {
    const char* source;
    const char* message;
  } cases[] = {
      {"1,\"abc", "Invalid CSV format: 1,\"abc"},
      {"\"ab\"c,d", "Invalid CSV format: \"ab\"c"},
  };
  for (const Case& c : cases) {
    CSVReader r = CSVReader::FromString(c.source);
    try {
      r.ReadRow();
      ADD_FAILURE() << c.source;
    } catch (const CsvFormatError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Here an empty field under int reads as the text "0" with kind String, and under string it stays
// empty. The last row ends in a comma, which adds no field, so it has two values for three
// columns. In the second table the flags are swapped: no column names are taken and all four lines
// stay as rows, which puts the data at index 3.
TEST(CsvReaderTest, TheKindsLineDecidesEmptyFieldsOfLaterRows) {
  CSVReader r = CSVReader::FromString("id,Name,note\r\nfree notes\r\nint,string,string\r\n1,,ab\r\n,x,\r\n");
  auto t = r.CreateDataTable(true, false);
  ASSERT_EQ(t->Rows.size(), 4u);  // the notes row is skipped
  EXPECT_EQ(ShownRow(t->Rows[1]->ItemArray), "string:int|string:string|string:string");
  EXPECT_EQ(ShownRow(t->Rows[2]->ItemArray), "byte:1|string:|string:ab");
  EXPECT_EQ(ShownRow(t->Rows[3]->ItemArray), "string:0|char:x");
  EXPECT_EQ(r.types_, (std::vector<std::string>{"int", "string", "string"}));
  EXPECT_EQ(t->Columns, (std::vector<std::string>{"id", "Name", "note"}));

  CSVReader r2 = CSVReader::FromString("a,b,c\r\nn\r\nint,int,string\r\n1,,ab\r\n");
  auto t2 = r2.CreateDataTable(false, true);
  ASSERT_EQ(t2->Rows.size(), 4u);
  EXPECT_TRUE(t2->Columns.empty());
  EXPECT_EQ(ShownRow(t2->Rows[3]->ItemArray), "byte:1|string:0|string:ab");
}

TEST(CsvReaderTest, RowsAreFoundByColumnNameIgnoringCase) {
  // The reader is a temporary that is gone after this statement, so the table must stand on its
  // own. The row reference below stays valid because t keeps the table alive.
  auto t = CSVReader::FromString("id,name\r\nn\r\nint,string\r\n7,Bob\r\n").CreateDataTable(true, false);
  const DataRow& row = *t->Rows.back();
  EXPECT_EQ(t->GetIndex("NAME"), 1);
  EXPECT_EQ(t->GetIndex("missing"), -1);
  EXPECT_EQ(Shown(row.Get("Name")), "string:Bob");
  EXPECT_EQ(Shown(row.Get("missing")), "string:");
  // An index outside the row, on either side, gives an empty String value instead of failing, the
  // same answer as for an unknown column name.
  EXPECT_EQ(Shown(row.Get(5)), "string:");
  EXPECT_EQ(Shown(row.Get(-1)), "string:");
  EXPECT_EQ(row.Table.lock(), t);
}

TEST(CsvReaderTest, ByteOrderMarksAreSkippedInFilesAndBytesOnly) {
  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_EQ(ShownRow(*CSVReader::FromBytes(bom + "a,b").ReadRow()), "char:a|char:b");
  EXPECT_EQ(ShownRow(*CSVReader::FromBytes("ab").ReadRow()), "string:ab");  // shorter than a mark
  // Two of the three mark bytes are not a mark, so they stay in the field as text.
  EXPECT_EQ(ShownRow(*CSVReader::FromBytes("\xEF\xBB").ReadRow()), "string:\xEF\xBB");

  test::TempDir dir;
  const std::string path = (dir.path() / "t.csv").string();
  // The stream is a temporary, so the file is flushed and closed before it is read back. Binary
  // mode keeps the CR LF pairs as written on every platform.
  std::ofstream(path, std::ios::binary) << bom << "id,name\r\nn\r\nint,string\r\n3,c\r\n";
  auto t = CSVReader::ReadCSVFile(path, true);
  EXPECT_EQ(t->Columns.front(), "id");
  EXPECT_EQ(t->Rows.size(), 3u);
  try {
    CSVReader::ReadCSVFile((dir.path() / "missing.csv").string(), true);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("missing.csv"), std::string::npos);
  }
}

// A file written by another CSV writer (Python's csv module, which quotes only where needed,
// doubles quotes and ends rows with CR LF) reads back as the texts it was given.
TEST(CsvReaderTest, AFileWrittenByAnotherWriterReadsBack) {
  test::TempDir dir;
  const std::string path = (dir.path() / "py.csv").string();
  // The script passes through C++, the shell and Python, hence the layered escapes: the doubled
  // backslash in line\\none reaches Python as \n and becomes a line feed inside the field. Opening
  // with newline='' stops Python from translating the row endings. The test needs python3 on the
  // path.
  const std::string cmd =
      "python3 -c \"import csv,sys\n"
      "rows=[['id','text'],['n',''],['int','string'],['1','a,b'],['2','say \\\"hi\\\"'],"
      "['3','line\\none'],['4',''],['5',' spaced ']]\n"
      "w=csv.writer(open(sys.argv[1],'w',newline=''))\n"
      "w.writerows(rows)\" '" +
      path + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  auto t = CSVReader::ReadCSVFile(path, true);
  ASSERT_EQ(t->Rows.size(), 7u);  // the notes row is skipped
  const std::vector<std::string> texts = {"a,b", "say \"hi\"", "line\none", "", " spaced "};
  for (size_t i = 0; i < texts.size(); ++i) {
    // The header and kinds rows come first, so data starts at index 2 and the row at i + 2 has id
    // i + 1.
    const DataRow& row = *t->Rows[i + 2];
    // For id 4 the writer ends the row right after the comma, so the row has one field; the lookup
    // falls past its end and still gives the expected empty text.
    EXPECT_EQ(row.Get("text").text, texts[i]) << i;
    EXPECT_EQ(row.Get("id").number, static_cast<double>(i + 1));
  }
}

}  // namespace
}  // namespace lt
