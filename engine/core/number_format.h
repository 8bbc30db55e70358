// Fixed-point number texts as the client platform writes them for patterns such as "{0:F2}",
// "{0:N1}", "{0:P1}" and "0.00": one formatter for the log facades and the download texts.
//
// The rule: take the shortest decimal digits that read back as the same binary value (the
// round-trip form: 0.125 is "0.125", 2.675 is "2.675" although the double is 2.67499999...),
// then round that decimal text to the wanted places, a midpoint away from zero. So 0.125 with
// two places is "0.13", 2.675 is "2.68", -0.125 is "-0.13". Digits past the round-trip form are
// zeros (0.1 with 20 places is "0.10000000000000000000"). A value that rounds to zero has no
// sign ("0.00" for -0.001). Infinities and NaN are "Infinity", "-Infinity" and "NaN".
//
// A float is taken at its own shortest form (0.1f is "0.1", not 0.100000001490116...), as the
// platform formats a single-precision value.
#pragma once

#include <string>

namespace lt {

// `v` with `decimals` places (0 to 99) and no grouping: "F2", "0.00".
std::string FormatFixed(double v, int decimals);
std::string FormatFixed(float v, int decimals);
// The same with ',' between groups of three integer digits: "N2".
std::string FormatGrouped(double v, int decimals);
// `ratio` times 100 with `decimals` places, the decimal point moved in the digits (no binary
// multiplication, so 0.145 is "14.5"); no '%' sign.
std::string FormatPercent(double ratio, int decimals);

}  // namespace lt
