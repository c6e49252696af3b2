/*
 * Checks the helpers that format, trim and round numbers against tables of exact results. Values
 * enter as long double and pass through Store, so an expected text describes the held Number and
 * not the literal. NumberItem gives a sign column, up to seven digits and a closing blank;
 * StringForm gives the same text without that blank. FromLength and NearestWhole send halves to
 * the even neighbour, whereas digits dropped in printing round half away from zero.
 */
#include "src/runtime/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace klampakt {
namespace {

TEST(NumberTest, NumberItem) {
  struct Case {
    long double value;
    const char* item;
  };
  // Up to seven digits print in full, so 9999999 stays whole and 10000000 becomes 1E+07. A
  // fraction stays plain while its digits end by the seventh decimal place: 0.00000015 needs eight
  // and becomes 1.5E-07. Negative zero prints like zero.
  const Case cases[] = {
      {0, " 0 "},
      {-0.0L, " 0 "},
      {5, " 5 "},
      {-5, "-5 "},
      {0.5L, " .5 "},
      {-0.5L, "-.5 "},
      {1.5L, " 1.5 "},
      {0.05L, " .05 "},
      {0.1L, " .1 "},
      {1.0L / 3, " .3333333 "},
      {2.0L / 3, " .6666667 "},
      {100, " 100 "},
      {1200000, " 1200000 "},
      {9999999, " 9999999 "},
      {10000000, " 1E+07 "},
      {12000000, " 1.2E+07 "},
      {12345665, " 1.234567E+07 "},  // the dropped 5 rounds up
      {16777216, " 1.677722E+07 "},
      {123456789, " 1.234568E+08 "},  // held as 123456792
      {0.0000001L, " .0000001 "},
      {0.00000015L, " 1.5E-07 "},
      {0.00000001L, " 1E-08 "},
      {0.01234567L, " 1.234567E-02 "},
      {-123456, "-123456 "},
      {-512, "-512 "},
      {99999999, " 1E+08 "},                // seven nines round up into a new digit
      {9.999999682655225e-23L, " 1E-22 "},  // seven nines and a 6 carry into a new digit
      {3.4028235e38L, " 3.402823E+38 "},
      {1.4e-45L, " 1.401298E-45 "},  // the smallest subnormal
      {-1e-7L, "-.0000001 "},
      {1234567.5L, " 1234568 "},   // an exact half goes away from zero
      {0.0000012L, " .0000012 "},  // last digit in the 7th decimal place
  };
  for (const Case& c : cases) {
    const Number value = Store(c.value);
    SCOPED_TRACE(::testing::Message() << "value " << value);
    EXPECT_EQ(std::string(NumberItem(value)), c.item);
    const std::string item = c.item;
    EXPECT_EQ(std::string(StringForm(value)), item.substr(0, item.size() - 1));
  }
}

// Only blanks are trimmed: a tab stays, and trimming stops at it.
TEST(NumberTest, Trims) {
  EXPECT_EQ(Trim(StringForm(7)), "7");
  EXPECT_EQ(Trim(StringForm(-7)), "-7");
  EXPECT_EQ(Trim(StringForm(16777216)), "1.677722E+07");
  EXPECT_EQ(TrimLeft("  \tA B  "), "\tA B  ");
  EXPECT_EQ(TrimRight("  A B\t  "), "  A B\t");
  EXPECT_EQ(Trim("     "), "");
  EXPECT_EQ(Trim(""), "");
}

TEST(NumberTest, FromLengthRoundsToNearestEven) {
  struct Case {
    std::uint64_t length;
    double held;
  };
  // Above 16777216 the held values lie 2 apart. 16777217 is midway and goes down to 16777216,
  // while 16777219 goes up to 16777220.
  const Case cases[] = {
      {0, 0},
      {16777216, 16777216},
      {16777217, 16777216},
      {16777219, 16777220},
      {16777221, 16777220},
      {123456789, 123456792},
      {4294967297ull, 4294967296.0},  // not wrapped at 32 bits
      {5000000000ull, 5000000000.0},
      {~0ull, 18446744073709551616.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(static_cast<double>(FromLength(c.length)), c.held);
  }
  EXPECT_EQ(std::string(NumberItem(FromLength(16777219))), " 1.677722E+07 ");
}

TEST(NumberTest, NearestWholeHalvesToEven) {
  struct Case {
    long double value;
    int whole;
  };
  const Case cases[] = {
      {0.5L, 0},    {1.5L, 2},    {2.5L, 2},  {-2.5L, -2},       {-3.5L, -4},
      {2.4999L, 2}, {2.5001L, 3}, {-0.4L, 0}, {32767.4L, 32767}, {-32768, -32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.value));
    EXPECT_EQ(NearestWhole(c.value), c.whole);
  }
}

TEST(NumberTest, CentredColumn) {
  // The pairs follow 40 - L/2 with halves to even: length 3 gives 38.5 and column 38, length 5
  // gives 37.5 and also 38. Lengths 79 and 80 give 0, a column that Locate refuses.
  const std::pair<int, int> cases[] = {
      {1, 40},  {3, 38},  {5, 38},  {11, 34}, {13, 34}, {17, 32}, {19, 30}, {20, 30},
      {21, 30}, {25, 28}, {26, 27}, {27, 26}, {78, 1},  {79, 0},  {80, 0},
  };
  for (const auto& [length, column] : cases) {
    EXPECT_EQ(CentredColumn(length), column) << "L = " << length;
  }
}

}  // namespace
}  // namespace klampakt
