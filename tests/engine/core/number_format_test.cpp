// The one fixed-point formatter: round-trip digits rounded half away from zero.
#include "engine/core/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace lt {
namespace {

TEST(NumberFormat, FixedRoundsTheRoundTripDigitsHalfAwayFromZero) {
  struct Case {
    double v;
    int places;
    const char* fixed;
    const char* grouped;
  } cases[] = {
      {0.125, 2, "0.13", "0.13"},  // printf's "%.2f" gives 0.12 (ties to even on the binary value)
      {2.675, 2, "2.68", "2.68"},  // the double is 2.67499999...; its round-trip form is 2.675
      {-0.125, 2, "-0.13", "-0.13"},
      {-0.001, 2, "0.00", "0.00"},  // rounds to zero: no sign
      {-0.0, 2, "0.00", "0.00"},
      {0.0, 0, "0", "0"},
      {0.5, 0, "1", "1"},
      {1.5, 0, "2", "2"},
      {2.5, 0, "3", "3"},
      {-2.5, 0, "-3", "-3"},
      {9.995, 2, "10.00", "10.00"},  // the carry reaches a new digit
      {999999.995, 2, "1000000.00", "1,000,000.00"},
      {0.096, 1, "0.1", "0.1"},
      {0.0096, 1, "0.0", "0.0"},
      {0.0005, 3, "0.001", "0.001"},
      {3.14159, 2, "3.14", "3.14"},
      {1234567.25, 1, "1234567.3", "1,234,567.3"},
      {-1234.5, 0, "-1235", "-1,235"},
      {0.1, 20, "0.10000000000000000000", "0.10000000000000000000"},  // zeros past the round-trip digits
      {123.0, 3, "123.000", "123.000"},
      {1e21, 0, "1000000000000000000000", "1,000,000,000,000,000,000,000"},
      {5e-324, 2, "0.00", "0.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFixed(c.v, c.places), c.fixed) << c.v << " F" << c.places;
    EXPECT_EQ(FormatGrouped(c.v, c.places), c.grouped) << c.v << " N" << c.places;
  }
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::quiet_NaN(), 2), "NaN");
  EXPECT_EQ(FormatFixed(INFINITY, 2), "Infinity");
  EXPECT_EQ(FormatFixed(-INFINITY, 2), "-Infinity");
  EXPECT_EQ(FormatFixed(1e308, 2).size(), 309u + 3u);
  EXPECT_THROW(FormatFixed(1.0, 100), std::invalid_argument);
  EXPECT_THROW(FormatFixed(1.0, -1), std::invalid_argument);
}

TEST(NumberFormat, AFloatIsTakenAtItsOwnShortestForm) {
  // 0.1f is 0.100000001490116...; as a float its round-trip form is "0.1".
  EXPECT_EQ(FormatFixed(0.1f, 10), "0.1000000000");
  EXPECT_EQ(FormatFixed(static_cast<double>(0.1f), 10), "0.1000000015");
  EXPECT_EQ(FormatFixed(0.125f, 2), "0.13");
  EXPECT_EQ(FormatFixed(1536.005f, 2), "1536.01");
}

TEST(NumberFormat, PercentMovesTheDecimalPointInTheDigits) {
  struct Case {
    double ratio;
    int places;
    const char* text;
  } cases[] = {
      {0.145, 0, "15"},  // 0.145 * 100 in binary is 14.499999999999998
      {0.125, 1, "12.5"}, {0.00125, 1, "0.1"},   {1.0, 1, "100.0"},
      {0.0, 2, "0.00"},   {0.99999, 1, "100.0"}, {0.12345, 2, "12.35"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPercent(c.ratio, c.places), c.text) << c.ratio;
}

}  // namespace
}  // namespace lt
