// The slot table as text, without a stick: names that need escapes come back
// as the same file, and the parser's refusals name their line.

#include <gtest/gtest.h>

#include "app/core/SlotListText.h"
#include "common/Text.h"

namespace flopdex {
namespace {

// Checks the text form of a slot table in both directions. Stick files are turned into list paths
// and resolved back through an index, and small list texts are parsed to see which slots, header
// values and line numbered errors come out. The cases share no state: each builds its own input,
// and the parser's mode decides whether a TAB may bring in a second disk.
TEST(SlotListText, EveryNameComesBackThroughItsListPath) {
  // The last two names hold real backslashes. Written raw, the first would end its path in a
  // backslash, which the parser refuses, and x\x41.adf would read back as xA.adf.
  const std::u16string names[] = {
      u"Plain.adf",       u"slash/inside.adf", u"back\\slash.adf",   u"#hash.adf",      u"?query.adf",
      u"tab\there.adf",   u"esc\x1b[31m.adf",  u"right\u202Eleft.adf", u"c1\u009B.adf", u"emoji \U0001F600.adf",
      u"Caf\u00E9.adf",   u"trailing \\",       u"x\\x41.adf",
  };
  std::vector<StickFile> files;
  std::uint32_t cluster = 10;
  for (const std::u16string& name : names) {
    files.push_back(StickFile{u"ROOT\\", name, cluster++, 100, {}});
    // The same name in a second folder, under its own cluster number, so a lookup by name alone
    // could return the wrong entry.
    files.push_back(StickFile{u"ROOT\\#Folder\\", name, cluster++, 100, {}});
  }
  const StickIndex index(files);
  for (const StickFile& file : index.Files()) {
    const std::string path = ListPath(file);
    SCOPED_TRACE(path);
    // Nothing a terminal acts on, and nothing the list reads as a comment,
    // a marker or a second disk.
    for (const char c : path) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    EXPECT_NE(path[0], '#');
    EXPECT_NE(path[0], '?');
    std::string why;
    // Addresses are compared, so the loop must run over the index's own files: an equal entry
    // stored elsewhere would fail.
    EXPECT_EQ(index.Resolve(Utf8ToWide(path), why), &file) << why;
  }
}

TEST(SlotListText, ParserRefusalsNameTheirLine) {
  struct Case {
    int mode;
    const char* text;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {kModeSelector, "A.adf\n\\x4\n", 2, "\\x4: \\x needs 2 hex digits"},
      {kModeSelector, "\\u12G4.adf", 1, "\\u needs 4 hex digits"},
      {kModeSelector, "# c\nA.adf\\", 2, "a backslash ends the path"},
      {kModeSelector, "?12.ADF\n", 1, "an unresolved disk reads ?CLUSTER:NAME"},
      {kModeSelector, "?:X.ADF\n", 1, "an unresolved disk reads ?CLUSTER:NAME"},
      {kModeSelector, "?99999999999:X.ADF\n", 1, "an unresolved disk reads ?CLUSTER:NAME"},
      {kModeSelector, "# last-used: two\n", 1, "last-used needs a slot number"},
      {kModeSelector, "#last-used:1\n# last-used : 2\n", 2, "last-used is given twice (first on line 1)"},
      {kModeHxc, "A.adf\tB.adf\tC.adf\n", 1, "more than one TAB"},
      {kModeHxc, "\tB.adf\n", 1, "Disk A is missing before the TAB"},
      {kModeSelector, "# shown: X\nA.adf\n", 1, "shown follows no slot line"},
      {kModeSelector, "A.adf\n# note\n\nB.adf\n# shown:\n", 5, "shown needs a name"},
      {kModeSelector, "A.adf\n# shown: X\n# shown: Y\n", 3, "shown is given twice for the slot of line 1"},
      {kModeHxc, "A.adf\n# shown-b: X\n", 2, "shown-b follows a slot without Disk B"},
      {kModeHxc, "A.adf\n# shown: bad\\x4\n", 2, "shown needs a name: \\x needs 2 hex digits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const SlotList list = ParseSlotList(c.text, c.mode);
    // Stops here on any other count, since the checks below read errors[0].
    ASSERT_EQ(list.errors.size(), 1u);
    EXPECT_EQ(list.errors[0].line, c.line);
    EXPECT_NE(list.errors[0].Message().find(c.message), std::string::npos) << list.errors[0].Message();
    EXPECT_TRUE(list.errors[0].Message().starts_with("line " + std::to_string(c.line) + ": "));
  }
}

TEST(SlotListText, LinesCommentsAndHeaders) {
  const SlotList list = ParseSlotList("# Flopdex\r\n#  last-used:  3 \r\n\r\n  \nA.adf\r\nB.adf\t\nC.adf\t?7:D.ADF", kModeHxc);
  ASSERT_TRUE(list.errors.empty()) << list.errors[0].Message();
  ASSERT_EQ(list.slots.size(), 3u);
  EXPECT_EQ(list.lastUsed, 3);
  EXPECT_EQ(list.lastUsedLine, 2);
  EXPECT_EQ((std::vector<int>{list.slots[0].line, list.slots[1].line, list.slots[2].line}), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(list.slots[0].a.path, u"A.adf");
  EXPECT_FALSE(list.slots[1].b.has_value());  // a TAB with nothing after it
  ASSERT_TRUE(list.slots[2].b.has_value());
  EXPECT_TRUE(list.slots[2].b->unresolved);
  EXPECT_EQ(list.slots[2].b->firstCluster, 7u);
  EXPECT_EQ(list.slots[2].b->storedName, u"D.ADF");
}

}  // namespace
}  // namespace flopdex
