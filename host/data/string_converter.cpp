/*
 * Finds the narrowest kind that holds a field's text without changing its value. ConvertString
 * trims a view of the text and tries numbers, then booleans, then a single character, and
 * otherwise leaves a String. ConvertNumber tries integers first, then float, double and decimal. A
 * float or double is accepted when its shortest printed form and the text reduce to the same
 * Canonical, so "1.50" and "1.5" count as equal. The original, untrimmed text stays in the result
 * whichever kind wins.
 */
#include "host/data/string_converter.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace lt {
namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Returns a view into the caller's text, valid only as long as that text is.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A decimal number reduced to its significant digits: value = 0.d1d2d3... x 10^exponent.
// Zero has no digits. Two texts denote the same number exactly when these are equal.
struct Canonical {
  bool negative = false;
  std::string digits;
  long exponent = 0;
  bool operator==(const Canonical&) const = default;
};

// Parses [sign] (digits [. digits] | . digits) [(e|E) [sign] digits] with nothing around it;
// `allowExponent` false refuses the exponent part.
std::optional<Canonical> ParseDecimalText(std::string_view s, bool allowExponent) {
  Canonical c;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) c.negative = s[i++] == '-';
  std::string mantissa;
  long pointAt = -1;
  size_t digitsSeen = 0;
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i])) {
      mantissa += s[i];
      ++digitsSeen;
    } else if (s[i] == '.' && pointAt < 0) {
      pointAt = static_cast<long>(mantissa.size());
    } else {
      break;
    }
  }
  // At least one digit is required, so "." and "+" alone are refused.
  if (digitsSeen == 0) return std::nullopt;
  long exp10 = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    if (!allowExponent) return std::nullopt;
    ++i;
    bool negExp = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negExp = s[i++] == '-';
    if (i >= s.size() || !IsDigit(s[i])) return std::nullopt;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      // Growth stops once the value reaches 100000000, so it never passes 999999999 and fits a
      // 32-bit long; the remaining digits are still consumed.
      if (exp10 < 100000000) exp10 = exp10 * 10 + (s[i] - '0');
    }
    if (negExp) exp10 = -exp10;
  }
  // Anything left over, such as a second point or a letter, refuses the whole text.
  if (i != s.size()) return std::nullopt;
  if (pointAt < 0) pointAt = static_cast<long>(mantissa.size());
  size_t first = mantissa.find_first_not_of('0');
  if (first == std::string::npos) return c;  // zero: no digits
  size_t last = mantissa.find_last_not_of('0');
  c.digits = mantissa.substr(first, last - first + 1);
  // "12.50" has mantissa 1250 and pointAt 2, giving digits 125 and exponent 2. "0.005" has
  // mantissa 0005, pointAt 1 and first 3, giving digits 5 and exponent -2.
  c.exponent = pointAt - static_cast<long>(first) + exp10;
  return c;
}

// Without a precision, to_chars writes the shortest text that reads back as the same value. That
// may be in exponent form, so the parse allows one. Callers check for a finite value first.
template <class F>
std::optional<Canonical> ShortestText(F value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  if (r.ec != std::errc()) return std::nullopt;
  return ParseDecimalText(std::string_view(buf, static_cast<size_t>(r.ptr - buf)), true);
}

// A sign is accepted before Infinity but not before NaN, and the short form "inf" is refused and
// stays text.
bool IsNamedFloat(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    return EqualsNoCase(s.substr(1), "Infinity");
  }
  return EqualsNoCase(s, "NaN") || EqualsNoCase(s, "Infinity");
}

// The magnitude of an integer text ([sign] digits, blanks trimmed), when it fits 64 bits.
struct IntegerText {
  bool negative = false;
  uint64_t magnitude = 0;
};
std::optional<IntegerText> ParseInteger(std::string_view s) {
  IntegerText t;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) t.negative = s[i++] == '-';
  if (i >= s.size()) return std::nullopt;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(s[i] - '0');
    // Tests before multiplying, so the magnitude cannot wrap. At 1844674407370955161 a next digit
    // of 5 still fits 64 bits, while 6 is refused.
    if (t.magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    t.magnitude = t.magnitude * 10 + d;
  }
  return t;
}

// One code point of the basic plane, as UTF-8.
bool IsOneBasicCharacter(std::string_view s) {
  if (s.empty()) return false;
  const auto b = static_cast<unsigned char>(s[0]);
  // The lead byte gives the length: C3 announces two bytes. Four-byte sequences lie outside the
  // basic plane and get 0, which refuses them.
  size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 0;
  if (n == 0 || s.size() != n) return false;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return false;
  return true;
}

// 2^96: a decimal's integer mantissa is below it, with at most 28 digits after the point.
constexpr std::string_view kDecimalMantissaLimit = "79228162514264337593543950336";

bool FitsDecimal(const Canonical& c) {
  if (c.digits.empty()) return true;
  // 123.45 has digits 12345 and exponent 3: fraction 2, length 5. 1200 has digits 12 and exponent
  // 4: fraction 0, length 4.
  const long fraction = std::max(0L, static_cast<long>(c.digits.size()) - c.exponent);
  if (fraction > 28) return false;
  // The mantissa's digit count: from the first significant digit down to the last kept place.
  const long length = c.exponent + fraction;
  if (length < static_cast<long>(kDecimalMantissaLimit.size())) return true;
  if (length > static_cast<long>(kDecimalMantissaLimit.size())) return false;
  std::string mantissa = c.digits;
  mantissa.resize(static_cast<size_t>(length), '0');
  // Both strings have 29 digits here, so comparing them as text orders them as numbers and no wide
  // integer is needed.
  return mantissa < kDecimalMantissaLimit;
}

// A double holds every integer up to this magnitude; beyond it some are rounded, so `exact` is
// cleared and the text carries the value.
constexpr uint64_t kExactLimit = uint64_t{1} << 53;

// The narrowest numeric kind that reads `t` back exactly, into `out`; false when none does.
bool ConvertNumber(std::string_view t, CsvValue& out) {
  if (auto i = ParseInteger(t)) {
    const uint64_t m = i->magnitude;
    std::optional<CsvKind> kind;
    // "-0" takes the unsigned branch and becomes a Byte.
    if (!i->negative || m == 0) {
      if (m <= 255)
        kind = CsvKind::Byte;
      else if (m <= 32767)
        kind = CsvKind::Int16;
      else if (m <= 2147483647ULL)
        kind = CsvKind::Int32;
      else if (m <= 9223372036854775807ULL)
        kind = CsvKind::Int64;
      else
        kind = CsvKind::UInt64;
    } else {
      // The negative limits reach one further than the positive ones: -32768 is an Int16, while
      // 32768 is an Int32. Below the Int64 range no kind is set, and the text goes on to the
      // floating tries.
      if (m <= 32768)
        kind = CsvKind::Int16;
      else if (m <= 2147483648ULL)
        kind = CsvKind::Int32;
      else if (m <= 9223372036854775808ULL)
        kind = CsvKind::Int64;
    }
    if (kind) {
      out.kind = *kind;
      out.number = i->negative ? -static_cast<double>(m) : static_cast<double>(m);
      out.exact = m <= kExactLimit;
      return true;
    }
  }

  if (IsNamedFloat(t)) {
    out.kind = CsvKind::Single;
    out.number = std::strtod(std::string(t).c_str(), nullptr);
    out.exact = true;
    return true;
  }
  if (auto c = ParseDecimalText(t, true)) {
    // strtof and strtod need a terminated string, which a view into the middle of a field is not.
    const std::string s(t);
    // Any decimal of at most 6 significant digits (15 for a double) within the normal range
    // reads back exactly; only longer texts need the round trip through the shortest form.
    const long digits = static_cast<long>(c->digits.size());
    if (digits <= 6 && c->exponent > -36 && c->exponent < 38) {
      out.kind = CsvKind::Single;
      // Parsed as a double even for a Single, so "0.1" gives the double nearest 0.1 and not the
      // float's rounding of it.
      out.number = std::strtod(s.c_str(), nullptr);
      out.exact = true;
      return true;
    }
    const float f = digits <= 9 ? std::strtof(s.c_str(), nullptr) : 0.0f;
    // "16777217.0" reads as the float 16777216, whose digits differ, so it falls through to
    // Double.
    if (digits <= 9 && std::isfinite(f) && ShortestText(f) == c) {
      out.kind = CsvKind::Single;
      out.number = std::strtod(s.c_str(), nullptr);
      out.exact = true;
      return true;
    }
    const double d = std::strtod(s.c_str(), nullptr);
    // "1e400" overflows to infinity and is refused here; the decimal try takes no exponent, so it
    // ends as text.
    if (std::isfinite(d) && ShortestText(d) == c) {
      out.kind = CsvKind::Double;
      out.number = d;
      out.exact = true;
      return true;
    }
    // Reached by texts such as 0.12345678901234567890123, whose 23 digits a double cannot give
    // back. `number` is then only the nearest double.
    if (auto dc = ParseDecimalText(t, false); dc && FitsDecimal(*dc)) {
      out.kind = CsvKind::Decimal;
      out.number = d;
      out.exact = false;
      return true;
    }
  }

  // `out` is written only on the paths that return true, so the caller's String value is still
  // intact here.
  return false;
}

}  // namespace

const char* CsvKindName(CsvKind k) {
  switch (k) {
    case CsvKind::Byte:
      return "byte";
    case CsvKind::Int16:
      return "short";
    case CsvKind::Int32:
      return "int";
    case CsvKind::Int64:
      return "long";
    case CsvKind::UInt64:
      return "ulong";
    case CsvKind::Single:
      return "float";
    case CsvKind::Double:
      return "double";
    case CsvKind::Decimal:
      return "decimal";
    case CsvKind::Boolean:
      return "bool";
    case CsvKind::Char:
      return "char";
    case CsvKind::String:
      return "string";
  }
  return "string";
}

CsvKind CsvKindFromName(std::string_view name) {
  // Walks the enum by number, so String must stay the last kind and the values must have no gaps.
  // Names match with case, so "Int" gives String.
  for (int k = 0; k <= static_cast<int>(CsvKind::String); ++k)
    if (name == CsvKindName(static_cast<CsvKind>(k))) return static_cast<CsvKind>(k);
  return CsvKind::String;
}

CsvKind StringConverter::ConvertString(const std::string& text, CsvValue& out) {
  // Resets every field first, so nothing from an earlier conversion remains in `out`, and makes
  // String the result if nothing below matches.
  out = CsvValue::Text(text);
  const std::string_view t = Trim(text);
  // Only a digit, a sign, a point or a named float ("NaN", "Infinity") can start a number.
  const char c0 = t.empty() ? '\0' : t.front();
  const bool mayBeNumber =
      IsDigit(c0) || c0 == '+' || c0 == '-' || c0 == '.' || c0 == 'N' || c0 == 'n' || c0 == 'I' || c0 == 'i';
  if (mayBeNumber && ConvertNumber(t, out)) return out.kind;
  if (EqualsNoCase(t, "true") || EqualsNoCase(t, "false")) {
    out.kind = CsvKind::Boolean;
    out.boolean = EqualsNoCase(t, "true");
    return out.kind;
  }
  // Tests the untrimmed text: a lone blank is a Char, while a letter with blanks around it stays a
  // String. A single digit has already become a Byte.
  if (IsOneBasicCharacter(text)) {
    out.kind = CsvKind::Char;
    return out.kind;
  }
  return CsvKind::String;
}

CsvKind StringConverter::FindCommonType(CsvKind a, CsvKind b) {
  // Relies on the enum order, with the numeric kinds first and Decimal last among them. Byte with
  // Int16 gives Int16; Boolean with Int32 gives String.
  const auto numeric = [](CsvKind k) { return k <= CsvKind::Decimal; };
  if (numeric(a) && numeric(b)) return a > b ? a : b;
  if (a == b && (a == CsvKind::Boolean || a == CsvKind::Char)) return a;
  return CsvKind::String;
}

}  // namespace lt
