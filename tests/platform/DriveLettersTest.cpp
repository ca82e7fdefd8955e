// Letters that stay put while volumes come and go (DriveTable::Update), and
// the volume labels the entries show.

#include <gtest/gtest.h>

#include <array>
#include <map>

#include "Numbered.h"
#include "TempDir.h"
#include "drives/DriveTable.h"
#include "platform/linux/LinuxDrives.h"

namespace flopdex {
namespace {

using test::Numbered;

// Feeds DriveTable::Update lists of made-up volumes and checks which letter each source gets, what
// the returned changes report and what SavedLetters writes. The volumes are plain DriveInfo values
// told apart by their source, so no mount is needed. Where saved letters play a part,
// RestoreLetters runs before Update, since Update hands the letters out. The label test stands
// apart: it makes by-label links in a temporary folder and reads them through UdevLabel.
DriveInfo Volume(const std::string& source, const std::string& root = {}) {
  DriveInfo info;
  info.source = source;
  info.root = root.empty() ? "/media/" + source : root;
  info.kind = SourceKind::BlockDevice;
  info.type = DriveType::Removable;
  return info;
}

// Find is dereferenced unchecked, so the table must know every letter that Letters lists. The map
// sorts by letter, which keeps the comparison free of the table's own order.
std::map<char, std::string> LettersOf(const DriveTable& table) {
  std::map<char, std::string> letters;
  for (char16_t l : table.Letters()) letters[static_cast<char>(l)] = table.Find(l)->source;
  return letters;
}

// One Update and what must hold after it. The steps of a case share one table, so later steps
// depend on letters remembered from earlier ones.
struct Step {
  std::vector<std::string> present;  // sources mounted now, in discovery order
  std::map<char, std::string> letters;
  std::string added, removed;  // letters reported, in order
};

struct LetterCase {
  const char* name;
  std::vector<Step> steps;
};

TEST(DriveLetters, StayPutWhileVolumesComeAndGo) {
  const LetterCase cases[] = {
      {"first discovery gives letters from D in the order found",
       {{{"a", "b", "c"}, {{'D', "a"}, {'E', "b"}, {'F', "c"}}, "DEF", ""}}},
      {"a new volume that sorts first does not push the others",
       {{{"b"}, {{'D', "b"}}, "D", ""}, {{"a", "b"}, {{'D', "b"}, {'E', "a"}}, "E", ""}}},
      {"a volume that goes leaves the others' letters alone",
       {{{"a", "b", "c"}, {{'D', "a"}, {'E', "b"}, {'F', "c"}}, "DEF", ""},
        {{"a", "c"}, {{'D', "a"}, {'F', "c"}}, "", "E"}}},
      {"a volume that comes back gets its old letter; a new one does not take it",
       {{{"a", "b"}, {{'D', "a"}, {'E', "b"}}, "DE", ""},
        {{"a"}, {{'D', "a"}}, "", "E"},
        {{"a", "c"}, {{'D', "a"}, {'F', "c"}}, "F", ""},
        {{"a", "b", "c"}, {{'D', "a"}, {'E', "b"}, {'F', "c"}}, "E", ""}}},
      {"everything goes and comes back in another order",
       {{{"a", "b"}, {{'D', "a"}, {'E', "b"}}, "DE", ""},
        {{}, {}, "", "DE"},
        {{"b", "a"}, {{'D', "a"}, {'E', "b"}}, "DE", ""}}},
      {"a volume listed twice counts once", {{{"a", "a"}, {{'D', "a"}}, "D", ""}}},
  };
  for (const LetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    DriveTable table;
    // Empty in the first step, so restoring from no text must act like a new table.
    std::string saved;
    int n = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE("step " + std::to_string(++n));
      std::vector<DriveInfo> found;
      for (const std::string& source : step.present) found.push_back(Volume(source));
      const DriveChanges changes = table.Update(found);
      EXPECT_EQ(LettersOf(table), step.letters);
      EXPECT_EQ(std::string(changes.added.begin(), changes.added.end()), step.added);
      EXPECT_EQ(std::string(changes.removed.begin(), changes.removed.end()), step.removed);
      // Volume derives the root from the source, so a source seen again has the same root and
      // counts as unchanged.
      EXPECT_TRUE(changes.changed.empty());
      // A program started now (flopdex-cli beside the window) that reads the
      // letters this table wrote gives every volume the same letter.
      DriveTable later;
      // The text is from the step before and must also carry the letters of absent volumes: after
      // the step with nothing mounted, a and b still get D and E back.
      later.RestoreLetters(saved);
      later.Update(found);
      EXPECT_EQ(LettersOf(later), step.letters);
      saved = later.SavedLetters();
      EXPECT_EQ(saved, table.SavedLetters());
    }
  }
}

TEST(DriveLetters, SavedLettersSkipWhatIsNotALetterAndASource) {
  DriveTable table;
  // The lines "x", "1 /dev/sdd1", "F" and the empty one are passed over; the small g counts as G.
  table.RestoreLetters("E /dev/sdc1\nx\n\n1 /dev/sdd1\ng /dev/sdb1\nF\nH /dev/sde1");
  table.Update({Volume("/dev/sdb1"), Volume("/dev/sdc1"), Volume("/dev/sde1"), Volume("/dev/sdd1")});
  // sdd1's line has no letter: it takes the first letter no volume had.
  EXPECT_EQ(LettersOf(table), (std::map<char, std::string>{
                                  {'D', "/dev/sdd1"}, {'E', "/dev/sdc1"}, {'G', "/dev/sdb1"}, {'H', "/dev/sde1"}}));
  // Sorted by source, not by letter or by the order given: sdd1 stands before sde1 although Update
  // got it last.
  EXPECT_EQ(table.SavedLetters(), "G /dev/sdb1\nE /dev/sdc1\nD /dev/sdd1\nH /dev/sde1\n");
}

TEST(DriveLetters, OldLetterTakenMeanwhileAndLettersRunningOut) {
  DriveTable table;
  std::vector<DriveInfo> all;
  for (int i = 0; i < 24; ++i) all.push_back(Volume(Numbered("v", 100 + i)));
  table.Update(all);
  EXPECT_EQ(table.Letters().size(), 23u);  // D to Z; the 24th volume gets none
  EXPECT_EQ(table.Find(u'Z')->source, "v122");

  // v100 (D) goes; the volume without a letter takes D, since no unused letter is left.
  std::vector<DriveInfo> rest(all.begin() + 1, all.end());
  table.Update(rest);
  EXPECT_EQ(table.Find(u'D')->source, "v123");
  // v100 comes back: D is taken and nothing is free.
  all.push_back(Volume("v124"));
  // Now 25 volumes compete for 23 letters.
  table.Update(all);
  for (char16_t l : table.Letters()) EXPECT_NE(table.Find(l)->source, "v100");
}

TEST(DriveLetters, SameVolumeMountedElsewhereKeepsItsLetterAndIsReportedChanged) {
  DriveTable table;
  table.Update({Volume("a", "/media/one")});
  const DriveChanges changes = table.Update({Volume("a", "/media/two")});
  EXPECT_TRUE(changes.added.empty() && changes.removed.empty());
  // The source alone identifies the volume; a new root changes the entry but not the letter.
  EXPECT_EQ(changes.changed, std::vector<char16_t>{u'D'});
  EXPECT_EQ(table.Find(u'D')->root, "/media/two");
}

TEST(VolumeLabels, UdevByLabelLinks) {
  test::TempDir sys;
  const auto byLabel = sys / "dev/disk/by-label";
  std::filesystem::create_directories(byLabel);
  // No dev/sdb1 exists under the fake root, so the link dangles and the device must be found from
  // the link's own target. The name holds a literal \x20, udev's form of a space.
  std::filesystem::create_symlink("../../sdb1", byLabel / "GOTEK\\x20STICK");
  std::filesystem::create_symlink("../../sdc1", byLabel / "OTHER");
  EXPECT_EQ(UdevLabel(sys.Path(), "/dev/sdb1"), "GOTEK STICK");
  EXPECT_EQ(UdevLabel(sys.Path(), "/dev/sdc1"), "OTHER");
  EXPECT_EQ(UdevLabel(sys.Path(), "/dev/sdd1"), "");
}

}  // namespace
}  // namespace flopdex
