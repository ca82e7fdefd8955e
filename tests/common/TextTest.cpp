#include <gtest/gtest.h>

#include "common/Text.h"
#include "common/Translate.h"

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

TEST(Text, AsciiCaseFoldingTouchesOnlyAsciiLetters) {
  // The letters next to A-Z and a-z ('@', '[', '`', '{') and the Latin-1 letters stay.
  EXPECT_EQ(AsciiLower(std::u16string_view(u"@AZ[`az{\u00C4\u00E4")), u"@az[`az{\u00C4\u00E4");
  EXPECT_EQ(AsciiUpper(std::string_view("@AZ[`az{\xC4")), "@AZ[`AZ{\xC4");
  struct Case {
    std::u16string_view a, b;
    bool equal;
  };
  for (const Case& c : {Case{u"Selector.adf", u"SELECTOR.ADF", true}, Case{u"", u"", true},
                        Case{u"SELECTOR.AD", u"SELECTOR.ADF", false}, Case{u"\u00E4", u"\u00C4", false},
                        Case{u"[", u"{", false}}) {
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << WideToUtf8(c.a) << " / " << WideToUtf8(c.b);
    EXPECT_EQ(EqualsIgnoringAsciiCase(WideToUtf8(c.a), WideToUtf8(c.b)), c.equal) << WideToUtf8(c.a);
  }
}

TEST(Text, SurrogatePairsAreAHighUnitBeforeALowOne) {
  const std::u16string text = {u'a', 0xD83D, 0xDE00, 0xDE00, 0xD83D, u'b', 0xD83D};
  const bool pairs[] = {false, true, false, false, false, false, false};
  for (std::size_t at = 0; at < text.size(); ++at) EXPECT_EQ(IsSurrogatePairAt(text, at), pairs[at]) << at;
  EXPECT_FALSE(IsSurrogatePairAt(text, text.size()));
  EXPECT_FALSE(IsSurrogate(0xD7FF));
  EXPECT_TRUE(IsSurrogate(0xD800));
  EXPECT_TRUE(IsSurrogate(0xDFFF));
  EXPECT_FALSE(IsSurrogate(0xE000));
}

TEST(Text, NaturalOrderComparesDigitRunsByValue) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int sign;
  };
  const Case cases[] = {
      {u"Game (Disk 2 of 11).adf", u"Game (Disk 10 of 11).adf", -1},
      {u"Game (Disk 11 of 11).adf", u"Game (Disk 2 of 11).adf", 1},
      {u"disk 2", u"DISK 2", 0},          // ASCII case folded
      {u"Disk 02", u"Disk 2", 1},         // leading zeros only break ties
      {u"Disk 007b", u"Disk 7a", 1},      // ... after the rest of the name
      {u"Disk 9", u"Disk 9a", -1},        // a prefix first
      {u"a99999999999999999999", u"a100000000000000000000", -1},  // longer than any integer
      {u"\u00c4 2", u"\u00c4 10", -1},    // digits after a non-ASCII letter
      {u"", u"0", -1},
  };
  for (const Case& c : cases) {
    const int got = CompareNatural(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << WideToUtf8(c.a) << " / " << WideToUtf8(c.b);
    const int back = CompareNatural(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << WideToUtf8(c.b) << " / " << WideToUtf8(c.a);
  }
}

// The messages' patterns: %1 to %9 (and %s for the first value) are the
// values, any other % stays as it is, a value is never read as a pattern.
TEST(Text, FormatTextPutsTheValuesInPlaceOfTheirMarkers) {
  struct Case {
    std::u16string_view pattern;
    std::u16string_view want;
  };
  const Case cases[] = {
      {u"No image starts at cluster %1 with %2 bytes (%3).", u"No image starts at cluster 12 with 901120 bytes (%2x)."},
      {u"%2 before %1", u"901120 before 12"},
      {u"%1%2%1", u"1290112012"},
      {u"%s of them", u"12 of them"},
      {u"100% sure, %4 unknown, %%1, ends in %", u"100% sure, %4 unknown, %12, ends in %"},
      {u"", u""},
      {u"%", u"%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatText(c.pattern, {u"12", u"901120", u"%2x"}), c.want) << WideToUtf8(std::u16string(c.pattern));
  }
  EXPECT_EQ(FormatText(std::string_view("%1 of %2"), {"3", "5"}), "3 of 5");
}

}  // namespace
}  // namespace flopdex
