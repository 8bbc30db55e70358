// Field values of the CSV tables: the kinds an unquoted field can take, the narrowest kind
// that reads a text back exactly, and the common kind of two columns' kinds.
//
// A kind fits a text only when the value of that kind denotes the same number as the text:
// "1.5" is a 32-bit float, "0.1234567891" needs a 64-bit float (a 32-bit one would keep eight
// digits), and a number past a double's digits is a decimal. Values too wide for a Lua number
// (64-bit integers past 2^53, decimals) keep their text, so no digit is ever lost.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lt {

// In promotion order for the numeric kinds (Byte .. Decimal), then the others.
enum class CsvKind { Byte, Int16, Int32, Int64, UInt64, Single, Double, Decimal, Boolean, Char, String };

// "byte", "short", "int", "long", "ulong", "float", "double", "decimal", "bool", "char", "string".
const char* CsvKindName(CsvKind k);
// The kind of a name given by CsvKindName; String for any other name.
CsvKind CsvKindFromName(std::string_view name);

struct CsvValue {
  CsvKind kind = CsvKind::String;
  std::string text;      // the field's text as read (for String: the value itself)
  double number = 0;     // Byte .. Decimal: the nearest double
  bool boolean = false;  // Boolean
  // Whether `number` holds the value exactly (integers within 2^53, floats, doubles).
  bool exact = false;

  static CsvValue Text(std::string t) {
    CsvValue v;
    v.text = std::move(t);
    return v;
  }
};

class StringConverter {
 public:
  // The first kind, in promotion order then boolean then character, that reads `text` back
  // exactly; String (the text itself) when none does. Numbers accept surrounding blanks and a
  // leading sign; booleans are "true"/"false" in any case; a character is one code point of
  // the basic plane.
  static CsvKind ConvertString(const std::string& text, CsvValue& convertedValue);
  // The kind that holds values of both kinds: the later numeric kind of two numeric kinds,
  // Boolean for two booleans, Char for two characters, String otherwise.
  static CsvKind FindCommonType(CsvKind typeA, CsvKind typeB);
};

}  // namespace lt
