// What the slots of a table point at and what is wrong with them: the checks
// on rows of both files, the files a stale slot may have meant, and the
// editor's marks, notice, Re-link and refusals on a loaded table.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "EditorRig.h"
#include "ListRows.h"
#include "SlotFileBytes.h"
#include "TempDir.h"
#include "app/core/DisplayNames.h"
#include "app/core/SlotChecks.h"
#include "app/core/SlotListText.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "tree/FolderEntry.h"
#include "ui/MemoryListCtrl.h"

namespace flopdex {
namespace {

// This is 80 times 11,264 bytes, so a file of this size, or of twice it, meets the size rule
// quoted in the notices. The odd sizes used below do not: 512 and 1000 are less than one multiple,
// and 1,760,000 is 156.25 of them.
constexpr std::uint32_t kDd = 901120;  // a whole DD disk

std::u16string U16(std::string_view text) { return Utf8ToWide(text); }

// The folder is fixed at the root, so two files of one name differ only by their cluster. A file
// given no shortName has an empty 8.3 name and can be matched by its long name only.
StickFile File(const char* name, std::uint32_t cluster, std::uint32_t size, const char* shortName = "") {
  return StickFile{u"ROOT\\", U16(name), cluster, size, U16(shortName)};
}

// A row of the mode: Disk A's stored name, cluster, size; Disk B's when given.
struct RowDisks {
  // The fields from b on have defaults, so a row of three values is a slot with one disk. A null
  // b, not an empty string, is what says that there is no Disk B.
  const char* a;
  std::uint32_t clusterA;
  std::uint32_t sizeA;
  const char* b = nullptr;
  std::uint32_t clusterB = 0;
  std::uint32_t sizeB = 0;
};

// Writes the cells that CheckSlots reads. The two disks are laid out differently: Disk A's cluster
// is the row's item data, while Disk B's is text in cell 5. The columns of shown names stay unset.
void AddRows(MemoryListCtrl& list, const std::vector<RowDisks>& rows) {
  for (const RowDisks& r : rows) {
    // Every row gets the same label, so the slot numbers in the expected notices must come from
    // the row's position and not from this text.
    const int row = list.InsertItem(list.GetItemCount(), u"000");
    list.SetItemText(row, 1, U16(r.a));
    list.SetItemData(row, r.clusterA);
    list.SetItemText(row, 2, FormatAsInt32(r.sizeA));
    // Cells 3 to 5 stay empty for a slot with one disk. Writing zeros here would turn it into a
    // slot with a Disk B at cluster 0.
    if (r.b == nullptr) continue;
    list.SetItemText(row, 3, U16(r.b));
    list.SetItemText(row, 4, FormatAsInt32(r.sizeB));
    list.SetItemText(row, 5, FormatAsInt32(r.clusterB));
  }
}

// "row.disk kind[other]" of every finding.
std::vector<std::string> Describe(const std::vector<SlotFinding>& findings) {
  // Rows count from 0 here, although the user's texts count slots from 1. "1B twice0" means that
  // Disk B of row 1 repeats the image first used in row 0.
  std::vector<std::string> out;
  for (const SlotFinding& f : findings) {
    std::string text = std::to_string(f.row) + (f.diskB ? "B " : "A ");
    text += f.kind == SlotFinding::Kind::Stale       ? "stale"
            : f.kind == SlotFinding::Kind::BadSize   ? "size"
            : f.kind == SlotFinding::Kind::Shortened ? "shown"
                                                     : "twice";
    // A negative otherRow means that the finding concerns no second row, so nothing is appended.
    if (f.otherRow >= 0) text += std::to_string(f.otherRow);
    out.push_back(text);
  }
  return out;
}

// Staleness is decided by cluster and size together, not by name: cluster 10 with 1,802,240 bytes
// is stale, because the file that starts there has 901,120. The table also fixes the order of the
// findings: by row, Disk A before Disk B, and stale before size for one disk.
TEST(SlotChecks, FindEveryStaleRefusedAndRepeatedDisk) {
  const std::vector<StickFile> stick = {File("a.adf", 10, kDd), File("b.adf", 20, 2 * kDd), File("odd.adf", 30, 512),
                                        File("hd.adf", 40, 1802240), File("big.adf", 50, 1760000),
                                        File("Monkey Island 2 - LeChuck's Revenge (Disk 1 of 11).adf", 60, kDd)};
  const ImageSet images(stick);
  struct Case {
    const char* what;
    int mode;
    HxcFormat format;
    std::vector<RowDisks> rows;
    // When false, CheckSlots gets a null ImageSet. A cluster that no file starts at must then
    // bring no finding, since nothing is known to compare it with.
    bool imagesKnown;
    std::vector<std::string> findings;
  };
  // One disk per slot makes Disk B's cells irrelevant. The case that uses this format gives Disk B
  // an unknown cluster and a size of 1, and still expects no finding.
  HxcFormat oneDisk;
  oneDisk.version = HxcVersion::V2;
  oneDisk.drives = 1;
  // A repeated image is reported at its later uses only, and each of them points back to the
  // first: rows 1 and 2 both name row 0, and row 0 itself has no finding.
  const Case cases[] = {
      {"every slot names an image", kModeSelector, {}, {{"a.adf", 10, kDd}, {"hd.adf", 40, 1802240}}, true, {}},
      {"a deleted file: its cluster starts nothing", kModeSelector, {}, {{"gone.adf", 79489, kDd}}, true, {"0A stale"}},
      {"the cluster of another size", kModeSelector, {}, {{"a.adf", 10, 2 * kDd}}, true, {"0A stale"}},
      {"sizes the firmware refuses, 512 bytes and 1.76 MB", kModeSelector, {},
       {{"odd.adf", 30, 512}, {"big.adf", 50, 1760000}}, true, {"0A size", "1A size"}},
      {"cluster 0 of an empty file", kModeSelector, {}, {{"empty.adf", 0, 0}}, true, {"0A stale", "0A size"}},
      {"the same image twice, and as another slot's Disk B", kModeHxc, {},
       {{"a.adf", 10, kDd}, {"b.adf", 20, 2 * kDd, "a.adf", 10, kDd}, {"a.adf", 10, kDd}}, true,
       {"1B twice0", "2A twice0"}},
      {"a stale Disk B", kModeHxc, {}, {{"a.adf", 10, kDd, "gone.adf", 99, kDd}}, true, {"0B stale"}},
      {"no Disk B in a table of one disk per slot", kModeHxc, oneDisk, {{"a.adf", 10, kDd, "x.adf", 99, 1}}, true, {}},
      {"the stick's images unknown: nothing is stale", kModeSelector, {}, {{"gone.adf", 79489, kDd}}, false, {}},
      {"a name shown shortened", kModeSelector, {}, {{"Monkey Island 2 - LeChuc~ (Disk 1 of 11)", 60, kDd}}, true,
       {"0A shown"}},
      {"the shown name of version 1 is the description", kModeHxc, {}, {{"A       ADF", 10, kDd}}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryListCtrl rows;
    AddRows(rows, c.rows);
    // The vectors are compared whole, so an extra finding or a changed order fails the case as
    // much as a missing one.
    EXPECT_EQ(Describe(CheckSlots(rows, c.mode, c.format, c.imagesKnown ? &images : nullptr)), c.findings);
  }
}

TEST(SlotChecks, NoticeCountsTheStaleSlotsAndNamesTheRefusedSizes) {
  MemoryListCtrl rows;
  // Row 2 is wrong in two ways: no file starts at cluster 6, and 1000 bytes is no multiple of
  // 11,264. Slot 3 therefore appears in both lines of the notice, while slot 1 appears in the
  // first only.
  AddRows(rows, {{"gone.adf", 5, kDd}, {"a.adf", 10, kDd}, {"lost.adf", 6, 1000}});
  const std::vector<StickFile> stick = {File("a.adf", 10, kDd)};
  const ImageSet images(stick);
  const std::vector<SlotFinding> findings = CheckSlots(rows, kModeSelector, {}, &images);
  EXPECT_EQ(WideToUtf8(FindingsNotice(findings)),
            "2 slots point at no image on the stick: slots 1, 3 (Re-link finds their files by name).\n"
            "The firmware refuses the image of slot 3: its size is not a non-zero multiple of 11,264 bytes.");
  // The front finding is the stale disk of row 0, which rests on findings coming in row order. The
  // text gives the cluster and size the slot stores, as they are all that is left of the lost
  // file.
  EXPECT_EQ(WideToUtf8(FindingTexts()(findings.front())),
            "No image on the stick starts at cluster 5 with 901120 bytes: the file of this slot was deleted or moved "
            "(stored name: gone.adf). Re-link finds it by its name.");
}

// The limit is on the numbers listed, not on the count: 999 stale slots give ten numbers "and 989
// more", while exactly ten give no "more" at all.
TEST(SlotChecks, NoticeListsTheFirstTenSlotNumbersAndCountsTheRest) {
  struct Case {
    const char* what;
    int staleRows;
    // These rows are stale as well, because their clusters from 500 on start no file. That is why
    // 12 of them, with staleRows at 0, produce both lines of the notice.
    int badSizeRows;
    std::string notice;
  };
  const std::vector<Case> cases = {
      {"ten stale slots are all named", 10, 0,
       "10 slots point at no image on the stick: slots 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 (Re-link finds their files by "
       "name)."},
      {"eleven stale slots", 11, 0,
       "11 slots point at no image on the stick: slots 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 1 more (Re-link finds "
       "their files by name)."},
      {"a table of 999 stale slots", 999, 0,
       "999 slots point at no image on the stick: slots 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 989 more (Re-link finds "
       "their files by name)."},
      {"refused sizes after the stale slots", 0, 12,
       "12 slots point at no image on the stick: slots 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more (Re-link finds "
       "their files by name).\n"
       "The firmware refuses the images of slots 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more: their sizes are not "
       "non-zero multiples of 11,264 bytes."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RowDisks> table;
    // The clusters count up, so no two rows name the same image and no repeats are found. They
    // also start well above 10, the only cluster the stick has a file at.
    for (int r = 0; r < c.staleRows; ++r) table.push_back({"gone.adf", static_cast<std::uint32_t>(100 + r), kDd});
    for (int r = 0; r < c.badSizeRows; ++r) table.push_back({"odd.adf", static_cast<std::uint32_t>(500 + r), 1000});
    MemoryListCtrl rows;
    AddRows(rows, table);
    const std::vector<StickFile> stick = {File("a.adf", 10, kDd)};
    const ImageSet images(stick);
    EXPECT_EQ(WideToUtf8(FindingsNotice(CheckSlots(rows, kModeSelector, {}, &images))), c.notice);
  }
}

// The match depends on the mode and the format, since each slot file stores another form of the
// name: 40 bytes of the long name, an 8.3 name without its dot, or the name of version 2.
TEST(SlotChecks, RelinkOffersTheFilesTheStoredNameCanMean) {
  const std::vector<StickFile> stick = {
      File("X-Copy Pro.adf", 700, kDd, "X-COPY~1ADF"),
      File("Monkey Island 2 - LeChuck's Revenge (Disk 1 of 11).adf", 800, kDd, "MONKEY~1ADF"),
      File("Lemmings.adf", 900, kDd, "LEMMINGSADF"),
      File("Lemmings.adf", 901, kDd, "LEMMINGSADF"),  // in another folder
      File("Empty.adf", 0, 0, "EMPTY   ADF"),
  };
  HxcFormat v2;
  v2.version = HxcVersion::V2;
  struct Case {
    const char* what;
    int mode;
    HxcFormat format;
    const char* stored;
    // Positions in stick, in its order. Two files of one name in different folders are both
    // expected, because the name alone cannot tell which one the slot meant.
    std::vector<std::size_t> files;
  };
  const Case cases[] = {
      {"one file of the name", kModeSelector, {}, "X-Copy Pro.adf", {0}},
      {"a long name cut to the 40 bytes of SELECTOR.ADF", kModeSelector, {}, "Monkey Island 2 - LeChuck's Revenge (Dis",
       {1}},
      {"an 8.3 name of HXCSDFE.CFG version 1", kModeHxc, {}, "MONKEY~1ADF", {1}},
      {"a name cut to 12 bytes by an older writer", kModeHxc, {}, "X-Copy Pro.a", {0}},
      {"a version 2 name", kModeHxc, v2, "Lemmings.adf", {2, 3}},
      {"several files of the name", kModeSelector, {}, "Lemmings.adf", {2, 3}},
      {"no file of the name", kModeSelector, {}, "Turrican.adf", {}},
      {"an empty file is never offered", kModeSelector, {}, "Empty.adf", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No file starts at cluster 12345, so whatever is found is found by name. The stored text is
    // passed for both text fields.
    const SlotDiskRef disk{12345, kDd, U16(c.stored), U16(c.stored)};
    EXPECT_EQ(RelinkCandidates(stick, disk, c.mode, c.format), c.files);
  }
}

// A loaded table and an ADF list filled as a load fills it (each file also
// in the mounted folder, for its size).
class SlotChecksEditorTest : public ::testing::Test, public test::EditorRig {
 protected:
  // One row of the ADF list and, at the same time, one file in the mounted folder. The folder must
  // begin with "ROOT\\" and end with a backslash, since Load cuts off the first five characters
  // and treats the rest as a relative path.
  struct AdfRow {
    const char* name;
    const char* folder;  // "ROOT\\GAMES\\"
    std::uint32_t cluster;
    std::uint32_t size;
  };

  // The letter given here must be the one in the combo entries that Load adds, as it is what ties
  // "E:\\SELECTOR.ADF" to the temporary folder.
  SlotChecksEditorTest() {
    std::filesystem::create_directories(root);
    DriveInfo info;
    info.root = root;
    info.type = DriveType::Removable;
    drives.Add(u'E', info);
    editor.InitLists();
  }

  // Can be called several times in one test. Files of earlier calls stay in the folder, but they
  // do not disturb later cases: the ADF list is filled from rows and not by reading the folder,
  // and the combo entry names the one slot file to load.
  void Load(int mode, const test::Bytes& file, const std::vector<AdfRow>& rows) {
    test::WriteFileBytes(root / (mode == kModeHxc ? "HXCSDFE.CFG" : "SELECTOR.ADF"), file);
    for (const AdfRow& r : rows) {
      // "ROOT\\TOOLS\\" becomes "TOOLS/" after the next line. For "ROOT\\" the rest is empty, and
      // the file lands directly in the root.
      std::string folder = std::string(r.folder).substr(5);
      for (char& c : folder) c = c == '\\' ? '/' : c;
      std::filesystem::create_directories(root / folder);
      // The file has to exist before resize_file can set its length. Resizing gives it the right
      // size without writing 900 KB of content for each row.
      std::ofstream(root / folder / r.name, std::ios::binary).close();
      std::filesystem::resize_file(root / folder / r.name, r.size);
    }
    // The rows are captured by copy because the function is kept after Load returns, when the
    // caller's vector may be gone.
    adfRows = [rows](CListCtrl& list) {
      for (const AdfRow& r : rows) {
        const int row = list.InsertItem(list.GetItemCount(), FormatIndex3(list.GetItemCount() + 1));
        list.SetItemText(row, 1, U16(r.name));
        list.SetItemText(row, 2, U16(r.folder));
        // The cluster goes into the item data, as in the slot list. It is what links an ADF row to
        // the slots that use it.
        list.SetItemData(row, r.cluster);
        list.SetItemText(row, kAdfSizeCell, FormatAsInt32(r.size));
      }
    };
    // The mode travels as the entry's item data, and the entry must be selected before
    // LoadSelectedDrive, which takes no argument.
    drive.ResetContent();
    drive.AddString(mode == kModeHxc ? u"E:\\HXCSDFE.CFG" : u"E:\\SELECTOR.ADF");
    drive.SetItemData(0, static_cast<std::uint32_t>(mode));
    drive.SetCurSel(0);
    editor.LoadSelectedDrive();
    // A failed ASSERT leaves only this helper, not the test that called it, so the checks after a
    // failed load still run and may fail too.
    ASSERT_EQ(editor.State(), TableState::Loaded);
    // Drops whatever the load itself reported, so that Texts() holds only what a test's own steps
    // cause.
    messages.Clear();
  }

  void SelectAdf(const std::vector<int>& rows) { adfs.SelectOnly(rows); }
  void SelectSlot(int row) { slots.SelectOnly({row}); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& m : messages.All()) texts.push_back(WideToUtf8(m.text));
    return texts;
  }

  test::TempDir dir;
  // Must stay declared after dir, because its initialiser reads dir and members are initialised in
  // order of declaration.
  std::filesystem::path root = dir.Path() / "stick";
};

// Slot 1 stores cluster 79489, which no ADF row has, so each case starts stale. Re-link acts only
// when one file is meant: a single match, or a selection that narrows several matches to one.
// Otherwise it changes nothing and says why.
TEST_F(SlotChecksEditorTest, StaleSlotIsMarkedAndReLinkedByItsStoredName) {
  struct Case {
    const char* what;
    std::vector<AdfRow> adf;
    std::vector<int> picked;        // ADF rows selected before Re-link
    std::optional<std::uint32_t> cluster;  // slot 1's cluster afterwards; none: unchanged
    std::vector<std::string> texts;
    std::vector<int> selectedAfter;  // ADF rows selected afterwards
  };
  const Case cases[] = {
      {"one file of the name", {{"X-Copy Pro.adf", "ROOT\\TOOLS\\", 1234, kDd}}, {}, 1234u, {}, {}},
      {"several: the user is asked to pick, the files are selected",
       {{"X-Copy Pro.adf", "ROOT\\TOOLS\\", 1234, kDd}, {"X-Copy Pro.adf", "ROOT\\OLD\\", 1300, kDd}},
       {},
       std::nullopt,
       {"2 images on the stick are named X-Copy Pro.adf; they are selected in the ADF list. Keep the one slot 1 meant "
        "selected and choose Re-link again."},
       {0, 1}},
      {"several, one of them picked",
       {{"X-Copy Pro.adf", "ROOT\\TOOLS\\", 1234, kDd}, {"X-Copy Pro.adf", "ROOT\\OLD\\", 1300, kDd}},
       {1},
       1300u,
       {},
       {1}},
      {"none", {{"Other.adf", "ROOT\\", 1234, kDd}}, {}, std::nullopt,
       {"No image on the stick is named X-Copy Pro.adf, so slot 1 was not re-linked."}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(kModeSelector, test::SelectorImage({{"X-Copy Pro.adf", 79489, kDd}}, 1, 3), c.adf);
    EXPECT_EQ(slots.GetRowMark(0), CListCtrl::RowMark::Stale);
    EXPECT_EQ(slots.GetItemText(0, LinkColumn(kModeSelector)), u"");  // it points at nothing
    EXPECT_NE(WideToUtf8(slots.GetRowMarkTip(0)).find("starts at cluster 79489 with 901120 bytes"), std::string::npos);
    EXPECT_EQ(WideToUtf8(editor.TableNotice()),
              "1 slot points at no image on the stick: slot 1 (Re-link finds its file by name).");
    SelectSlot(0);
    SelectAdf(c.picked);
    // Re-link is offered because the selected slot is stale, not because a file was found: this
    // holds in the case without any match too.
    ASSERT_TRUE(editor.CanRelink());
    editor.Relink();
    EXPECT_EQ(Texts(), c.texts);
    // In the case of two matches nothing was selected before, so it is Relink itself that selects
    // rows 0 and 1 for the user to choose from.
    EXPECT_EQ(test::Selected(adfs), c.selectedAfter);
    // A Re-link that found no single file must leave the stored cluster alone and add no step to
    // the history, or Undo would appear to take back something that never happened.
    if (!c.cluster) {
      EXPECT_EQ(slots.GetItemData(0), 79489u);
      EXPECT_FALSE(editor.History().CanUndo());
      continue;
    }
    EXPECT_EQ(slots.GetItemData(0), *c.cluster);
    EXPECT_EQ(slots.GetItemText(0, 1), u"X-Copy Pro.adf");
    // The slot shows the file it points at now, by its path on the stick.
    EXPECT_EQ(slots.GetItemText(0, LinkColumn(kModeSelector)),
              *c.cluster == 1234 ? u"TOOLS\\X-Copy Pro.adf" : u"OLD\\X-Copy Pro.adf");
    EXPECT_EQ(slots.GetRowMark(0), CListCtrl::RowMark::None);
    EXPECT_EQ(editor.TableNotice(), u"");
    EXPECT_FALSE(editor.CanRelink());
    EXPECT_EQ(WideToUtf8(editor.History().UndoName()), "Re-link");
    // One undo has to restore the derived things along with the cluster: the stale mark returns
    // and the link cell is empty again.
    editor.Undo();
    EXPECT_EQ(slots.GetItemData(0), 79489u);
    EXPECT_EQ(slots.GetRowMark(0), CListCtrl::RowMark::Stale);
    EXPECT_EQ(slots.GetItemText(0, LinkColumn(kModeSelector)), u"");
  }
}

TEST_F(SlotChecksEditorTest, AddsAreCheckedAsTheyHappen) {
  const std::vector<AdfRow> adf = {{"Game.adf", "ROOT\\", 100, kDd},
                                   {"Empty.adf", "ROOT\\", 0, 0},
                                   {"Boot.adf", "ROOT\\", 200, 512},
                                   {"HD.adf", "ROOT\\", 300, 1802240}};
  std::vector<test::Disk> full;
  for (int k = 0; k < 998; ++k) full.push_back({"Game.adf", 100, kDd});
  Load(kModeSelector, test::SelectorImage(full, 1, 3), adf);
  // All 998 slots hold the same image. Row 1 is the first repeat, and its tip names slot 1, which
  // is row 0.
  EXPECT_EQ(slots.GetRowMark(1), CListCtrl::RowMark::Warning);
  EXPECT_EQ(WideToUtf8(slots.GetRowMarkTip(1)), "This image is in slot 1 too");

  // The empty file is refused, the others added; the add that passes 999 says so.
  SelectAdf({0, 1, 2, 3});
  editor.AddSelectedAdfs(false);
  // One message for the refused file and one for the whole add, with the final count of 1001. The
  // capacity does not block the add; it is Save that refuses the table.
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "E:\\Empty.adf (" + (root / "Empty.adf").string() +
                             ") is empty: an empty file has no first cluster, so it can be no slot.\nSkipping file!",
                         "The slot list now holds 1001 slots, more than the 999 this slot file can hold. Save refuses it "
                         "until some are removed."}));
  ASSERT_EQ(slots.GetItemCount(), 1001);
  EXPECT_EQ(test::Column(slots, 1).back(), "HD.adf");
  EXPECT_EQ(slots.GetRowMark(999), CListCtrl::RowMark::NotAnImage);  // Boot.adf, 512 bytes
  EXPECT_EQ(WideToUtf8(slots.GetRowMarkTip(999)),
            "The firmware refuses this image: its size, 512 bytes, is not a non-zero multiple of 11,264 bytes");
  // HD.adf has 1,802,240 bytes, 160 times 11,264, and this is its first use. Being past the 999th
  // slot is not a reason for a row mark.
  EXPECT_EQ(slots.GetRowMark(1000), CListCtrl::RowMark::None);
  EXPECT_NE(WideToUtf8(editor.TableNotice()).find("The firmware refuses the image of slot 1000"), std::string::npos);

  // Adding more past the capacity says nothing new.
  messages.Clear();
  // The list is already over the limit, so this add does not cross it again and the warning is not
  // repeated. It would have been a second use of HD.adf, which brings no message either.
  SelectAdf({3});
  editor.AddSelectedAdfs(false);
  EXPECT_EQ(Texts(), std::vector<std::string>{});
}

// The name the emulator shows has a column of its own per disk; an edit there
// writes the stored field (mapped, cut), is one step of the history, and the
// cell is marked with both names; undo takes the name and the mark back.
TEST_F(SlotChecksEditorTest, DisplayNameEditsAreMappedCutAndUndone) {
  struct Case {
    const char* what;
    int mode;
    // Stays 0 for SELECTOR.ADF, where it is not read.
    int version;  // HXCSDFE.CFG
    bool diskB;
    // The cell that holds the field written to the file, as opposed to the column that shows the
    // name. In version 1 it is the description in cell 6 or 7, so the 8.3 name in cell 1 or 3 is
    // not what gets edited.
    int storedCell;
    const char16_t* typed;
    const char16_t* stored;
  };
  // Letters are mapped first and the result is cut to the field. The 17 of version 1 count one
  // byte per character: the accented o is kept and still takes one, giving 4 + 1 + 6 + 1 + 5.
  const Case cases[] = {
      {"SELECTOR.ADF: 40 bytes", kModeSelector, 0, false, 1, u"Monkey Island 2 - LeChuck's Revenge (Disk 1 of 11)",
       u"Monkey Island 2 - LeChuck's Revenge (Dis"},
      {"version 1: the description, 17 bytes", kModeHxc, 1, false, 6, u"\u0141\u00f3d\u017a Racing Champions",
       u"L\u00f3dz Racing Champ"},
      {"version 1: Disk B's description", kModeHxc, 1, true, 7, u"Second disk of the game", u"Second disk of th"},
      {"version 2: the name, 52 bytes", kModeHxc, 2, false, 1,
       u"A name of more than fifty-two bytes, so that it is cut at the end", u"A name of more than fifty-two bytes, so that it is c"},
      {"version 2: Disk B's name", kModeHxc, 2, true, 3, u"Game B", u"Game B"},
      {"characters without a plain letter", kModeSelector, 0, false, 1, u"\u30b2\u30fc\u30e0", u"___"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<test::Slot> table(1);
    table[0].a = {"GAME    ADF", 100, kDd, "Game.adf"};
    table[0].b = test::Disk{"GAMEB   ADF", 200, kDd, "Game B.adf"};
    const std::vector<AdfRow> adf = {{"Game.adf", "ROOT\\", 100, kDd}, {"Game B.adf", "ROOT\\", 200, kDd}};
    if (c.mode == kModeSelector) {
      Load(c.mode, test::SelectorImage({{"Game.adf", 100, kDd}}, 1, 3), adf);
    } else {
      if (c.version == 2) {
        // Version 2 stores the long name in the name field itself, where version 1 has the 8.3
        // name, so the text is moved there for both disks.
        table[0].a.name = table[0].a.text;
        table[0].b->name = table[0].b->text;
      }
      Load(c.mode, c.version == 2 ? test::HxcV2File(table, 1, 3) : test::HxcFile(table, 1, 3), adf);
    }
    const int column = ShownNameColumn(c.mode, c.diskB);
    ASSERT_EQ(editor.DisplayNameColumn(c.diskB), column);
    const std::u16string file = c.diskB ? u"Game B.adf" : u"Game.adf";
    // The precondition for the marks below: before the edit the shown name equals the file name,
    // so the cell starts unmarked.
    ASSERT_EQ(slots.GetItemText(0, column), file);
    EXPECT_EQ(editor.Table().CellMark(0, column), CListCtrl::RowMark::None);
    editor.SetDisplayName(0, c.typed, c.diskB);
    EXPECT_EQ(WideToUtf8(slots.GetItemText(0, c.storedCell)), WideToUtf8(c.stored));
    EXPECT_EQ(WideToUtf8(slots.GetItemText(0, column)), WideToUtf8(c.stored));
    EXPECT_TRUE(editor.IsModified());
    // The mark sits on the shown name's cell, not on the row.
    EXPECT_EQ(editor.Table().CellMark(0, column), CListCtrl::RowMark::Warning);
    EXPECT_EQ(editor.Table().CellMark(0, ShownNameColumn(c.mode, !c.diskB)), CListCtrl::RowMark::None);
    EXPECT_EQ(WideToUtf8(editor.Table().CellTip(0, column)),
              WideToUtf8(u"The drive shows this disk as \"" + std::u16string(c.stored) + u"\", not by its file name " +
                         file));
    EXPECT_EQ(slots.GetRowMark(0), CListCtrl::RowMark::None);
    editor.SetDisplayName(0, c.stored, c.diskB);  // the same again: no step
    // Still one step, so the single undo below is enough to reach the unmodified state.
    EXPECT_EQ(editor.History().Size(), 1u);
    editor.Undo();
    EXPECT_EQ(slots.GetItemText(0, c.storedCell), file);
    EXPECT_EQ(slots.GetItemText(0, column), file);
    EXPECT_EQ(editor.Table().CellMark(0, column), CListCtrl::RowMark::None);
    EXPECT_FALSE(editor.IsModified());
  }
}

// A name the program shortened is marked on its cell with the shortening's
// tooltip; a slot without Disk B has no Disk B name to edit.
TEST_F(SlotChecksEditorTest, ShortenedNamesAreMarkedOnTheirCell) {
  const char* name = "Monkey Island 2 - LeChuck's Revenge (Disk 1 of 11).adf";
  // The expected text comes from the program's own shortening, so the slot holds exactly the name
  // it would have chosen. That is what separates the "does not fit" tip from the one for a name
  // the user typed.
  const std::u16string shown = DefaultDisplayName(U16(name), kSelectorNameBytes).text;
  Load(kModeSelector, test::SelectorImage({{"MONKEY~1.ADF", 100, kDd, WideToUtf8(shown)}}, 1, 3),
       {{name, "ROOT\\", 100, kDd}});
  const int column = ShownNameColumn(kModeSelector, false);
  ASSERT_EQ(slots.GetItemText(0, 1), shown);
  EXPECT_EQ(editor.Table().CellMark(0, column), CListCtrl::RowMark::Warning);
  EXPECT_EQ(WideToUtf8(editor.Table().CellTip(0, column)),
            WideToUtf8(u"The drive shows this disk as \"" + shown + u"\": its file name " + U16(name) +
                       u" does not fit"));
  EXPECT_EQ(slots.GetRowMark(0), CListCtrl::RowMark::None);
  // SELECTOR.ADF has one disk per slot, so there is no column for a second name, and -1 says so.
  EXPECT_EQ(editor.DisplayNameColumn(true), -1);

  std::vector<test::Slot> table(1);
  table[0].a = {"GAME    ADF", 100, kDd, "Game.adf"};
  Load(kModeHxc, test::HxcFile(table, 1, 3), {{"Game.adf", "ROOT\\", 100, kDd}});
  // The mode has a Disk B column, but this slot has no second disk. The edit must be dropped
  // without a history step, or a description would be stored for a disk that does not exist.
  editor.SetDisplayName(0, u"No disk", true);
  EXPECT_FALSE(editor.History().CanUndo());
  EXPECT_EQ(slots.GetItemText(0, 7), u"");
}

// An image counts as used whichever disk of a slot names it. The tip gives the slot number only,
// without saying which of its disks it is, and Other.adf shows that an unused file stays unmarked.
TEST_F(SlotChecksEditorTest, DiskBImagesAreMarkedInTheAdfList) {
  std::vector<test::Slot> table(1);
  table[0].a = {"GAMEA   ADF", 100, kDd, "Game A.adf"};
  table[0].b = test::Disk{"GAMEB   ADF", 200, kDd, "Game B.adf"};
  Load(kModeHxc, test::HxcFile(table, 1, 3), {{"Game A.adf", "ROOT\\", 100, kDd}, {"Game B.adf", "ROOT\\", 200, kDd},
                                               {"Other.adf", "ROOT\\", 300, kDd}});
  EXPECT_EQ(adfs.GetRowMark(0), CListCtrl::RowMark::InUse);
  EXPECT_EQ(adfs.GetRowMark(1), CListCtrl::RowMark::InUse);
  EXPECT_EQ(WideToUtf8(adfs.GetRowMarkTip(1)), "In the slot list: slot 1");
  EXPECT_EQ(adfs.GetRowMark(2), CListCtrl::RowMark::None);
  EXPECT_EQ(slots.GetRowMark(0), CListCtrl::RowMark::None);
}

}  // namespace
}  // namespace flopdex
