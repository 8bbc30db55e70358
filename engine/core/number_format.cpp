#include "engine/core/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace lt {
namespace {

// The round-trip digits of a finite, non-negative value and the power of ten of the first one:
// value = 0.d1d2d3... x 10^point.
struct Digits {
  std::string digits;
  int point = 0;
};

template <class T>
Digits ShortestDigits(T v) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string_view s(buf, static_cast<size_t>(res.ptr - buf));  // "d.ddde+XX" or "de+XX"
  const size_t e = s.find('e');
  Digits d;
  for (char c : s.substr(0, e))
    if (c != '.') d.digits += c;
  d.point = std::atoi(std::string(s.substr(e + 1)).c_str()) + 1;
  return d;
}

void Group(std::string& integer) {
  std::string out;
  const size_t n = integer.size();
  for (size_t i = 0; i < n; ++i) {
    if (i && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(integer[i]);
  }
  integer.swap(out);
}

// Rounds 0.digits x 10^point to `decimals` places, midpoint away from zero, and writes it.
std::string Write(bool negative, Digits d, int decimals, bool grouped) {
  if (decimals < 0 || decimals > 99) throw std::invalid_argument("decimal places must be 0 to 99");
  // Digits kept: those before the point plus `decimals` after it.
  const long keep = static_cast<long>(d.point) + decimals;
  std::string kept;
  int point = d.point;
  if (keep < 0) {
    kept.clear();  // everything rounds away below half of the last place
  } else {
    const size_t k = static_cast<size_t>(keep);
    kept = d.digits.substr(0, std::min(k, d.digits.size()));
    const bool up = k < d.digits.size() && d.digits[k] >= '5';
    if (kept.size() < k) kept.append(k - kept.size(), '0');
    if (up) {
      size_t i = kept.size();
      while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
      if (i == 0) {
        kept.insert(kept.begin(), '1');
        ++point;
      } else {
        ++kept[i - 1];
      }
    }
  }
  // kept holds the digits from 10^(point-1) down to 10^-decimals.
  std::string integer, fraction;
  if (point > 0) {
    integer = kept.substr(0, static_cast<size_t>(point));
    fraction = kept.substr(static_cast<size_t>(point));
  } else {
    fraction = std::string(static_cast<size_t>(-point), '0') + kept;
  }
  if (fraction.size() > static_cast<size_t>(decimals)) fraction.resize(static_cast<size_t>(decimals));
  fraction.append(static_cast<size_t>(decimals) - fraction.size(), '0');
  const size_t nz = integer.find_first_not_of('0');
  integer = nz == std::string::npos ? "0" : integer.substr(nz);
  const bool zero = integer == "0" && fraction.find_first_not_of('0') == std::string::npos;
  if (grouped) Group(integer);
  std::string out = (negative && !zero) ? "-" : "";
  out += integer;
  if (decimals > 0) out += "." + fraction;
  return out;
}

template <class T>
std::string Format(T v, int decimals, bool grouped, int shift) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  Digits d = ShortestDigits(std::fabs(v));
  if (d.digits == "0")
    d.point = 1;
  else
    d.point += shift;
  return Write(std::signbit(v), std::move(d), decimals, grouped);
}

}  // namespace

std::string FormatFixed(double v, int decimals) { return Format(v, decimals, false, 0); }
std::string FormatFixed(float v, int decimals) { return Format(v, decimals, false, 0); }
std::string FormatGrouped(double v, int decimals) { return Format(v, decimals, true, 0); }
std::string FormatPercent(double ratio, int decimals) { return Format(ratio, decimals, false, 2); }

}  // namespace lt
