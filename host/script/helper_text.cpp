// Helper's text operations: parsing of separated lists, the parameter and prize forms, and
// text indexed by UTF-16 code unit. Every failure throws std::invalid_argument naming the
// piece or index at fault; nothing here can read outside its input.
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "host/script/helper.h"

namespace lt {
namespace {

// Splits at every `sep`, keeping empty pieces ("a;;b" -> a, "", b; "" -> one empty piece).
std::vector<std::string_view> Split(std::string_view s, char sep) {
  // The pieces are views into the caller's text, so they must not outlive it.
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      // What follows the last separator is a piece too, even when empty: "1;2;" gives "1", "2" and
      // "", and the number lists then fail on the third.
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, p - start));
    start = p + 1;
  }
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Shown in error messages; long pieces are cut so that a huge argument makes a short message.
std::string Quote(std::string_view s) {
  constexpr size_t kMax = 64;
  if (s.size() <= kMax) return "\"" + std::string(s) + "\"";
  return "\"" + std::string(s.substr(0, kMax)) + "...\"";
}

// Optional sign, decimal digits, surrounding white space. Values outside T fail.
template <class T>
bool ParseInt(std::string_view piece, T& out) {
  std::string_view s = Trim(piece);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  uint64_t mag = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    // Keeps the next step from wrapping: the largest value let through, 1844674407370955160, times
    // 10 plus 9 still fits in 64 bits. Any value refused here is far outside the 32-bit types in
    // use, and leading zeros cost nothing.
    if (mag > (std::numeric_limits<uint64_t>::max() - 9) / 10) return false;
    mag = mag * 10 + static_cast<uint64_t>(c - '0');
  }
  if (negative) {
    // The magnitude of T's minimum, with 1 added before negating so that the negation cannot
    // overflow. For int32_t: -2147483648 + 1 = -2147483647, negated and plus 1 gives 2147483648.
    // Unsigned types get 0, so "-0" is accepted and "-1" fails.
    const uint64_t limit = static_cast<uint64_t>(-(static_cast<int64_t>(std::numeric_limits<T>::min()) + 1)) + 1;
    if (mag > (std::numeric_limits<T>::is_signed ? limit : 0)) return false;
    out = static_cast<T>(-static_cast<int64_t>(mag));
    return true;
  }
  if (mag > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
  out = static_cast<T>(mag);
  return true;
}

// Optional sign, digits with an optional decimal point, optional exponent, surrounding white
// space; at least one digit. Finite values beyond float's range fail.
bool ParseFloat(std::string_view piece, float& out) {
  std::string_view s = Trim(piece);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // from_chars takes a minus sign of its own and words such as "inf" and "nan". With the sign
  // already removed, asking for a digit or point first turns away "--5" and "inf".
  if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '.')) return false;
  double d = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
  // The whole piece must be consumed: "1.5x" stops at the x and "1e" at the e, so both fail.
  if (end != s.data() + s.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    // Too small for a double reads as zero (a negative exponent); too large fails.
    auto e = s.find_first_of("eE");
    if (e == std::string_view::npos || e + 1 >= s.size() || s[e + 1] != '-') return false;
    // So "1e-400" gives 0 while "1e400" has failed above.
    d = 0;
  } else if (ec != std::errc()) {
    return false;
  }
  // A value can fit a double and still be too large for a float, such as 1e39; this test comes
  // before the cast, which would be undefined for it.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
  out = static_cast<float>(negative ? -d : d);
  return true;
}

template <class T, class P>
std::vector<T> ParseList(std::string_view content, P parse, const char* kind) {
  // An empty text still splits into one empty piece, so it throws instead of giving an empty list.
  // One bad piece fails the whole list, and the message counts pieces from 1.
  std::vector<std::string_view> pieces = Split(content, ';');
  std::vector<T> out;
  out.reserve(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    T v{};
    if (!parse(pieces[i], v))
      throw std::invalid_argument("piece " + std::to_string(i + 1) + " " + Quote(pieces[i]) + " is not " + kind);
    out.push_back(v);
  }
  return out;
}

// ---- UTF-16 code units ----

constexpr char16_t kReplacement = 0xFFFD;

// Both bounds are inclusive. Callers pass the length as `hi` when the end position is allowed, or
// the length minus 1 when a unit must exist there; for an empty string that is -1, so every index
// is refused.
void CheckIndex(int64_t i, int64_t lo, int64_t hi, const char* what, size_t len) {
  if (i < lo || i > hi)
    throw std::invalid_argument(std::string(what) + " " + std::to_string(i) + " is outside the string (length " +
                                std::to_string(len) + ")");
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  // Enough for any input: each unit written uses up at least one byte, and a four-byte sequence
  // gives two units.
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    unsigned char c = byte(i);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int len = 0;
    uint32_t cp = 0, min = 0;
    // 0xC0 and 0xC1 could only begin overlong forms and leads above 0xF4 would pass U+10FFFF, so
    // neither gets a length. `min` is the smallest code point that needs this length, which
    // catches the other overlong forms, such as E0 80 80.
    if (c >= 0xC2 && c <= 0xDF)
      len = 2, cp = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
      len = 3, cp = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
      len = 4, cp = c & 0x07, min = 0x10000;
    if (len == 0) {  // stray continuation byte or invalid lead
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    int k = 1;
    // Stops at the first byte that is not a continuation, leaving it to be decoded by itself: E2
    // 82 41 gives one replacement for two bytes, then "A".
    for (; k < len && i + k < n && (byte(i + k) & 0xC0) == 0x80; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
    if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      // A truncated or ill-formed sequence: one replacement for the bytes consumed.
      out.push_back(kReplacement);
      i += k;
      continue;
    }
    if (cp >= 0x10000) {
      // Splits the remaining 20 bits over a surrogate pair: U+1F600 leaves 0xF600, whose upper ten
      // bits 0x3D give 0xD83D and lower ten 0x200 give 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  // One unit needs at most three bytes, and a surrogate pair needs four for its two units.
  out.reserve(s.size() * 3);
  auto put = [&](uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  };
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Reverses the split in Utf8ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // extra ++i skips the low half.
      put(0x10000 + ((static_cast<uint32_t>(u) - 0xD800) << 10) + (static_cast<uint32_t>(s[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // A lone surrogate has no valid UTF-8 form. One appears when an index in the operations
      // below cuts a pair.
      put(kReplacement);
    } else {
      put(u);
    }
  }
  return out;
}

// ---- parsing ----

std::vector<float> Helper::String2Floats(std::string_view content) {
  return ParseList<float>(content, ParseFloat, "a number");
}

std::vector<int32_t> Helper::String2Ints(std::string_view content) {
  return ParseList<int32_t>(content, ParseInt<int32_t>, "a 32-bit integer");
}

std::vector<uint32_t> Helper::String2UInts(std::string_view content) {
  return ParseList<uint32_t>(content, ParseInt<uint32_t>, "a 32-bit unsigned integer");
}

Vector3 Helper::CSVString2Vector3(std::string_view content) {
  std::vector<std::string_view> pieces = Split(content, ';');
  // Pieces after the third are ignored here, so "1;2;3;4" gives (1, 2, 3); the bool overload
  // returns false for it.
  if (pieces.size() < 3)
    throw std::invalid_argument(Quote(content) + " has " + std::to_string(pieces.size()) + " pieces, 3 needed");
  float v[3];
  for (int i = 0; i < 3; ++i)
    if (!ParseFloat(pieces[i], v[i]))
      throw std::invalid_argument("piece " + std::to_string(i + 1) + " " + Quote(pieces[i]) + " is not a number");
  return Vector3(v[0], v[1], v[2]);
}

bool Helper::CSVString2Vector3(std::string_view content, Vector3& out) {
  // Components read before a failure stay in `out` and the rest are 0: "1;x;3" returns false with
  // (1, 0, 0), and "1;2" returns false with (1, 2, 0).
  out = Vector3(0, 0, 0);
  std::vector<std::string_view> pieces = Split(content, ';');
  float* dst[3] = {&out.x, &out.y, &out.z};
  for (size_t i = 0; i < pieces.size() && i < 3; ++i) {
    float f = 0;
    if (!ParseFloat(pieces[i], f)) return false;
    *dst[i] = f;
  }
  return pieces.size() == 3;
}

std::map<std::string, std::string> Helper::StringToParam(const std::optional<std::string>& content) {
  std::map<std::string, std::string> out;
  if (!content || content->empty()) return out;
  for (std::string_view piece : Split(*content, '&')) {
    std::vector<std::string_view> kv = Split(piece, '=');
    // A piece without exactly one '=' is skipped silently: "a=1&b&c=2=3" keeps only a. Keys and
    // values are not trimmed and may be empty.
    if (kv.size() != 2) continue;
    if (!out.emplace(std::string(kv[0]), std::string(kv[1])).second)
      throw std::invalid_argument("key " + Quote(kv[0]) + " occurs twice");
  }
  return out;
}

std::map<int32_t, int32_t> Helper::StringToPrizes(const std::optional<std::string>& content) {
  std::map<int32_t, int32_t> out;
  if (!content || content->empty()) return out;
  for (std::string_view piece : Split(*content, '+')) {
    std::vector<std::string_view> kv = Split(piece, 'x');
    int32_t id = 0, count = 0;
    // "1001x5+1002x2" gives 1001 -> 5 and 1002 -> 2. Malformed pieces are skipped, but a repeated
    // id throws, even with the same count.
    if (kv.size() != 2 || !ParseInt(kv[0], id) || !ParseInt(kv[1], count)) continue;
    if (!out.emplace(id, count).second) throw std::invalid_argument("item id " + std::to_string(id) + " occurs twice");
  }
  return out;
}

std::string Helper::GetBundleName(std::string_view fn) {
  // A name without '/' is returned whole, and one ending in '/' gives an empty string.
  size_t p = fn.rfind('/');
  return std::string(p == std::string_view::npos ? fn : fn.substr(p + 1));
}

// ---- by code unit ----

int32_t Helper::GetStringLength(std::string_view str) {
  // A character above U+FFFF counts as 2, matching the indexes the other operations take.
  std::u16string u = Utf8ToUtf16(str);
  if (u.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw std::invalid_argument("string too long");
  return static_cast<int32_t>(u.size());
}

std::string Helper::GetStringChar(const std::optional<std::string>& str, int32_t nIndex) {
  if (!str) return {};
  std::u16string u = Utf8ToUtf16(*str);
  // Out of range gives an empty string here, where the editing operations throw.
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= u.size()) return {};
  return Utf16ToUtf8(std::u16string_view(u).substr(static_cast<size_t>(nIndex), 1));
}

std::string Helper::StringInsert(std::string_view srcStr, std::string_view addStr, int32_t nIndex) {
  std::u16string u = Utf8ToUtf16(srcStr);
  // An index equal to the length is allowed and appends.
  CheckIndex(nIndex, 0, static_cast<int64_t>(u.size()), "index", u.size());
  u.insert(static_cast<size_t>(nIndex), Utf8ToUtf16(addStr));
  return Utf16ToUtf8(u);
}

std::string Helper::StringRemove(std::string_view srcStr, int32_t nIndex) {
  std::u16string u = Utf8ToUtf16(srcStr);
  CheckIndex(nIndex, 0, static_cast<int64_t>(u.size()) - 1, "index", u.size());
  // Drops everything from nIndex to the end, not just one unit: "hello" with 2 gives "he".
  u.resize(static_cast<size_t>(nIndex));
  return Utf16ToUtf8(u);
}

std::string Helper::StringRemoveCount(std::string_view srcStr, int32_t nIndex, int32_t nCount) {
  std::u16string u = Utf8ToUtf16(srcStr);
  const int64_t len = static_cast<int64_t>(u.size());
  CheckIndex(nIndex, 0, len, "index", u.size());
  // The sum is made in 64 bits, so a large index and count cannot overflow past the check. A count
  // of 0 is allowed, even at the end.
  if (nCount < 0 || static_cast<int64_t>(nIndex) + nCount > len)
    throw std::invalid_argument("count " + std::to_string(nCount) + " from index " + std::to_string(nIndex) +
                                " is outside the string (length " + std::to_string(u.size()) + ")");
  u.erase(static_cast<size_t>(nIndex), static_cast<size_t>(nCount));
  return Utf16ToUtf8(u);
}

}  // namespace lt
