/*
 * Checks UTF-16 conversion to and from Windows-1252 and UTF-8, including input that has no
 * counterpart.
 */
#include <gtest/gtest.h>

#include "common/Text.h"

namespace flopdex {
namespace {

TEST(Text, AnsiRoundTripKeepsEveryByte) {
  std::string all;
  // The counter is an int because an unsigned char could never reach 256 and end the loop.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(WideToAnsi(AnsiToWide(all)), all);
}

TEST(Text, AnsiMapsWindows1252) {
  struct Case {
    std::string ansi;
    std::u16string wide;
  };
  const Case cases[] = {
      {"Game.adf", u"Game.adf"},
      {"\x80", u"\u20AC"},            // euro sign
      {"\x9F", u"\u0178"},            // Y with diaeresis
      {"\xE9t\xE9", u"\u00E9t\u00E9"}, // Latin-1 range maps to itself
      {"\x81", u"\u0081"},            // undefined byte keeps its value
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiToWide(c.ansi), c.wide);
    EXPECT_EQ(WideToAnsi(c.wide), c.ansi);
  }
}

TEST(Text, UnmappableUnitsBecomeQuestionMarks) {
  // Replacement goes by UTF-16 unit, so the surrogate pair yields two question marks.
  EXPECT_EQ(WideToAnsi(u"a\u4E2Db\xD83D\xDE00"), "a?b??");
}

TEST(Text, Utf8ConversionHandlesPairsAndLoneSurrogates) {
  EXPECT_EQ(WideToUtf8(u"Caf\u00E9 \U0001F600"), "Caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf8ToWide("Caf\xC3\xA9 \xF0\x9F\x98\x80"), u"Caf\u00E9 \U0001F600");
  EXPECT_EQ(Utf8ToWide("a\xC3"), u"a\uFFFD");           // cut sequence
  // C0 never starts a valid sequence and AF cannot stand alone, so each byte gets its own U+FFFD.
  EXPECT_EQ(Utf8ToWide("\xC0\xAF"), u"\uFFFD\uFFFD");   // overlong form
}

}  // namespace
}  // namespace flopdex
