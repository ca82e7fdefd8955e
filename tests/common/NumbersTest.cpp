/*
 * Pins how lenient parsing and the integer formatters treat signs, stray text and range limits,
 * then feeds formatted values back through the parser.
 */
#include <gtest/gtest.h>

#include "common/Numbers.h"

namespace flopdex {
namespace {

TEST(Numbers, LenientParse) {
  struct Case {
    std::u16string text;
    std::int32_t value;
  };
  // Digits count up to the first other character, so "0x1F" stops at the x and gives 0.
  // Out-of-range values clamp: 2147483648 gives 2147483647.
  const Case cases[] = {
      {u"901120", 901120},
      {u"  \t42", 42},
      {u"+7", 7},
      {u"-12", -12},
      {u"12abc", 12},
      {u"abc", 0},
      {u"", 0},
      {u"-", 0},
      {u" - 5", 0},
      {u"2147483647", 2147483647},
      {u"2147483648", 2147483647},
      {u"99999999999999999999", 2147483647},
      {u"-2147483648", -2147483647 - 1},
      {u"-2147483649", -2147483647 - 1},
      {u"0x1F", 0},
      {u"\u0661", 0},  // only ASCII digits count
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseLenientInt32(c.text), c.value) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(Numbers, FormatsLikePrintf) {
  EXPECT_EQ(FormatInt32(-5), u"-5");
  // The bits are reread as signed, so all ones print as -1.
  EXPECT_EQ(FormatAsInt32(0xFFFFFFFFu), u"-1");
  EXPECT_EQ(FormatAsInt32(0x1A3u), u"419");
  EXPECT_EQ(FormatIndex3(1), u"001");
  EXPECT_EQ(FormatIndex3(999), u"999");
  // Three digits is a minimum width, not a limit.
  EXPECT_EQ(FormatIndex3(1000), u"1000");
  EXPECT_EQ(FormatIndex3(0), u"000");
}

TEST(Numbers, FormattedValuesParseBack) {
  for (std::int32_t v : {0, 1, -1, 901120, 2147483647, -2147483647 - 1}) {
    EXPECT_EQ(ParseLenientInt32(FormatInt32(v)), v);
  }
}

}  // namespace
}  // namespace flopdex
