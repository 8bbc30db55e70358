/*
 * Splits CSV text held whole in memory into rows of typed values and gathers them into a table
 * whose rows can be asked for a column by name. ReadRow moves pos_ through source_ one CR LF line
 * at a time, and ReadNextField moves a second position through that line. CreateDataTable drives
 * ReadRow and fills types_ from row 3, so empty fields depend on the column kinds only in the rows
 * read after it.
 */
#include "host/data/csv_reader.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace lt {
namespace {

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Without this the mark would become part of the first column's name, and a lookup of that name
// would find nothing.
std::string WithoutByteOrderMark(std::string s) {
  if (s.size() >= 3 && static_cast<unsigned char>(s[0]) == 0xEF && static_cast<unsigned char>(s[1]) == 0xBB &&
      static_cast<unsigned char>(s[2]) == 0xBF)
    s.erase(0, 3);
  return s;
}

}  // namespace

// A missing column gives index -1, which the overload below turns into the empty text, as does an
// expired table.
CsvValue DataRow::Get(const std::string& key) const {
  auto table = Table.lock();
  return table ? Get(table->GetIndex(key)) : CsvValue::Text("");
}

CsvValue DataRow::Get(long index) const {
  if (index < 0 || static_cast<size_t>(index) >= ItemArray.size()) return CsvValue::Text("");
  return ItemArray[static_cast<size_t>(index)];
}

// The row's link back is weak, so a table and its rows do not keep each other alive.
// weak_from_this needs a table owned by a shared_ptr, which Create guarantees.
std::shared_ptr<DataRow> DataTable::Add(std::vector<CsvValue> readRow) {
  auto row = std::make_shared<DataRow>(weak_from_this(), std::move(readRow));
  Rows.push_back(row);
  return row;
}

int DataTable::GetIndex(const std::string& key) const {
  for (size_t i = 0; i < Columns.size(); ++i)
    if (EqualsNoCase(Columns[i], key)) return static_cast<int>(i);
  return -1;
}

CSVReader CSVReader::FromString(std::string csvData) { return CSVReader(std::move(csvData)); }

CSVReader CSVReader::FromBytes(std::string bytes) { return CSVReader(WithoutByteOrderMark(std::move(bytes))); }

CSVReader CSVReader::FromFile(const std::string& path) {
  // Binary mode keeps CR LF pairs intact on Windows; text mode would turn them into LF and leave
  // no row ends to find.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("CSVReader: cannot open " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw std::runtime_error("CSVReader: cannot read " + path);
  return CSVReader(WithoutByteOrderMark(ss.str()));
}

CsvValue CSVReader::EmptyFieldValue(size_t column) const {
  // A column past the kinds line has no kind; its empty field reads as the empty text.
  if (column >= types_.size() || EqualsNoCase(types_[column], "string")) return CsvValue::Text("");
  return CsvValue::Text("0");
}

// The field starting at `at`; leaves `at` past the field and the comma after it.
CsvValue CSVReader::ReadNextField(const std::string& line, size_t& at) {
  // Reads line[at] unchecked, so the caller must pass a position inside the line. In `12,ab` from
  // 0 the comma is at 2, the text is "12" and `at` becomes 3.
  if (line[at] != '"') {
    size_t comma = line.find(',', at);
    std::string text = line.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    at = comma == std::string::npos ? line.size() : comma + 1;
    CsvValue v;
    StringConverter::ConvertString(text, v);
    return v;
  }
  std::string text;
  size_t i = at + 1;
  for (;;) {
    if (i >= line.size()) throw CsvFormatError("Invalid CSV format: " + line);
    if (line[i] == '"') {
      if (i + 1 < line.size() && line[i + 1] == '"') {
        text += '"';
        i += 2;
        continue;
      }
      break;  // the closing quote
    }
    text += line[i++];
  }
  // After the closing quote: a comma, or the end of the line.
  const size_t after = i + 1;
  if (after < line.size() && line[after] != ',')
    throw CsvFormatError("Invalid CSV format: " + line.substr(0, after + 1));
  at = after < line.size() ? after + 1 : line.size();
  // Quoted text skips the converter, so "12" in quotes stays a string.
  return CsvValue::Text(std::move(text));
}

std::optional<std::vector<CsvValue>> CSVReader::ReadRow() {
  if (!open_ || pos_ >= source_.size()) return std::nullopt;
  const size_t end = source_.find(NEWLINE, pos_);
  const std::string line = end == std::string::npos ? source_.substr(pos_) : source_.substr(pos_, end - pos_);
  // The 2 is the length of NEWLINE. The position moves on before parsing, so after a format error
  // the next call starts at the following line.
  pos_ = end == std::string::npos ? source_.size() : end + 2;
  std::vector<CsvValue> row;
  row.reserve(std::max(types_.size(), last_row_size_));
  size_t at = 0;
  try {
    while (at < line.size()) {
      // row.size() is the column of the field being read, because each field pushes one value. An
      // empty line skips the loop and gives a row with no values, not the end of the source.
      if (line[at] == ',' && !types_.empty()) {
        row.push_back(EmptyFieldValue(row.size()));
        ++at;
        continue;
      }
      row.push_back(ReadNextField(line, at));
    }
  } catch (const CsvFormatError&) {
    // ReadNextField changes `at` only on success, so it still marks the start of the failed field.
    currentLine = line.substr(at);  // the unread rest, from the field that failed
    throw;
  }
  currentLine.clear();
  last_row_size_ = row.size();
  return row;
}

std::shared_ptr<DataTable> CSVReader::CreateDataTable(bool headerRow, bool noteRow) {
  auto table = DataTable::Create();
  for (int rowNumber = 1;; ++rowNumber) {
    auto row = ReadRow();
    if (!row) break;
    // The note row is still read and counted, so a format error in it is thrown even when the row
    // is dropped.
    if (rowNumber == 2 && !noteRow) continue;
    if (rowNumber == 3)
      for (const CsvValue& v : *row) types_.push_back(v.text);
    table->Add(std::move(*row));
  }
  // The name row stays in Rows: with the notes dropped, names are at 0, kinds at 1 and the first
  // data row at 2.
  if (headerRow && !table->Rows.empty())
    for (const CsvValue& v : table->Rows.front()->ItemArray) table->Columns.push_back(v.text);
  return table;
}

std::shared_ptr<DataTable> CSVReader::ReadCSVFile(const std::string& filename, bool headerRow, int scanRows) {
  CSVReader reader = FromFile(filename);
  reader.ScanRows = scanRows;
  try {
    auto table = reader.CreateDataTable(headerRow, false);
    reader.Dispose();
    return table;
  } catch (...) {
    reader.Dispose();
    throw;
  }
}

void CSVReader::Dispose() {
  open_ = false;
  source_.clear();
  source_.shrink_to_fit();
  pos_ = 0;
}

}  // namespace lt
