// Comma-separated tables: CSVReader reads rows from a file, a string or bytes; DataTable and
// DataRow hold them with named columns.
//
// A table's first line holds the column names, its second free notes, its third the kind of
// each column ("int", "string", ...); the kinds decide what an empty field reads as in later
// rows ("" in a string column, the text "0" otherwise). Only CR LF ends a row: a lone LF or CR
// stays inside the row's text. Quoted fields read the usual way: a doubled quote inside stands
// for one quote, the field ends at a single closing quote followed by a comma or the line's
// end, and its value is always text. Anything else is a format error naming the line.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/data/string_converter.h"

namespace lt {

class DataTable;

class CsvFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DataRow {
 public:
  DataRow(std::weak_ptr<DataTable> table, std::vector<CsvValue> items)
      : Table(std::move(table)), ItemArray(std::move(items)) {}
  // The value of the column named `key` (case-insensitive), or at `index`; the empty text
  // when there is no such column or value.
  CsvValue Get(const std::string& key) const;
  CsvValue Get(long index) const;

  std::weak_ptr<DataTable> Table;
  std::vector<CsvValue> ItemArray;
};

class DataTable : public std::enable_shared_from_this<DataTable> {
 public:
  static std::shared_ptr<DataTable> Create() { return std::shared_ptr<DataTable>(new DataTable()); }
  // Wraps the values in a new row that points back to this table, appended to Rows.
  std::shared_ptr<DataRow> Add(std::vector<CsvValue> readRow);
  // The first column whose name equals `key` ignoring ASCII case; -1 when none does.
  int GetIndex(const std::string& key) const;

  std::vector<std::shared_ptr<DataRow>> Rows;
  std::vector<std::string> Columns;

 private:
  DataTable() = default;
};

class CSVReader {
 public:
  static constexpr const char* NEWLINE = "\r\n";

  // From a string, as it is.
  static CSVReader FromString(std::string csvData);
  // From bytes: a UTF-8 byte-order mark at the start is skipped.
  static CSVReader FromBytes(std::string bytes);
  // From a file (read whole; a byte-order mark skipped). Throws std::runtime_error naming the
  // file when it cannot be read.
  static CSVReader FromFile(const std::string& path);

  // The next row's values, or none at the end of the source. Throws CsvFormatError
  // "Invalid CSV format: <line up to where the scan stopped>".
  std::optional<std::vector<CsvValue>> ReadRow();
  // Reads the rest of the source into a table (rows 1 and 3 always kept, row 2 when
  // `noteRow`; row 3's texts become the column kinds); `headerRow` names the columns after
  // row 1.
  std::shared_ptr<DataTable> CreateDataTable(bool headerRow, bool noteRow);
  // Opens `filename`, builds a table without the note row, and closes the reader on every path.
  static std::shared_ptr<DataTable> ReadCSVFile(const std::string& filename, bool headerRow, int scanRows = 0);
  void Dispose();

  std::vector<std::string> types_;
  int ScanRows = 0;
  std::string currentLine;

 private:
  explicit CSVReader(std::string source) : source_(std::move(source)) {}
  CsvValue EmptyFieldValue(size_t column) const;
  CsvValue ReadNextField(const std::string& line, size_t& at);

  std::string source_;
  size_t pos_ = 0;
  size_t last_row_size_ = 0;  // a hint for the next row's size
  bool open_ = true;
};

}  // namespace lt
