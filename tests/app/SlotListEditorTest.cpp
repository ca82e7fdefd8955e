// The window's behaviour on in-memory controls: drops, moves, removals, the
// refresh of the bottom controls, file sizes, save, clipboard text, scan, load
// and the drag state machine.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>

#include "EditorRig.h"
#include "FatImage.h"
#include "SlotFileBytes.h"
#include "ListRows.h"
#include "Numbered.h"
#include "TempDir.h"
#include "app/core/AdfFill.h"
#include "app/core/SlotListEditor.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "ui/MemoryControls.h"
#include "ui/MemoryListCtrl.h"

namespace flopdex {
namespace {

using test::Column;
using test::Selected;
using test::Bytes;
using test::Disk;
using test::Numbered;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Two HXCSDFE.CFG slots: A.ADF with Disk B B.ADF, and C.ADF alone. Built one
// slot at a time: GCC 12 at -O3 reports a false -Wmaybe-uninitialized for the
// same table written as one nested braced list inside a large test body.
std::vector<test::Slot> TwoHxcSlots() {
  // Only the first slot gets a Disk B. Slot 2 leaves `b` as the vector created it, and the save
  // test relies on that: it expects 64 zero bytes for that slot's Disk B record.
  std::vector<test::Slot> table(2);
  table[0].a = {"A.ADF", 5, 100};
  table[0].b = Disk{"B.ADF", 6, 200};
  table[1].a = {"C.ADF", 7, 300};
  return table;
}

// The editor and its controls hold UTF-16 text, while the expected values in this file are plain
// char literals. Converting at the edge keeps the comparisons in UTF-8; `U16` goes the other way
// for names taken from the case tables.
std::string U8(const std::u16string& text) { return WideToUtf8(text); }
std::u16string U16(std::string_view text) { return Utf8ToWide(text); }

// Questions, errors and success notices land in one list in the order they were shown. Comparing
// the whole list therefore also catches a message that should not have appeared, and a wrong
// order.
std::vector<std::string> Texts(const RecordingMessageBox& messages) {
  std::vector<std::string> texts;
  for (const auto& s : messages.All()) texts.push_back(U8(s.text));
  return texts;
}

// The stream creates the file, or empties an existing one, and is closed before the resize.
// `resize_file` then sets the length without writing the data, so the bytes read as zeros and even
// a file of more than 4 GiB costs hardly any time or, on file systems with sparse files, disk
// space.
void WriteSized(const std::filesystem::path& path, std::size_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, size);
}

// The window's controls in memory, drive E a temporary folder.
class EditorTest : public ::testing::Test, public test::EditorRig {
 protected:
  // The drive's root is a subfolder of the temporary folder, not the folder itself. Tests can thus
  // put files such as outside.adf or stick.img next to the drive, where no path that stays inside
  // the drive reaches them.
  EditorTest() {
    root = dir / "stick";
    std::filesystem::create_directories(root);
    DriveInfo info;
    info.root = root;
    info.type = DriveType::Removable;
    info.description = "stick (test)";
    drives.Add(u'E', info);
    editor.InitLists();
  }

  // Selects drive entry `text` with mode `mode` as the only entry.
  void UseDrive(const std::u16string& text, int mode) {
    // Nothing is loaded here. The entry is put into the box and `m_nMode` is set by hand, so a
    // test can work on rows it filled in itself. Tests that want the file read call
    // `LoadSelectedDrive` or `OnDriveChosen` afterwards. The mode is also stored as the entry's
    // item data, as the scan does it.
    drive.ResetContent();
    drive.AddString(text);
    drive.SetItemData(0, static_cast<std::uint32_t>(mode));
    drive.SetCurSel(0);
    editor.m_nMode = mode;
  }

  // ADF list: a0.adf (root, 901120 bytes), a1.adf (GAMES, 1000 bytes),
  // gone.adf (listed, not in the file system), a3.adf (GAMES\RPG, 2048 bytes).
  void FillAdfList() {
    // A row without a size stays in the list but gets no file on disk. That is how gone.adf makes
    // the size query fail while the ADF list still offers it.
    struct Row {
      const char* name;
      const char* folder;
      std::uint32_t cluster;
      std::optional<std::size_t> size;
    };
    // The cluster of a3.adf has its top bit set on purpose: 0xFFFFFFF0 stays that value as
    // unsigned item data but reads as -16 once written as a signed number, so a mix-up of the two
    // forms shows at once.
    const Row rows[] = {{"a0.adf", "ROOT\\", 0x103, 901120},
                        {"a1.adf", "ROOT\\GAMES\\", 0x2A0, 1000},
                        {"gone.adf", "ROOT\\", 0x300, std::nullopt},
                        {"a3.adf", "ROOT\\GAMES\\RPG\\", 0xFFFFFFF0u, 2048}};
    int r = 0;
    for (const Row& row : rows) {
      adfs.InsertItem(r, FormatIndex3(r + 1));
      adfs.SetItemText(r, 1, U16(row.name));
      adfs.SetItemText(r, 2, U16(row.folder));
      adfs.SetItemData(r, row.cluster);
      if (row.size) {
        // Cuts the five characters of the "ROOT\" prefix and turns the rest into a host path:
        // "ROOT\GAMES\RPG\" becomes "GAMES/RPG/". For a file in the root the rest is empty, and
        // the file lands directly under `root`.
        std::string folder = std::string(row.folder).substr(5);
        for (char& c : folder) c = c == '\\' ? '/' : c;
        WriteSized(root / folder / row.name, *row.size);
      }
      ++r;
    }
  }

  // Slot rows s0.adf ... in the columns of `mode`; in HXCSDFE.CFG mode row 4
  // has the Disk B old.adf.
  void FillSlots(int count, int mode) {
    // Rows are filled through `table` and read back through `slots`; both reach the same list.
    // Name and item data carry the row's first position (s3.adf has 103), so a test can tell after
    // a move where a row came from. Rows go in at index 0 upwards without clearing, so the list
    // should be empty before the call.
    for (int r = 0; r < count; ++r) {
      const std::u16string name = Numbered(u"s", r, u".adf");
      table.InsertItem(r, FormatIndex3(r + 1));
      table.SetItemText(r, 1, name);
      table.SetItemText(r, 2, u"901120");
      table.SetItemData(r, static_cast<std::uint32_t>(100 + r));
      if (mode == kModeHxc) {
        // In HXCSDFE.CFG mode column 6 holds the description of Disk A, while columns 3, 4, 5 and
        // 7 hold Disk B's name, size, cluster and description. Only row 4 gets the latter, which
        // lets a test see whether Disk B travels with its slot or is replaced.
        table.SetItemText(r, 6, name);
        if (r == 4) {
          table.SetItemText(r, 3, u"old.adf");
          table.SetItemText(r, 4, u"5");
          table.SetItemText(r, 5, u"6");
          table.SetItemText(r, 7, u"old.adf");
        }
      }
    }
  }

  TempDir dir;
  std::filesystem::path root;
};

// --- Drops from the ADF list ------------------------------------------------------

struct InsertCase {
  // One drop from the ADF list onto the slot list. `dropIndex` is the row the files are put in
  // front of, or -1 for a drop below the last row. `errors` lists the expected messages apart from
  // the question, with {stick} in place of the mount folder.
  const char* name;
  int mode;
  int slotRows;
  std::vector<int> selectedAdf;
  int dropIndex;
  std::optional<bool> answer;  // answer to the Disk B question; none: it must not be asked
  std::vector<std::string> names;  // column 1 afterwards
  std::vector<std::string> diskB;  // column 3 afterwards (HXCSDFE.CFG mode)
  std::vector<std::string> errors;
};

// GoogleTest finds this function by the argument's namespace and uses it to print a failing case
// by its name. Without it the struct would be dumped as raw bytes.
void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }

// `EditorTest` already derives from `testing::Test`, so the parameter comes in through
// `WithParamInterface`. Using `TestWithParam` as second base would bring in a second `Test` and
// make the class ambiguous.
class InsertFromAdfListTest : public EditorTest, public ::testing::WithParamInterface<InsertCase> {};

const std::string kQuestion = U8(kDiskBQuestion);

TEST_P(InsertFromAdfListTest, PlacesFilesAsTheDropSays) {
  // The drop index is written straight into the editor, in place of the drag that would set it, so
  // this test covers the drop alone. The drag test at the end of the file checks how `DragMove`
  // arrives at the index.
  const InsertCase& c = GetParam();
  UseDrive(c.mode == kModeHxc ? u"E:\\HXCSDFE.CFG" : u"E:\\SELECTOR.ADF", c.mode);
  FillAdfList();
  FillSlots(c.slotRows, c.mode);
  for (int r : c.selectedAdf) adfs.SetItemState(r, CListCtrl::kStateSelected, CListCtrl::kStateSelected);
  // An answer is queued just for the cases that expect the Disk B question. In the others a
  // question would turn up in the recorded texts, which are compared in full, and fail the case.
  if (c.answer) messages.QueueAnswer(*c.answer);
  editor.m_nDropIndex = c.dropIndex;

  editor.DropItems(&adfs, &slots);

  EXPECT_EQ(Column(slots, 1), c.names);
  if (c.mode == kModeHxc) {
    EXPECT_EQ(Column(slots, 3), c.diskB);
  }
  std::vector<std::string> expectedTexts;
  if (c.answer) expectedTexts.push_back(kQuestion);
  // The case table is built without a fixture, so it cannot know the temporary folder. The entry
  // is copied by value, and the 7 characters of {stick} are replaced in the copy by this run's
  // root path.
  for (std::string e : c.errors) {
    // The message names the file as the entry does and where it is mounted.
    const auto at = e.find("{stick}");
    if (at != std::string::npos) e.replace(at, 7, root.string());
    expectedTexts.push_back(e);
  }
  EXPECT_EQ(Texts(messages), expectedTexts);
  // Rows renumbered, dragged rows still selected, new rows not selected.
  for (int r = 0; r < slots.GetItemCount(); ++r) EXPECT_EQ(slots.GetItemText(r, 0), FormatIndex3(r + 1));
  EXPECT_EQ(Selected(adfs), c.selectedAdf);
  EXPECT_TRUE(Selected(slots).empty());
  EXPECT_EQ(editor.m_nAdfCount, slots.GetItemCount());
  // Depth 0 means every show of the hourglass was matched by a restore. The cases with a missing
  // file check this on the path where the size query fails, too.
  EXPECT_EQ(wait.Depth(), 0);
}

// Shared by the drop cases and the key cases. The message has both names of the file: the one on
// the drive letter and the one below the mount folder, of which the latter is filled in by the
// test body.
const std::string kGoneError = "Error retrieving filesize for file: E:\\gone.adf ({stick}/gone.adf)\nSkipping file!";

INSTANTIATE_TEST_SUITE_P(
    Drops, InsertFromAdfListTest,
    ::testing::Values(
        InsertCase{"TwoFilesOnRow2OfFive", kModeSelector, 5, {0, 1}, 2, std::nullopt,
                   {"s0.adf", "s1.adf", "a0.adf", "a1.adf", "s2.adf", "s3.adf", "s4.adf"}, {}, {}},
        InsertCase{"BelowTheLastRowAppends", kModeSelector, 3, {0, 1}, -1, std::nullopt,
                   {"s0.adf", "s1.adf", "s2.adf", "a0.adf", "a1.adf"}, {}, {}},
        InsertCase{"SelectorModeNeverAsks", kModeSelector, 5, {1}, 4, std::nullopt,
                   {"s0.adf", "s1.adf", "s2.adf", "s3.adf", "a1.adf", "s4.adf"}, {}, {}},
        InsertCase{"EmptySlotList", kModeSelector, 0, {3}, -1, std::nullopt, {"a3.adf"}, {}, {}},
        InsertCase{"OneFileOnSlotNoMakesDiskB", kModeHxc, 5, {1}, 4, false,
                   {"s0.adf", "s1.adf", "s2.adf", "s3.adf", "s4.adf"}, {"", "", "", "", "a1.adf"}, {}},
        InsertCase{"OneFileOnSlotYesMakesNewSlot", kModeHxc, 5, {1}, 4, true,
                   {"s0.adf", "s1.adf", "s2.adf", "s3.adf", "a1.adf", "s4.adf"}, {"", "", "", "", "", "old.adf"}, {}},
        InsertCase{"TwoFilesNeverAsk", kModeHxc, 5, {0, 3}, 1, std::nullopt,
                   {"s0.adf", "a0.adf", "a3.adf", "s1.adf", "s2.adf", "s3.adf", "s4.adf"},
                   {"", "", "", "", "", "", "old.adf"}, {}},
        InsertCase{"OneFileBelowTheLastNeverAsks", kModeHxc, 3, {3}, -1, std::nullopt,
                   {"s0.adf", "s1.adf", "s2.adf", "a3.adf"}, {"", "", "", ""}, {}},
        InsertCase{"MissingFileSkippedWithoutGap", kModeSelector, 2, {0, 2, 3}, 1, std::nullopt,
                   {"s0.adf", "a0.adf", "a3.adf", "s1.adf"}, {}, {kGoneError}},
        InsertCase{"DiskBOfMissingFileChangesNothing", kModeHxc, 3, {2}, 1, false,
                   {"s0.adf", "s1.adf", "s2.adf"}, {"", "", ""}, {kGoneError}}),
    [](const ::testing::TestParamInfo<InsertCase>& info) { return std::string(info.param.name); });

// The item data must keep the full unsigned cluster, since it is the only place where a new slot
// holds it. Columns 3, 4, 5 and 7 belong to Disk B and have to stay blank for a file added as Disk
// A.
TEST_F(EditorTest, NewSlotCarriesNameClusterSizeAndDescription) {
  UseDrive(u"E:\\HXCSDFE.CFG", kModeHxc);
  FillAdfList();
  adfs.Select({3});
  editor.m_nDropIndex = -1;
  editor.DropItems(&adfs, &slots);
  ASSERT_EQ(slots.GetItemCount(), 1);
  EXPECT_EQ(U8(slots.GetItemText(0, 2)), "2048");
  EXPECT_EQ(slots.GetItemData(0), 0xFFFFFFF0u);
  EXPECT_EQ(U8(slots.GetItemText(0, 6)), "a3.adf");
  for (int c : {3, 4, 5, 7}) EXPECT_EQ(slots.GetItemText(0, c), u"") << c;
  // The size query ran with the hourglass.
  EXPECT_EQ(wait.TimesShown(), 1);
}

TEST_F(EditorTest, DiskBCellsReplaceTheOldDiskB) {
  UseDrive(u"E:\\HXCSDFE.CFG", kModeHxc);
  FillAdfList();
  FillSlots(5, kModeHxc);
  adfs.Select({3});
  // No to the question means the file goes into the slot under the pointer as its Disk B. The item
  // data of a row is taken by Disk A's cluster (104 here), so Disk B's cluster has to live as text
  // in column 5: 0xFFFFFFF0 minus 2 to the power of 32 gives the -16 expected below.
  messages.QueueAnswer(false);
  editor.m_nDropIndex = 4;
  editor.DropItems(&adfs, &slots);
  // Columns 3, 4, 5 and 7; the cluster written as the signed 32-bit number.
  EXPECT_EQ((std::vector<std::string>{U8(slots.GetItemText(4, 3)), U8(slots.GetItemText(4, 4)),
                                      U8(slots.GetItemText(4, 5)), U8(slots.GetItemText(4, 7))}),
            (std::vector<std::string>{"a3.adf", "2048", "-16", "a3.adf"}));
  // Disk A untouched.
  EXPECT_EQ(U8(slots.GetItemText(4, 1)), "s4.adf");
  EXPECT_EQ(slots.GetItemData(4), 104u);
}

TEST_F(EditorTest, SameFileMayBeDroppedAgain) {
  UseDrive(u"E:\\SELECTOR.ADF", kModeSelector);
  FillAdfList();
  adfs.Select({0});
  // Two equal drops give two equal rows: a file already in the slot list is not filtered out. The
  // drop index is set anew for each round so that the test does not depend on what the first drop
  // leaves in it.
  for (int i = 0; i < 2; ++i) {
    editor.m_nDropIndex = -1;
    editor.DropItems(&adfs, &slots);
  }
  EXPECT_EQ(Column(slots, 1), (std::vector<std::string>{"a0.adf", "a0.adf"}));
}

// --- Moves within the slot list -------------------------------------------------------

struct MoveCase {
  // A move inside the slot list. `dropIndex` counts rows as they stand before the move, and
  // `order` is the whole of column 1 afterwards.
  const char* name;
  std::vector<int> selected;
  int dropIndex;
  std::vector<std::string> order;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

// Same construction as the insert fixture: the controls come from `EditorTest`, the case from
// `WithParamInterface`.
class MoveWithinSlotListTest : public EditorTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveWithinSlotListTest, MovesSelectedRowsAsOneBlock) {
  const MoveCase& c = GetParam();
  UseDrive(u"E:\\HXCSDFE.CFG", kModeHxc);
  FillSlots(5, kModeHxc);
  // Starts from an empty selection and then adds row by row, since the rows come from a vector
  // while `Select` is given braced lists in this file.
  slots.Select(std::initializer_list<int>{});
  for (int r : c.selected) slots.SetItemState(r, CListCtrl::kStateSelected, CListCtrl::kStateSelected);
  editor.m_nDropIndex = c.dropIndex;
  editor.DropItems(&slots, &slots);
  EXPECT_EQ(Column(slots, 1), c.order);
  EXPECT_TRUE(Selected(slots).empty());
  EXPECT_TRUE(messages.All().empty());
  // Every cell and the item data travel with the row.
  for (int r = 0; r < 5; ++r) {
    const std::string name = U8(slots.GetItemText(r, 1));
    // The digit in the name is the row's index before the move: s4.adf gives 4. From it follow the
    // expected item data (104) and whether the Disk B cells must be filled. This reads one digit,
    // so it holds for up to ten rows; the test uses five.
    const int former = name[1] - '0';
    EXPECT_EQ(slots.GetItemData(r), static_cast<std::uint32_t>(100 + former));
    EXPECT_EQ(U8(slots.GetItemText(r, 6)), name);
    EXPECT_EQ(U8(slots.GetItemText(r, 3)), former == 4 ? "old.adf" : "");
    EXPECT_EQ(U8(slots.GetItemText(r, 5)), former == 4 ? "6" : "");
  }
}

// The selected rows leave the list and go in as a block in front of the row that was at the drop
// index. For {0, 1} onto 3 that row is s3.adf, which gives s2, s0, s1, s3, s4 and not a block
// behind s3. Rows that are not neighbours close up: {1, 3} to the end gives s1, s3 side by side. A
// drop onto a row of the block itself leaves the order as it was.
INSTANTIATE_TEST_SUITE_P(
    Moves, MoveWithinSlotListTest,
    ::testing::Values(MoveCase{"Rows0And1OntoRow3", {0, 1}, 3, {"s2.adf", "s0.adf", "s1.adf", "s3.adf", "s4.adf"}},
                      MoveCase{"Rows1And3BelowTheLast", {1, 3}, -1, {"s0.adf", "s2.adf", "s4.adf", "s1.adf", "s3.adf"}},
                      MoveCase{"Row4OntoRow0", {4}, 0, {"s4.adf", "s0.adf", "s1.adf", "s2.adf", "s3.adf"}},
                      MoveCase{"RowsOntoOneOfThemselves", {0, 1}, 1, {"s0.adf", "s1.adf", "s2.adf", "s3.adf", "s4.adf"}},
                      MoveCase{"LastRowBelowTheLast", {4}, -1, {"s0.adf", "s1.adf", "s2.adf", "s3.adf", "s4.adf"}}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// --- Removal to the ADF list ------------------------------------------------------------

TEST_F(EditorTest, RemovedSlotsSelectTheirFilesInAddition) {
  UseDrive(u"E:\\SELECTOR.ADF", kModeSelector);
  FillAdfList();
  FillSlots(3, kModeSelector);
  // The slots are renamed so that they carry names from the ADF list, because the removal looks
  // for the files of the removed slots there.
  table.SetItemText(0, 1, u"a3.adf");
  table.SetItemText(1, 1, u"A0.ADF");  // another letter case: no match
  table.SetItemText(2, 1, u"a1.adf");
  slots.Select({0, 1});
  // Row 0 is selected before the drop and has to stay so; the removal adds row 3 for a3.adf to the
  // selection instead of replacing it. Focus is taken away first so that the later check shows the
  // drop gave it to the ADF list.
  adfs.Select({0});
  adfs.ClearFocus();
  editor.m_nLastUsedIdx = 3;
  editor.DropItems(&slots, &adfs);
  EXPECT_EQ(Column(slots, 1), (std::vector<std::string>{"a1.adf"}));
  EXPECT_EQ(Selected(adfs), (std::vector<int>{0, 3}));
  EXPECT_EQ(adfs.LastEnsuredVisible(), 3);
  EXPECT_TRUE(adfs.HasFocus());
  // Entry numbers are one more than row numbers, as entry 0 is no slot. Entry 3 was row 2, a1.adf;
  // with rows 0 and 1 gone it is row 0, hence entry 1.
  EXPECT_EQ(editor.m_nLastUsedIdx, 1);  // still a1.adf, now the one row left
  EXPECT_TRUE(messages.All().empty());
}

// An HXCSDFE.CFG slot names its file by the 8.3 name: the file it selects is
// the one of its first cluster, else one of its name.
TEST_F(EditorTest, RemovedHxcSlotSelectsTheFileOfItsCluster) {
  UseDrive(u"E:\\HXCSDFE.CFG", kModeHxc);
  FillAdfList();
  FillSlots(2, kModeHxc);
  // This name equals none in the ADF list, so only the cluster 0x2A0 can lead to a1.adf in row 1.
  // The second slot is the reverse case: cluster 0x999 belongs to no listed file, and the name
  // a0.adf leads to row 0.
  table.SetItemText(0, 1, u"A1      ADF");
  table.SetItemData(0, 0x2A0);  // a1.adf
  table.SetItemText(1, 1, u"a0.adf");
  table.SetItemData(1, 0x999);  // no file of its cluster: the name finds it
  slots.Select({0, 1});
  adfs.Select({});
  editor.DropItems(&slots, &adfs);
  EXPECT_EQ(slots.GetItemCount(), 0);
  EXPECT_EQ(Selected(adfs), (std::vector<int>{0, 1}));
}

TEST_F(EditorTest, DropOfTheAdfListOnItselfOnlyRefreshes) {
  UseDrive(u"E:\\SELECTOR.ADF", kModeSelector);
  FillAdfList();
  FillSlots(2, kModeSelector);
  // The wrong number serves as a marker: it turning into 002 proves that the refresh ran. The drop
  // index of 1 must have no effect, so the ADF list keeps its 4 rows. The last-used box then holds
  // 3 entries, the one for no slot plus one for each of the two slots.
  table.SetItemText(1, 0, u"000");
  adfs.Select({0});
  editor.m_nDropIndex = 1;
  editor.DropItems(&adfs, &adfs);
  EXPECT_EQ(Column(slots, 0), (std::vector<std::string>{"001", "002"}));
  EXPECT_EQ(adfs.GetItemCount(), 4);
  EXPECT_EQ(lastUsed.GetCount(), 3);
}

// --- The bottom controls ------------------------------------------------------------------

TEST_F(EditorTest, RefreshRenumbersAndRebuildsTheLastUsedEntries) {
  // The last-used index counts entries and not rows: 0 is the entry above the slots, n stands for
  // row n - 1. With 3 rows the valid range is 0 to 3, so 7 becomes 3 while 3 and 1 stay. With no
  // rows only 0 is left, so 2 becomes 0.
  struct Case {
    int mode;
    int rows;
    int lastUsedBefore;
    int lastUsedAfter;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      // Entry n (the last row) stays valid; only an entry past it is brought back.
      {kModeSelector, 3, 7, 3, {"0 - SELECTOR.ADF", "001 - s0.adf", "002 - s1.adf", "003 - s2.adf"}},
      {kModeSelector, 3, 3, 3, {"0 - SELECTOR.ADF", "001 - s0.adf", "002 - s1.adf", "003 - s2.adf"}},
      {kModeSelector, 3, 1, 1, {"0 - SELECTOR.ADF", "001 - s0.adf", "002 - s1.adf", "003 - s2.adf"}},
      {kModeHxc, 5, 5, 5,
       {"0 - AUTOBOOT.HFE", "001 A: s0.adf  B: ", "002 A: s1.adf  B: ", "003 A: s2.adf  B: ", "004 A: s3.adf  B: ",
        "005 A: s4.adf  B: old.adf"}},
      {kModeSelector, 0, 2, 0, {"0 - SELECTOR.ADF"}},
  };
  // Each round sets the members directly and then refreshes, which covers the way from the members
  // to the controls. The numbers in column 0 are spoiled first to show that they are rewritten.
  // The changes value is negative to check that it is shown with its sign.
  for (const Case& c : cases) {
    table.DeleteAllItems();
    FillSlots(c.rows, c.mode);
    for (int r = 0; r < c.rows; ++r) table.SetItemText(r, 0, u"000");
    editor.m_nMode = c.mode;
    editor.m_nLastUsedIdx = c.lastUsedBefore;
    editor.m_nCfgChanges = -3;
    editor.RefreshSlotList();
    std::vector<std::string> idx;
    for (int r = 1; r <= c.rows; ++r) idx.push_back(U8(FormatIndex3(r)));
    EXPECT_EQ(Column(slots, 0), idx);
    EXPECT_EQ(editor.m_nLastUsedIdx, c.lastUsedAfter);
    std::vector<std::string> entries;
    for (const auto& e : lastUsed.Texts()) entries.push_back(U8(e));
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(lastUsed.GetCurSel(), c.lastUsedAfter);
    EXPECT_EQ(U8(adfCount.GetWindowText()), std::to_string(c.rows));
    EXPECT_EQ(U8(cfgChanges.GetWindowText()), "-3");
  }
}

TEST_F(EditorTest, ReadingBackStopsAtTheAdfCountRangeCheck) {
  // The `After` fields show how far the read got. The count is stored before its range is checked,
  // so -1 and 1001 end up in `m_nAdfCount` although the call fails. Text that is no number leaves
  // the old 7 in place.
  struct Case {
    const char* adfCount;
    bool ok;
    std::vector<std::string> texts;
    int adfCountAfter;
    std::int16_t cfgAfter;
    int lastUsedAfter;
  };
  const Case cases[] = {
      {"12", true, {}, 12, 9, 1},
      {"1000", true, {}, 1000, 9, 1},
      {"-1", false, {"Enter an integer between 0 and 1000."}, -1, 4, 0},
      {"1001", false, {"Enter an integer between 0 and 1000."}, 1001, 4, 0},
      {"x", false, {"Please enter an integer."}, 7, 4, 0},
  };
  for (const Case& c : cases) {
    messages.Clear();
    lastUsed.ResetContent();
    lastUsed.AddString(u"0 - SELECTOR.ADF");
    lastUsed.AddString(u"001 - a.adf");
    lastUsed.SetCurSel(1);
    adfCount.SetWindowText(U16(c.adfCount));
    cfgChanges.SetWindowText(u"9");
    // These start values differ from what the controls hold (9 changes, entry 1). After a failed
    // count they must still be 4 and 0, which shows that the controls read after the count were
    // not reached.
    editor.m_nAdfCount = 7;
    editor.m_nCfgChanges = 4;
    editor.m_nLastUsedIdx = 0;
    EXPECT_EQ(editor.UpdateData(true), c.ok) << c.adfCount;
    EXPECT_EQ(Texts(messages), c.texts) << c.adfCount;
    EXPECT_EQ(editor.m_nAdfCount, c.adfCountAfter) << c.adfCount;
    EXPECT_EQ(editor.m_nCfgChanges, c.cfgAfter) << c.adfCount;
    EXPECT_EQ(editor.m_nLastUsedIdx, c.lastUsedAfter) << c.adfCount;
  }
}

// --- File sizes ------------------------------------------------------------------------------

TEST_F(EditorTest, FileSizeComesFromTheMountedFolderAndRefusesUnsafeNames) {
  // The refused paths mostly point at something that really exists: outside.adf lies beside the
  // root, and GAMES/x is created so that going into it and back with .. would reach Game.adf. A
  // result of -1 therefore comes from the refusal and not from a file that happens to be absent.
  WriteSized(root / "GAMES" / "Game.adf", 901120);
  WriteSized(root / "top.adf", 0);
  WriteSized(dir / "outside.adf", 77);  // next to the drive's root folder
  // A folder with an image's name: the lookup by name succeeds, so the query has to check the kind
  // of the entry as well.
  std::filesystem::create_directories(root / "dir.adf");
  std::filesystem::create_directories(root / "GAMES" / "x");
  struct Case {
    const char* root;
    const char* folder;
    const char* name;
    std::int32_t size;
  };
  // An empty file gives 0, which is a valid size, so callers must test for -1 and not for zero.
  // Folder parts end in a backslash, and an empty folder string means the drive's root.
  const Case cases[] = {
      {"E:\\", "GAMES\\", "Game.adf", 901120},
      {"E:\\", "", "top.adf", 0},
      {"e:\\", "", "top.adf", 0},       // the letter in any case
      {"E:\\", "", "missing.adf", -1},
      {"E:\\", "", "dir.adf", -1},      // a folder is no image
      {"F:\\", "", "top.adf", -1},      // no such drive
      {"", "", "top.adf", -1},          // no drive entry
      {"E:\\", "..\\", "outside.adf", -1},
      {"E:\\", "GAMES\\x\\..\\", "Game.adf", -1},
      {"E:\\", ".\\", "top.adf", -1},
      {"E:\\", "\\", "top.adf", -1},    // empty folder name
      {"E:\\", "", "..", -1},
      {"E:\\", "", "", -1},
      {"E:\\", "", "../outside.adf", -1},
      {"E:\\", "GAMES/..\\", "top.adf", -1},
  };
  for (const Case& c : cases) {
    const AdfFilePath path{U16(c.root), U16(c.folder), U16(c.name)};
    EXPECT_EQ(editor.GetAdfFileSize(path), c.size) << c.root << c.folder << c.name;
  }
  // A NUL inside a name.
  std::u16string withNul = u"top.adf";
  // The name becomes "top", a NUL, then ".adf". Handed to the system as a C string it would end
  // after "top" and name another file than the one asked for, so it has to be refused as a whole.
  withNul.insert(3, 1, u'\0');
  EXPECT_EQ(editor.GetAdfFileSize(AdfFilePath{u"E:\\", u"", withNul}), -1);
  // The length 7 is given explicitly because the constructor without it would stop at the NUL and
  // the test would pass just "GA".
  EXPECT_EQ(editor.GetAdfFileSize(AdfFilePath{u"E:\\", std::u16string(u"GA\0MES\\", 7), u"Game.adf"}), -1);
}

TEST_F(EditorTest, FileSizeRefusesFilesFrom2GiB) {
  // The size is returned as a signed 32-bit number with -1 for failure. 0x7FFFFFFF is the largest
  // that fits. 0x80000000 would turn negative, and 0x100000010 cut to 32 bits would look like a
  // harmless 16 bytes, so the check must be made on the 64-bit size.
  for (const std::uint64_t size : {0x7FFFFFFFull, 0x80000000ull, 0x100000010ull}) {
    const auto path = root / "big.adf";
    WriteSized(path, size);
    EXPECT_EQ(editor.GetAdfFileSize(AdfFilePath{u"E:\\", u"", u"big.adf"}),
              size == 0x7FFFFFFFull ? 0x7FFFFFFF : -1)
        << size;
  }
}

// --- Row information, clipboard, removal ---------------------------------------------------

TEST_F(EditorTest, DoubleClickShowsNameAndClusterInHex) {
  FillAdfList();
  // With two rows selected only the first, a1.adf, is reported. The second double click runs with
  // nothing selected and must show no message, which is why three calls give two texts.
  adfs.Select({1, 3});
  editor.OnDoubleClick(adfs);
  adfs.Select(std::initializer_list<int>{});
  editor.OnDoubleClick(adfs);
  table.InsertItem(0, u"001");
  table.SetItemText(0, 1, u"Game.adf");
  table.SetItemData(0, 0x1A3);
  slots.Select({0});
  editor.OnDoubleClick(slots);
  EXPECT_EQ(Texts(messages), (std::vector<std::string>{"a1.adf: 2a0", "Game.adf: 1a3"}));
  EXPECT_EQ(messages.All()[0].kind, RecordingMessageBox::Kind::Ok);
}

// The numbers in the copied text count from 000, unlike the Idx column, which starts at 001. One
// more empty line closes the text even when there are no rows. In `kModeNone` the rows present are
// left out and just that line remains.
TEST_F(EditorTest, ClipboardTextPerMode) {
  struct Case {
    int mode;
    int rows;
    std::string text;
  };
  const Case cases[] = {
      {kModeSelector, 2, "000\ts0.adf\r\n001\ts1.adf\r\n\r\n"},
      {kModeHxc, 5,
       "000\tA: s0.adf\t\tB: \r\n001\tA: s1.adf\t\tB: \r\n002\tA: s2.adf\t\tB: \r\n003\tA: s3.adf\t\tB: \r\n"
       "004\tA: s4.adf\t\tB: old.adf\r\n\r\n"},
      {kModeNone, 2, "\r\n"},
      {kModeSelector, 0, "\r\n"},
  };
  for (const Case& c : cases) {
    table.DeleteAllItems();
    FillSlots(c.rows, c.mode);
    editor.m_nMode = c.mode;
    EXPECT_EQ(U8(editor.BuildClipboardText()), c.text) << c.mode;
  }
}

TEST_F(EditorTest, SafeRemovalAsksForTheSelectedDriveLetter) {
  std::vector<char> asked;
  RemovalResult result = RemovalResult::Removed;
  // `result` is captured by reference, so assigning to it later changes what the next call returns
  // without installing a new function.
  services.ejectDrive = [&](char letter) {
    asked.push_back(letter);
    return result;
  };
  UseDrive(u"E:\\SELECTOR.ADF", kModeSelector);
  editor.OnSafeRemoval();
  // A removed drive leaves the box; the entry is offered again for the next tries.
  UseDrive(u"E:\\SELECTOR.ADF", kModeSelector);
  result = RemovalResult::Refused;
  editor.OnSafeRemoval();
  // With no entry selected the service is still asked, with a NUL as drive letter, and it reports
  // the refusal. That is the third element of `asked`.
  drive.SetCurSel(-1);
  editor.OnSafeRemoval();
  // An empty service must count as a failed removal and must not be called. The last try therefore
  // adds a fourth message but no fourth letter.
  services.ejectDrive = nullptr;
  UseDrive(u"E:\\SELECTOR.ADF", kModeSelector);
  editor.OnSafeRemoval();
  EXPECT_EQ(asked, (std::vector<char>{'E', 'E', '\0'}));
  EXPECT_EQ(Texts(messages), (std::vector<std::string>{"You can remove now your flash drive!", "Failed to remove flash drive!",
                                                       "Failed to remove flash drive!", "Failed to remove flash drive!"}));
}

// --- Save ---------------------------------------------------------------------------------------

class SaveTest : public EditorTest {
 protected:
  // Host paths of the two slot files. They are the same files that the entries E:\SELECTOR.ADF and
  // E:\HXCSDFE.CFG name, so tests can prepare and inspect them around a load or save.
  std::filesystem::path Selector() const { return root / "SELECTOR.ADF"; }
  std::filesystem::path Hxc() const { return root / "HXCSDFE.CFG"; }

  // Loads the drive entry as the window does.
  void Load(const std::u16string& entry, int mode) {
    // The messages of the load are dropped so that a test sees only those of the steps after it. A
    // failed load is thus silent here as well; tests about loading call `LoadSelectedDrive` or
    // `OnDriveChosen` themselves.
    UseDrive(entry, mode);
    editor.LoadSelectedDrive();
    messages.Clear();
  }
};

TEST_F(SaveTest, CapacityIsCheckedBeforeTheQuestion) {
  struct Case {
    int mode;
    int rows;
    bool asked;
  };
  // The stored count is the number of slots plus one. 999 slots are stored as 1000 and 254 as 255,
  // the largest value for the single byte that HXCSDFE.CFG has for it. One row more is turned down
  // before the user is asked anything.
  const Case cases[] = {{kModeSelector, 999, true}, {kModeSelector, 1000, false}, {kModeHxc, 254, true}, {kModeHxc, 255, false}};
  for (const Case& c : cases) {
    WriteFileBytes(Selector(), test::SelectorImage({}, 0, 0));
    WriteFileBytes(Hxc(), test::HxcFile({}, 0, 0, 300));
    const Bytes before = ReadFileBytes(c.mode == kModeSelector ? Selector() : Hxc());
    Load(c.mode == kModeSelector ? u"E:\\SELECTOR.ADF" : u"E:\\HXCSDFE.CFG", c.mode);
    // Filled in selector mode even for HXCSDFE.CFG: the rows then have no Disk B and no
    // description, which is enough for counting.
    FillSlots(c.rows, kModeSelector);
    editor.RefreshSlotList();
    messages.QueueAnswer(true);
    // The return value tells whether the dialog should end. It is false after a completed save as
    // well as after a refusal, so success has to be read from the messages and the file.
    EXPECT_FALSE(editor.OnSave());
    const std::vector<std::string> texts = Texts(messages);
    const Bytes after = ReadFileBytes(c.mode == kModeSelector ? Selector() : Hxc());
    if (c.asked) {
      EXPECT_EQ(texts.size(), 2u) << c.rows;
      EXPECT_EQ(texts.back(), "Changes saved to flash drive.") << c.rows;
      if (c.mode == kModeSelector) {
        EXPECT_EQ(test::Get16(after, test::kSelectorHeader), 1000u);
        // Entries are counted from 0 here, so 998 is the last of 999 slots. Checking the last one
        // shows that the whole table was written, not just the count.
        EXPECT_EQ(test::SelectorEntry(after, 998).name, "s998.adf");
      } else {
        EXPECT_EQ(after[test::kHxcHeader], 255u);
        EXPECT_EQ(test::HxcDisk(after, 253, 0).name, "s253.adf");
      }
    } else {
      EXPECT_EQ(texts, (std::vector<std::string>{c.mode == kModeSelector ? U8(kSelectorFull) : U8(kHxcFull)}));
      EXPECT_EQ(after, before);
    }
    table.DeleteAllItems();
  }
}

TEST_F(SaveTest, NoLeavesTheFileUnchanged) {
  WriteFileBytes(Selector(), test::SelectorImage({{"a.adf", 3, 901120}}, 1, 5));
  const Bytes before = ReadFileBytes(Selector());
  Load(u"E:\\SELECTOR.ADF", kModeSelector);
  // The row is removed first so that the table differs from the file. Had the save gone through in
  // spite of the No, the bytes would not compare equal.
  table.DeleteItem(0);
  editor.RefreshSlotList();
  messages.QueueAnswer(false);
  EXPECT_FALSE(editor.OnSave());
  EXPECT_EQ(Texts(messages), (std::vector<std::string>{U8(kSaveSelectorQuestion)}));
  EXPECT_EQ(messages.All()[0].kind, RecordingMessageBox::Kind::YesNo);
  EXPECT_EQ(ReadFileBytes(Selector()), before);
}

TEST_F(SaveTest, SelectorSaveWritesRowsLastUsedFromTheComboAndTheLoadedUsageCount) {
  // 0xFFFE is 65534 unsigned and -2 as a signed 16-bit number. It is shown in the second form but
  // must come back to the file as the same two bytes. The cluster 0x10000 does not fit in 16 bits,
  // so a shortened cluster would be noticed.
  WriteFileBytes(Selector(), test::SelectorImage({{"a.adf", 3, 901120}, {"b.adf", 0x10000, 1024}}, 1, 0xFFFE));
  const Bytes before = ReadFileBytes(Selector());
  Load(u"E:\\SELECTOR.ADF", kModeSelector);
  EXPECT_EQ(U8(cfgChanges.GetWindowText()), "-2");  // shown as a signed 16-bit number
  FillAdfList();
  adfs.Select({3});
  editor.m_nDropIndex = 0;
  editor.DropItems(&adfs, &slots);
  // Three slots are in the list now: a3, a, b. Entry 3 is b.adf. The selection is changed in the
  // box alone, without `OnLastUsedChanged`, to show that the save reads the box.
  lastUsed.SetCurSel(3);
  // The second save has to accept the file as the first one left it. A save that did not renew
  // what it remembers of the loaded file could take its own writing for a foreign change.
  for (int save = 0; save < 2; ++save) {
    messages.QueueAnswer(true);
    EXPECT_FALSE(editor.OnSave());
  }
  EXPECT_EQ(Texts(messages).back(), "Changes saved to flash drive.");
  const Bytes after = ReadFileBytes(Selector());
  // The header is three 16-bit numbers in a row: slots plus one (3 + 1 = 4), the last-used entry,
  // and the usage count.
  EXPECT_EQ(test::Get16(after, test::kSelectorHeader), 4u);
  EXPECT_EQ(test::Get16(after, test::kSelectorHeader + 2), 3u);
  EXPECT_EQ(test::Get16(after, test::kSelectorHeader + 4), 0xFFFEu);
  const Disk expected[] = {{"a3.adf", 0xFFFFFFF0u, 2048}, {"a.adf", 3, 901120}, {"b.adf", 0x10000, 1024}};
  for (std::size_t k = 0; k < 3; ++k) {
    const Disk d = test::SelectorEntry(after, k);
    EXPECT_EQ(d.name, expected[k].name);
    EXPECT_EQ(d.cluster, expected[k].cluster);
    EXPECT_EQ(d.size, expected[k].size);
  }
  // Nothing outside the header and the three records changed.
  for (std::size_t i = 0; i < after.size(); ++i) {
    // Six bytes of header and three records of 128 bytes are allowed to differ. Each other byte of
    // the image must be as before, since the slot file holds more than the table.
    const bool header = i >= test::kSelectorHeader && i < test::kSelectorHeader + 6;
    const bool records = i >= test::kSelectorRecords && i < test::kSelectorRecords + 3 * 128;
    if (!header && !records) {
      ASSERT_EQ(after[i], before[i]) << i;
    }
  }
}

TEST_F(SaveTest, SlotsNoEditTouchedKeepEveryStoredByteThroughMovesAndUndo) {
  // The offsets differ by format: the shown name begins at byte 21 of a slot's records in two of
  // the files and at byte 12 in the v2 file, with another length in each.
  struct Case {
    const char* what;
    int mode;
    Bytes file;
    std::size_t records;  // where slot 1's records begin
    std::size_t nameAt;   // the name the emulator shows, in a slot's records
    std::size_t nameBytes;
  };
  // This local `table` hides the fixture's list of the same name for the rest of the test. Here it
  // is the data the files are made from; the list is reached through `slots`.
  std::vector<test::Slot> table(3);
  table[0].a = {"ONE.ADF", 11, 901120};
  table[1].a = {"TWO.ADF", 12, 901120};
  table[2].a = {"THREE.ADF", 13, 901120};
  std::vector<Disk> selector;
  for (const test::Slot& slot : table) selector.push_back(slot.a);
  const Case cases[] = {
      {"SELECTOR.ADF", kModeSelector, test::SelectorImage(selector, 0, 1), test::kSelectorRecords, 21, 40},
      {"HXCSDFE.CFG v1", kModeHxc, test::HxcFile(table, 0, 1), test::kHxcRecords, 21, 17},
      {"HXCSDFE.CFG v2", kModeHxc, test::HxcV2File(table, 0, 1), 4 * 512 + 128, 12, 52},
  };
  constexpr std::size_t kSlotBytes = 128;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Bytes the slot list shows nothing of: the end of every record (reserved
    // bytes, or what follows the name's end) and, in SELECTOR.ADF, a short
    // name that is not the shown name's start.
    Bytes file = c.file;
    for (std::size_t k = 0; k < table.size(); ++k) {
      // A slot takes 128 bytes, treated as two halves of 64. The loop runs with `end` at 64 and at
      // 128 and marks bytes 60 to 63 and 124 to 127 of each slot.
      for (std::size_t end = 64; end <= kSlotBytes; end += 64) {
        for (std::size_t i = end - 4; i < end; ++i) file[c.records + kSlotBytes * k + i] = 0xA5;
      }
      if (c.mode == kModeSelector) test::PutText(file, c.records + kSlotBytes * k, 12, "OLD~1.ADF");
    }
    // Copies the 128 bytes of slot `k`, counted from 0, out of a file image. Comparing these
    // copies between the saved and the first file shows a slot's bytes moving along with it.
    auto slotBytes = [&](const Bytes& b, std::size_t k) {
      const auto at = static_cast<std::ptrdiff_t>(c.records + kSlotBytes * k);
      return Bytes(b.begin() + at, b.begin() + at + static_cast<std::ptrdiff_t>(kSlotBytes));
    };
    const std::filesystem::path path = c.mode == kModeSelector ? Selector() : Hxc();
    WriteFileBytes(path, file);
    Load(c.mode == kModeSelector ? u"E:\\SELECTOR.ADF" : u"E:\\HXCSDFE.CFG", c.mode);
    // Row 0 goes down one, giving TWO, ONE, THREE, and then THREE in row 2 gets a new name. So
    // saved slot 0 must equal slot 1 of the file and the other way round, while slot 2 carries the
    // new name.
    slots.Select({0});
    editor.MoveSelectedSlots(1);
    editor.SetDisplayName(2, u"Renamed");
    messages.QueueAnswer(true);
    editor.OnSave();
    ASSERT_EQ(Texts(messages).back(), "Changes saved to flash drive.");
    Bytes saved = ReadFileBytes(path);
    EXPECT_EQ(slotBytes(saved, 0), slotBytes(file, 1));
    EXPECT_EQ(slotBytes(saved, 1), slotBytes(file, 0));
    EXPECT_EQ(test::GetText(saved, c.records + 2 * kSlotBytes + c.nameAt, c.nameBytes), "Renamed");
    // The name taken back: the slot is the one loaded again, and so are its bytes.
    editor.Undo();
    messages.QueueAnswer(true);
    editor.OnSave();
    saved = ReadFileBytes(path);
    EXPECT_EQ(slotBytes(saved, 2), slotBytes(file, 2));
    EXPECT_EQ(slotBytes(saved, 0), slotBytes(file, 1));
    messages.Clear();
  }
}

TEST_F(SaveTest, HxcSaveWithoutComboSelectionStoresLastUsed255) {
  // Two slots give the entries 0 to 2, so a stored 9 selects nothing and the box reports -1. Saved
  // into one byte, that becomes 255.
  WriteFileBytes(Hxc(), test::HxcFile(TwoHxcSlots(), 9, 3));
  Load(u"E:\\HXCSDFE.CFG", kModeHxc);
  EXPECT_EQ(lastUsed.GetCurSel(), -1);  // index 9 is past the last entry
  messages.QueueAnswer(true);
  editor.OnSave();
  EXPECT_EQ(Texts(messages), (std::vector<std::string>{U8(kSaveHxcQuestion), "Changes saved to flash drive."}));
  const Bytes after = ReadFileBytes(Hxc());
  // Two slots plus one. The changes count behind the last-used byte is kept at the loaded 3, as a
  // save does not count itself.
  EXPECT_EQ(after[test::kHxcHeader], 3u);
  EXPECT_EQ(after[test::kHxcHeader + 1], 255u);
  EXPECT_EQ(test::Get16(after, test::kHxcHeader + 2), 3u);
  std::string desc;
  const Disk b = test::HxcDisk(after, 0, 1, &desc);
  EXPECT_EQ(b.name, "B.ADF");
  EXPECT_EQ(b.cluster, 6u);
  EXPECT_EQ(b.size, 200u);
  EXPECT_EQ(desc, "B.ADF");
  // A slot without Disk B is written with a Disk B record of zeros.
  const Bytes zeros(64, 0);
  // The offset skips slot 1 with its 128 bytes and Disk A of slot 2 with its 64, which leads to
  // the Disk B record of slot 2.
  EXPECT_TRUE(std::equal(zeros.begin(), zeros.end(), after.begin() + test::kHxcRecords + 128 + 64));
}

TEST_F(SaveTest, StoredSlotCountZeroShowsTheRangeMessageAndStillSaves) {
  // The last argument puts 0 into the stored count, although even an empty table is stored as 1.
  // Less one for the entry without a slot, the count shown is -1.
  WriteFileBytes(Selector(), test::SelectorImage({}, 0, 12, 0));
  Load(u"E:\\SELECTOR.ADF", kModeSelector);
  EXPECT_EQ(U8(adfCount.GetWindowText()), "-1");
  EXPECT_EQ(lastUsed.GetCount(), 1);
  EXPECT_EQ(lastUsed.GetCurSel(), 0);
  // The -1 fails the range check while the controls are read, which brings up the message, but the
  // save goes on. The count written comes from the rows in the list: 0 + 1 = 1. The usage count 12
  // is taken over unchanged.
  messages.QueueAnswer(true);
  editor.OnSave();
  EXPECT_EQ(Texts(messages), (std::vector<std::string>{U8(kSaveSelectorQuestion), "Enter an integer between 0 and 1000.",
                                                       "Changes saved to flash drive."}));
  const Bytes after = ReadFileBytes(Selector());
  EXPECT_EQ(test::Get16(after, test::kSelectorHeader), 1u);
  EXPECT_EQ(test::Get16(after, test::kSelectorHeader + 2), 0u);
  EXPECT_EQ(test::Get16(after, test::kSelectorHeader + 4), 12u);
}

TEST_F(SaveTest, FailedWriteIsReported) {
  WriteFileBytes(Selector(), test::SelectorImage({{"a.adf", 3, 901120}}, 1, 5));
  Load(u"E:\\SELECTOR.ADF", kModeSelector);
  // Removing the file between load and save leaves the editor with a full table but nothing to
  // write it to. The question is still asked first; the failure shows up when the write starts.
  std::filesystem::remove(Selector());
  messages.QueueAnswer(true);
  editor.OnSave();
  EXPECT_EQ(Texts(messages), (std::vector<std::string>{U8(kSaveSelectorQuestion),
                                                       "Error saving changes to flash drive.\n\n" + U8(kDriveChanged)}));
  EXPECT_FALSE(std::filesystem::exists(Selector()));  // never created
}

TEST_F(SaveTest, NothingLoadedEndsTheDialogWithoutAQuestion) {
  EXPECT_EQ(editor.m_nMode, kModeNone);
  // True ends the dialog. This holds when nothing was ever loaded; after a failed load the call
  // returns false and tells the user, as the next test shows.
  EXPECT_TRUE(editor.OnSave());
  EXPECT_TRUE(messages.All().empty());
}

// --- What the user has is never lost --------------------------------------------------------

TEST_F(SaveTest, AfterAFailedLoadSaveWritesNothingAndPickingTheEntryAgainRetries) {
  // Both damaged files come from the same good image of 40 slots, cut to `size` bytes. The first
  // ends after 30 of the 40 pairs, the second within the first 20 bytes.
  struct Case {
    const char* what;
    std::size_t size;  // bytes kept of a good file of 40 slots (0: the whole file)
  };
  // A header of 40 slots over 30 pairs, and a file shorter than its header.
  const Case cases[] = {{"forty slots, thirty pairs", test::kHxcRecords + 30 * 128}, {"shorter than its header", 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drive E loads first: its values must not reach the other file.
    drive.ResetContent();
    // Both entries have the same text, so only their index sets them apart. Going from entry 0 to
    // entry 1 counts as choosing another drive and leads to a new load.
    drive.AddString(u"E:\\HXCSDFE.CFG");
    drive.SetItemData(0, kModeHxc);
    drive.AddString(u"E:\\HXCSDFE.CFG");  // the second stick's entry reads the damaged file
    drive.SetItemData(1, kModeHxc);
    WriteFileBytes(Hxc(), test::HxcFile({{{"A.ADF", 5, 100}, {}}}, 1, 77));
    Bytes bad = test::HxcFile(std::vector<test::Slot>(40, test::Slot{{"B.ADF", 6, 200}, {}}), 1, 3, 0);
    bad.resize(c.size);
    drive.SetCurSel(0);
    editor.OnDriveChosen();
    ASSERT_EQ(editor.State(), TableState::Loaded);
    WriteFileBytes(Hxc(), bad);
    const Bytes before = ReadFileBytes(Hxc());
    drive.SetCurSel(1);
    editor.OnDriveChosen();
    EXPECT_EQ(editor.State(), TableState::Failed);
    // The controls must be empty and not show the values 1 and 77 of the first file. Values left
    // standing would look as if they belonged to the failed one, and could be saved into it.
    EXPECT_EQ(U8(adfCount.GetWindowText()), "");
    EXPECT_EQ(U8(cfgChanges.GetWindowText()), "");
    EXPECT_EQ(lastUsed.GetCount(), 0);
    messages.Clear();
    EXPECT_FALSE(editor.OnSave());
    EXPECT_EQ(Texts(messages), (std::vector<std::string>{U8(kNothingLoaded)}));
    EXPECT_EQ(ReadFileBytes(Hxc()), before);
    // Mended, the same entry picked again loads.
    WriteFileBytes(Hxc(), test::HxcFile({{{"C.ADF", 7, 300}, {}}}, 1, 9));
    // Picking the selected entry again is decided by the state: `Failed` loads once more, `Loaded`
    // does nothing.
    editor.OnDriveChosen();
    EXPECT_EQ(editor.State(), TableState::Loaded);
    EXPECT_EQ(Column(slots, 1), (std::vector<std::string>{"C.ADF"}));
    // A loaded entry picked again keeps the list as it is.
    table.SetItemText(0, 1, u"edited");
    editor.OnDriveChosen();
    EXPECT_EQ(Column(slots, 1), (std::vector<std::string>{"edited"}));
  }
}

TEST_F(SaveTest, LastUsedFollowsItsDisk) {
  // `drop` gets the fixture as argument and makes one edit. `expected` is the entry that must be
  // selected afterwards, and 0 when the disk has left the list.
  struct Case {
    const char* what;
    int lastUsed;  // entry before the drop (slot rows s0 ... s7 are entries 1 ... 8)
    std::function<void(SaveTest&)> drop;
    int expected;
  };
  // The entry follows the disk and not the number. With s2.adf as entry 3, an insertion at the top
  // makes it 4. Moving s0.adf in front of row 6 takes one row away from above it and makes it 2.
  // Moving s2.adf itself to the top makes it 1. If its own row is removed there is no disk to
  // follow, and the entry goes back to 0.
  const Case cases[] = {
      {"a file inserted above", 3,
       [](SaveTest& t) {
         t.adfs.Select({0});
         t.editor.m_nDropIndex = 0;
         t.editor.DropItems(&t.adfs, &t.slots);
       },
       4},
      {"a file inserted below", 3,
       [](SaveTest& t) {
         t.adfs.Select({0});
         t.editor.m_nDropIndex = 5;
         t.editor.DropItems(&t.adfs, &t.slots);
       },
       3},
      {"another row removed above", 7,
       [](SaveTest& t) {
         t.slots.Select({1});
         t.editor.DropItems(&t.slots, &t.adfs);
       },
       6},
      {"a row below removed: the last slot stays valid", 7,
       [](SaveTest& t) {
         t.slots.Select({7});
         t.editor.DropItems(&t.slots, &t.adfs);
       },
       7},
      {"its own row removed", 3,
       [](SaveTest& t) {
         t.slots.Select({2});
         t.editor.DropItems(&t.slots, &t.adfs);
       },
       0},
      {"its own row moved to the top", 3,
       [](SaveTest& t) {
         t.slots.Select({2});
         t.editor.m_nDropIndex = 0;
         t.editor.DropItems(&t.slots, &t.slots);
       },
       1},
      {"another row moved past it", 3,
       [](SaveTest& t) {
         t.slots.Select({0});
         t.editor.m_nDropIndex = 6;
         t.editor.DropItems(&t.slots, &t.slots);
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Disk> disks;
    for (int r = 0; r < 8; ++r) disks.push_back({Numbered("s", r, ".adf"), static_cast<std::uint32_t>(100 + r), 10});
    WriteFileBytes(Selector(), test::SelectorImage(disks, c.lastUsed, 5));
    Load(u"E:\\SELECTOR.ADF", kModeSelector);
    // `FillAdfList` only inserts, so the rows of the round before have to go first. Otherwise each
    // round would add another four files.
    adfs.DeleteAllItems();
    FillAdfList();
    // Taken before the edit: entry n is the disk named s(n-1). After the edit the row of the
    // expected entry must carry this same name.
    const std::string disk = c.lastUsed > 0 ? Numbered("s", c.lastUsed - 1, ".adf") : "";
    c.drop(*this);
    EXPECT_EQ(lastUsed.GetCurSel(), c.expected);
    if (c.expected > 0) {
      EXPECT_EQ(U8(slots.GetItemText(c.expected - 1, 1)), disk);
    }
    // Saves after each case, so that the number in the file is checked as well as the one in the
    // box.
    messages.QueueAnswer(true);
    editor.OnSave();
    EXPECT_EQ(test::Get16(ReadFileBytes(Selector()), test::kSelectorHeader + 2), static_cast<unsigned>(c.expected));
  }
  // A table nobody edited saves the last-used value it had, also one past the last slot.
  WriteFileBytes(Selector(), test::SelectorImage({{"a.adf", 3, 10}}, 1, 5));
  Load(u"E:\\SELECTOR.ADF", kModeSelector);
  messages.QueueAnswer(true);
  editor.OnSave();
  EXPECT_EQ(test::Get16(ReadFileBytes(Selector()), test::kSelectorHeader + 2), 1u);
}

TEST_F(SaveTest, UnsavedEditsAskBeforeTheyAreDropped) {
  // `goesOn` is what `MayDropEdits` returns: whether the caller may carry on with what would
  // discard the edits. It is true for both Discard and Save; only Save touches the file.
  struct Case {
    SaveChoice choice;
    bool goesOn;
    bool written;
  };
  const Case cases[] = {{SaveChoice::Cancel, false, false}, {SaveChoice::Discard, true, false}, {SaveChoice::Save, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.choice));
    WriteFileBytes(Selector(), test::SelectorImage({{"a.adf", 3, 10}, {"b.adf", 4, 10}}, 1, 5));
    const Bytes before = ReadFileBytes(Selector());
    std::vector<bool> marks;
    // The handler holds a reference to `marks`, which lives for one round. It is taken off at the
    // end of the round, before the vector is gone.
    editor.SetModifiedHandler([&](bool modified) { marks.push_back(modified); });
    Load(u"E:\\SELECTOR.ADF", kModeSelector);
    EXPECT_FALSE(editor.IsModified());  // a load starts clean, also after edits left unsaved
    // Drops what the load reported, so that the list below holds the three changes made by the
    // edits alone. The handler reports changes of the mark, not each edit.
    marks.clear();
    EXPECT_TRUE(editor.MayDropEdits());  // nothing to ask about
    // Choosing another last-used entry is an edit; choosing it back is none.
    lastUsed.SetCurSel(2);
    editor.OnLastUsedChanged();
    EXPECT_TRUE(editor.IsModified());
    lastUsed.SetCurSel(1);
    editor.OnLastUsedChanged();
    EXPECT_FALSE(editor.IsModified());
    slots.Select({0});
    editor.DropItems(&slots, &adfs);
    EXPECT_TRUE(editor.IsModified());
    EXPECT_EQ(marks, (std::vector<bool>{true, false, true}));
    messages.Clear();
    messages.QueueChoice(c.choice);
    EXPECT_EQ(editor.MayDropEdits(), c.goesOn);
    ASSERT_FALSE(messages.All().empty());
    EXPECT_EQ(messages.All()[0].kind, RecordingMessageBox::Kind::SaveDiscardCancel);
    EXPECT_EQ(messages.All()[0].text, kUnsavedQuestion);
    EXPECT_EQ(ReadFileBytes(Selector()) != before, c.written);
    // After Cancel the edits are still pending. After Discard the mark is cleared although the
    // file was not written, so the same edits are not asked about twice.
    EXPECT_EQ(editor.IsModified(), !c.goesOn);
    if (c.written) {
      EXPECT_EQ(Texts(messages).back(), "Changes saved to flash drive.");
      EXPECT_EQ(messages.All().back().kind, RecordingMessageBox::Kind::Info);
    }
    editor.SetModifiedHandler({});
  }
}

TEST_F(SaveTest, UndoBackToTheSavedTableClearsTheModifiedMarkAndOnlyALoadClearsTheHistory) {
  WriteFileBytes(Selector(), test::SelectorImage({{"a.adf", 3, 10}, {"b.adf", 4, 10}, {"c.adf", 5, 10}}, 1, 5));
  Load(u"E:\\SELECTOR.ADF", kModeSelector);
  std::vector<bool> marks;
  editor.SetModifiedHandler([&](bool modified) { marks.push_back(modified); });
  slots.Select({2});
  // Moves c.adf up, giving a, c, b. This is the order that gets saved below and against which the
  // later steps are measured.
  editor.MoveSelectedSlots(-1);
  EXPECT_TRUE(editor.IsModified());
  editor.Undo();
  EXPECT_FALSE(editor.IsModified());  // back at the loaded table
  editor.Redo();
  EXPECT_TRUE(editor.IsModified());

  editor.OnSave();  // Yes to the question
  EXPECT_FALSE(editor.IsModified());
  EXPECT_TRUE(editor.History().CanUndo());  // a save keeps the history
  slots.Select({0});
  editor.RemoveSelectedSlots();
  EXPECT_TRUE(editor.IsModified());
  // The history reaches back past the save. The first undo brings back a, c, b as saved, so the
  // mark goes. The second gives a, b, c, the table first loaded, which is no longer what the file
  // holds, so the mark returns.
  editor.Undo();
  EXPECT_FALSE(editor.IsModified());  // back at the saved table
  editor.Undo();
  EXPECT_TRUE(editor.IsModified());   // before the save: differs from the file now
  EXPECT_EQ(Column(slots, 1), (std::vector<std::string>{"a.adf", "b.adf", "c.adf"}));
  EXPECT_EQ(marks, (std::vector<bool>{true, false, true, false, true, false, true}));

  // Reads a, c, b from the file and empties the history. The steps record changes by row, so
  // applying them to a newly read table could put rows in the wrong place.
  editor.LoadSelectedDrive();  // the history belongs to the table it was made on
  EXPECT_FALSE(editor.History().CanUndo());
  EXPECT_FALSE(editor.History().CanRedo());
  EXPECT_EQ(Column(slots, 1), (std::vector<std::string>{"a.adf", "c.adf", "b.adf"}));
  editor.SetModifiedHandler({});
}

TEST_F(SaveTest, AnotherEntryOrSafeRemovalWithEditsAskFirst) {
  WriteFileBytes(Selector(), test::SelectorImage({{"a.adf", 3, 10}}, 1, 5));
  WriteFileBytes(Hxc(), test::HxcFile({{{"A.ADF", 5, 100}, {}}}, 1, 3));
  drive.ResetContent();
  drive.AddString(u"E:\\SELECTOR.ADF");
  drive.SetItemData(0, kModeSelector);
  drive.AddString(u"E:\\HXCSDFE.CFG");
  drive.SetItemData(1, kModeHxc);
  drive.SetCurSel(0);
  editor.OnDriveChosen();
  // Removes the only slot, which leaves an empty list as the unsaved edit. A row showing up again
  // later would mean that the file had been read.
  slots.Select({0});
  editor.DropItems(&slots, &adfs);
  std::vector<char> ejected;
  services.ejectDrive = [&](char letter) {
    ejected.push_back(letter);
    return RemovalResult::Removed;
  };
  messages.Clear();
  // Cancel: the loaded entry is selected again, the edits stay.
  drive.SetCurSel(1);
  editor.OnDriveChosen();
  EXPECT_EQ(drive.GetCurSel(), 0);
  EXPECT_EQ(slots.GetItemCount(), 0);
  editor.OnSafeRemoval();
  EXPECT_TRUE(ejected.empty());
  // One question for the other entry and one for the removal. The drive was not ejected, as the
  // edits would have been lost with it.
  EXPECT_EQ(messages.All().size(), 2u);
  // Discard: the other entry loads.
  messages.QueueChoice(SaveChoice::Discard);
  drive.SetCurSel(1);
  editor.OnDriveChosen();
  EXPECT_EQ(editor.m_nMode, kModeHxc);
  EXPECT_EQ(Column(slots, 1), (std::vector<std::string>{"A.ADF"}));
  // The table of the other entry has just been loaded and has no edits, so the removal goes ahead
  // without a question.
  editor.OnSafeRemoval();
  EXPECT_EQ(ejected, (std::vector<char>{'E'}));
  EXPECT_EQ(messages.All().back().kind, RecordingMessageBox::Kind::Info);
}

TEST_F(SaveTest, SaveRefusesWhenTheFileIsNoLongerTheLoadedOne) {
  WriteFileBytes(Selector(), test::SelectorImage({{"a.adf", 3, 10}}, 1, 5));
  Load(u"E:\\SELECTOR.ADF", kModeSelector);
  // Another stick's slot file at the same path: same name, another file.
  const Bytes other = test::SelectorImage({{"other.adf", 9, 10}, {"more.adf", 10, 10}}, 2, 40);
  WriteFileBytes(root / "new.adf", other);
  std::filesystem::rename(root / "new.adf", Selector());
  messages.QueueAnswer(true);
  editor.OnSave();
  EXPECT_EQ(Texts(messages), (std::vector<std::string>{U8(kSaveSelectorQuestion),
                                                       "Error saving changes to flash drive.\n\n" + U8(kDriveChanged)}));
  EXPECT_EQ(ReadFileBytes(Selector()), other);
}

// Works on the `DriveTable` alone. The slot file is reached through the mounted folder and the ADF
// list through the raw volume; if they belonged to different sticks, clusters of one would be
// written to the other.
TEST(DriveIdentityTest, SlotFileAndRawVolumeMustBeOneVolume) {
  TempDir dir;
  std::filesystem::create_directories(dir / "stick");
  WriteFileBytes(dir / "stick" / "SELECTOR.ADF", Bytes(10, 0));
  WriteFileBytes(dir / "stick.img", Bytes(10, 0));
  WriteFileBytes(dir / "other.img", Bytes(10, 0));
  struct Case {
    const char* what;
    SourceKind kind;
    std::string source;
    std::string mounted;  // the source of the mount at the root folder
    bool identified;
  };
  // A mounted image is accepted only if the mount at the root names the same source. A plain image
  // file beside a folder has no mount to compare and is accepted without one. The device cases
  // fail because the source is no block device: /dev/null is a character device, stick.img an
  // ordinary file.
  const Case cases[] = {
      {"image mounted at the root", SourceKind::FuseImage, (dir / "stick.img").string(), (dir / "stick.img").string(), true},
      {"another image mounted there", SourceKind::FuseImage, (dir / "stick.img").string(), (dir / "other.img").string(), false},
      {"nothing mounted there", SourceKind::FuseImage, (dir / "stick.img").string(), "", false},
      {"a device node that is no block device", SourceKind::BlockDevice, "/dev/null", "", false},
      {"a block device node that does not hold the folder", SourceKind::LoopDevice, (dir / "stick.img").string(), "", false},
      {"an image beside a folder", SourceKind::ImageFile, (dir / "stick.img").string(), "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DriveTable drives;
    drives.Add(u'E', DriveInfo{dir / "stick", c.source, c.kind, DriveType::Removable, {}});
    // Takes the place of the system's mount table. It answers for the drive's root only; an empty
    // string means that nothing is mounted there.
    drives.SetMountSourceLookup([&](const std::filesystem::path& root) {
      return root == dir / "stick" ? c.mounted : std::string();
    });
    std::string why;
    // The name is given in lower case while the file on disk is SELECTOR.ADF, so the lookup has to
    // find it regardless of case. For each refusal `why` must carry a reason.
    EXPECT_EQ(drives.Identify(u'E', u"selector.adf", why).has_value(), c.identified) << why;
    if (!c.identified) {
      EXPECT_FALSE(why.empty());
    }
  }
}

// --- Scan and load ---------------------------------------------------------------------------------

TEST_F(EditorTest, ScanOffersSlotFilesOfRemovableDrivesInLetterOrder) {
  TempDir more;
  // Gives each letter a folder of its own under `more`. For E this takes the place of the drive
  // set up by the fixture, whose root has no slot file.
  auto add = [&](char16_t letter, DriveType type, std::vector<std::string> files) {
    const auto folder = more / std::string(1, static_cast<char>(letter));
    std::filesystem::create_directories(folder);
    for (const auto& f : files) WriteSized(folder / f, 10);
    DriveInfo info;
    info.root = folder;
    info.type = type;
    info.description = "drive " + std::string(1, static_cast<char>(letter));
    drives.Add(letter, info);
  };
  // D and K have a slot file but are a fixed and a remote drive, and H is removable but has no
  // slot file, so none of the three is offered. G holds both files and gets two entries. Its
  // selector.adf is found in lower case and offered in capitals.
  add(u'E', DriveType::Removable, {"HXCSDFE.CFG"});
  add(u'D', DriveType::Fixed, {"SELECTOR.ADF"});
  add(u'G', DriveType::Removable, {"selector.adf", "HXCSDFE.CFG"});
  add(u'H', DriveType::Removable, {"other.adf"});
  add(u'K', DriveType::Remote, {"SELECTOR.ADF"});
  int discovered = 0;
  // Only counts its calls and leaves the table alone, so the scan works with exactly the drives
  // added above.
  services.discoverDrives = [&](DriveTable&) { ++discovered; };
  editor.OnScanTimer();
  EXPECT_EQ(discovered, 1);
  std::vector<std::string> entries;
  for (const auto& t : drive.Texts()) entries.push_back(U8(t));
  // Root and name first, then the mount folder (these drives have no label).
  const std::string dash = " \xE2\x80\x94 ";
  EXPECT_EQ(entries, (std::vector<std::string>{"E:\\HXCSDFE.CFG" + dash + (more / "E").string(),
                                               "G:\\SELECTOR.ADF" + dash + (more / "G").string(),
                                               "G:\\HXCSDFE.CFG" + dash + (more / "G").string()}));
  // The item data of an entry is its mode: 1 for SELECTOR.ADF, 2 for HXCSDFE.CFG. The load relies
  // on it to choose format and columns.
  EXPECT_EQ((std::vector<std::uint32_t>{drive.GetItemData(0), drive.GetItemData(1), drive.GetItemData(2)}),
            (std::vector<std::uint32_t>{2, 1, 2}));
  EXPECT_EQ(U8(drive.ToolTip(1)), "drive G");
  // Entry 0 is loaded in its mode.
  EXPECT_EQ(drive.GetCurSel(), 0);
  EXPECT_EQ(editor.m_nMode, kModeHxc);
  EXPECT_EQ(slots.GetColumnCount(), 12);
  EXPECT_EQ(fills, (std::vector<std::u16string>{u"E"}));
}

TEST_F(EditorTest, ScanWithoutSlotFilesLoadsNothing) {
  // Replaces the table by an empty one, so the fixture's drive E is gone too. The mode is set to a
  // valid one beforehand to show that the scan resets it when nothing is found.
  services.discoverDrives = [](DriveTable& table) { table = DriveTable(); };
  editor.m_nMode = kModeSelector;
  editor.OnScanTimer();
  EXPECT_EQ(drive.GetCount(), 0);
  EXPECT_EQ(editor.m_nMode, kModeNone);
  EXPECT_TRUE(fills.empty());
  EXPECT_TRUE(messages.All().empty());
}

TEST_F(EditorTest, LoadFillsListsColumnsAndBottomControls) {
  WriteFileBytes(root / "HXCSDFE.CFG",
                 test::HxcFile(TwoHxcSlots(), 2, 41));
  UseDrive(u"E:\\HXCSDFE.CFG", kModeHxc);
  // `UseDrive` has already set the mode; it is taken back so that the check below proves the load
  // sets it. The stale entry likewise has to disappear from the last-used box.
  editor.m_nMode = kModeNone;
  lastUsed.AddString(u"stale");
  editor.LoadSelectedDrive();
  EXPECT_EQ(editor.m_nMode, kModeHxc);
  std::vector<std::string> headings;
  for (int c = 0; c < slots.GetColumnCount(); ++c) headings.push_back(U8(slots.GetColumnHeading(c)));
  EXPECT_EQ(headings, (std::vector<std::string>{"Idx", "ADF File Disk A", "FSize A", "ADF File Disk B", "FSize B",
                                                "ClustB", "DescA", "DescB", "Image A on the stick",
                                                "Image B on the stick", "Shown name A", "Shown name B"}));
  EXPECT_EQ(slots.GetColumnWidth(1), 150);
  EXPECT_EQ(slots.GetColumnWidth(2), CListCtrl::kAutosizeUseHeader);
  // The file-name columns (the stored names, the images on the stick, the shown names) share the list's spare room.
  std::vector<int> nameColumns;
  for (int c = 0; c < slots.GetColumnCount(); ++c) {
    if (slots.IsNameColumn(c)) nameColumns.push_back(c);
  }
  EXPECT_EQ(nameColumns, (std::vector<int>{1, 3, 8, 9, 10, 11}));
  EXPECT_TRUE(adfs.IsNameColumn(1));
  EXPECT_TRUE(adfs.IsNameColumn(2));
  EXPECT_FALSE(adfs.IsNameColumn(0));
  EXPECT_EQ(Column(slots, 1), (std::vector<std::string>{"A.ADF", "C.ADF"}));
  std::vector<std::string> entries;
  for (const auto& t : lastUsed.Texts()) entries.push_back(U8(t));
  // An entry is the slot's number with both names; without a Disk B the part after "B: " is empty.
  // Entry 2, stored in the file, selects C.ADF in row 1.
  EXPECT_EQ(entries, (std::vector<std::string>{"0 - AUTOBOOT.HFE", "001 A: A.ADF  B: B.ADF", "002 A: C.ADF  B: "}));
  EXPECT_EQ(lastUsed.GetCurSel(), 2);
  EXPECT_EQ(U8(adfCount.GetWindowText()), "2");
  EXPECT_EQ(U8(cfgChanges.GetWindowText()), "41");
  EXPECT_EQ(fills, (std::vector<std::u16string>{u"E"}));
  EXPECT_EQ(wait.TimesShown(), 1);
  EXPECT_EQ(wait.Depth(), 0);

  // Back to the SELECTOR.ADF columns for the other file.
  WriteFileBytes(root / "SELECTOR.ADF", test::SelectorImage({{"x.adf", 1, 2}}, 1, 1));
  // The other mode has 5 columns in place of 12, so the old ones must be removed and not just
  // renamed. Column 2 checks this further: it is a file size in either mode and takes no share of
  // the spare room.
  UseDrive(u"E:\\SELECTOR.ADF", kModeSelector);
  editor.LoadSelectedDrive();
  headings.clear();
  for (int c = 0; c < slots.GetColumnCount(); ++c) headings.push_back(U8(slots.GetColumnHeading(c)));
  EXPECT_EQ(headings, (std::vector<std::string>{"Idx", "ADF File", "FileSize", "Image on the stick", "Shown name"}));
  EXPECT_EQ(slots.GetColumnWidth(1), 250);
  EXPECT_TRUE(slots.IsNameColumn(1));
  EXPECT_FALSE(slots.IsNameColumn(2));
}

TEST_F(EditorTest, LoadFailureLeavesErrorRowAndEmptiesTheBottomControls) {
  // SELECTOR.ADF was never written, so opening it fails. The values put into the controls must not
  // outlive the failed load, and the hourglass has to be taken down on this path as well.
  UseDrive(u"E:\\SELECTOR.ADF", kModeSelector);
  adfCount.SetWindowText(u"7");
  cfgChanges.SetWindowText(u"8");
  editor.LoadSelectedDrive();
  // The described first line, then the system's reason.
  EXPECT_EQ(Texts(messages), (std::vector<std::string>{"Could not open SELECTOR.ADF\n\nNo such file or directory"}));
  EXPECT_EQ(Column(slots, 0), (std::vector<std::string>{"0"}));
  EXPECT_EQ(Column(slots, 1), (std::vector<std::string>{"Error retrieving Select.ADF data!"}));
  EXPECT_EQ(lastUsed.GetCount(), 0);
  EXPECT_EQ(U8(adfCount.GetWindowText()), "");
  EXPECT_EQ(U8(cfgChanges.GetWindowText()), "");
  EXPECT_EQ(editor.State(), TableState::Failed);
  EXPECT_EQ(fills.size(), 1u);  // the ADF list is still filled
  EXPECT_EQ(wait.Depth(), 0);
}

TEST_F(EditorTest, LoadReadsTheAdfListFromTheRawVolume) {
  // The real filler: the drive's raw volume is a FAT32 image.
  test::FatImage image(dir / "stick.img");
  image.MakeDirs({"GAMES"});
  image.AddFiles("GAMES", {{"Quiet Harbour.adf", "x"}});
  image.AddFiles("", {{"TOP.ADF", "y"}, {"notes.txt", "z"}});
  // A copy of the drive with its raw source pointed at the image. The root stays the folder, so
  // the slot file is read from there and the ADF list from the image.
  DriveInfo info = *drives.Find(u'E');
  info.source = image.Path().string();
  info.kind = SourceKind::ImageFile;
  drives.Add(u'E', info);
  WriteFileBytes(root / "SELECTOR.ADF", test::SelectorImage({}, 0, 0));
  // A second editor on the same controls. The fixture's own editor has a filler that merely
  // records the drive letter, while this one reads the volume.
  SlotListEditor real({slots, adfs, adfCount, cfgChanges, lastUsed, drive}, services, messages, wait,
                      MakeAdfListFiller(drives));
  UseDrive(u"E:\\SELECTOR.ADF", kModeSelector);
  real.LoadSelectedDrive();
  // notes.txt is left out, and the files of the subfolder come before those of the root. The item
  // data is the file's first cluster on the image, which the slots later refer to.
  EXPECT_EQ(Column(adfs, 1), (std::vector<std::string>{"Quiet Harbour.adf", "TOP.ADF"}));
  EXPECT_EQ(Column(adfs, 2), (std::vector<std::string>{"ROOT\\GAMES\\", "ROOT\\"}));
  EXPECT_EQ(adfs.GetItemData(0), image.FirstCluster("GAMES/Quiet Harbour.adf"));
  EXPECT_TRUE(messages.All().empty());
}

// --- Edits by key or menu, and their undo -----------------------------------------------------

struct KeyEditCase {
  // One edit by key. Unlike in the drop cases the place is not given but follows from
  // `selectedSlots`, and `selectedAfter` lists the rows the edit leaves selected, so that a
  // further key acts on them.
  const char* name;
  int mode;
  int slotRows;
  std::vector<int> selectedSlots;
  std::vector<int> selectedAdf;
  std::function<void(SlotListEditor&)> key;
  std::vector<std::string> names;  // column 1 afterwards
  std::vector<std::string> diskB;  // column 3 afterwards (HXCSDFE.CFG mode)
  std::vector<int> selectedAfter;  // slot rows selected afterwards
  std::vector<std::string> errors;
};

void PrintTo(const KeyEditCase& c, std::ostream* os) { *os << c.name; }

// Built like the other two parameterised fixtures, on the same controls.
class KeyEditTest : public EditorTest, public ::testing::WithParamInterface<KeyEditCase> {};

// Each edit does what its drop does, needs no question, is one step of the
// history, and undo and redo give back the table and the last-used entry.
TEST_P(KeyEditTest, EditsAndUndoesAndRedoes) {
  const KeyEditCase& c = GetParam();
  UseDrive(c.mode == kModeHxc ? u"E:\\HXCSDFE.CFG" : u"E:\\SELECTOR.ADF", c.mode);
  FillAdfList();
  FillSlots(c.slotRows, c.mode);
  // The rows were put in directly, so the last-used box knows nothing of them yet. The refresh
  // creates its entries; without it entry 4 could not be selected.
  editor.RefreshSlotList();
  lastUsed.SetCurSel(c.slotRows >= 4 ? 4 : 0);  // slot 4 = row 3 (s3.adf)
  editor.OnLastUsedChanged();
  const std::string lastUsedDisk = U8(lastUsed.GetLBText(lastUsed.GetCurSel()));
  const auto names0 = Column(slots, 1);
  const auto diskB0 = Column(slots, 3);
  // Counted after the choice of the last-used entry, since this choice can be a step itself. What
  // is compared later is the growth by the key alone.
  const std::size_t steps = editor.History().Size();
  for (int r : c.selectedAdf) adfs.SetItemState(r, CListCtrl::kStateSelected, CListCtrl::kStateSelected);
  for (int r : c.selectedSlots) slots.SetItemState(r, CListCtrl::kStateSelected, CListCtrl::kStateSelected);

  c.key(editor);
  // Run twice, right after the key and again after undo and redo, so the redone table has to pass
  // the same checks as the first one. The selection is not part of it.
  auto expectEdited = [&](const char* when) {
    EXPECT_EQ(Column(slots, 1), c.names) << when;
    if (c.mode == kModeHxc) {
      EXPECT_EQ(Column(slots, 3), c.diskB) << when;
    }
    for (int r = 0; r < slots.GetItemCount(); ++r) EXPECT_EQ(slots.GetItemText(r, 0), FormatIndex3(r + 1)) << when;
    EXPECT_EQ(editor.m_nAdfCount, slots.GetItemCount()) << when;
    // The last-used entry still names its disk when the disk stayed.
    const int sel = lastUsed.GetCurSel();
    ASSERT_GE(sel, 0) << when;
    if (sel > 0) {
      // Entry n must contain the name in row n - 1. This holds both when the entry moved along
      // with its disk and when it stayed.
      EXPECT_NE(U8(lastUsed.GetLBText(sel)).find(U8(slots.GetItemText(sel - 1, 1))), std::string::npos) << when;
    }
  };
  expectEdited("after the key");
  EXPECT_EQ(Selected(slots), c.selectedAfter);
  std::vector<std::string> errors;
  for (std::string e : c.errors) {
    // The message names the file as the entry does and where it is mounted.
    const auto at = e.find("{stick}");
    if (at != std::string::npos) e.replace(at, 7, root.string());
    errors.push_back(e);
  }
  EXPECT_EQ(Texts(messages), errors);  // no Disk B question: the key is the answer
  // A key that alters nothing, such as Down with the last rows selected, must not leave a step: an
  // undo would then seem to do nothing. These cases end here, as there is no step to take back.
  const bool changed = c.names != names0 || (c.mode == kModeHxc && c.diskB != diskB0);
  ASSERT_EQ(editor.History().Size(), steps + (changed ? 1 : 0));
  if (!changed) return;

  // Compares with the state saved before the key: both name columns, the numbering, and the text
  // of the last-used entry. The text includes number and name, so it shows the right disk at the
  // right place.
  editor.Undo();
  EXPECT_EQ(Column(slots, 1), names0);
  if (c.mode == kModeHxc) {
    EXPECT_EQ(Column(slots, 3), diskB0);
  }
  for (int r = 0; r < slots.GetItemCount(); ++r) EXPECT_EQ(slots.GetItemText(r, 0), FormatIndex3(r + 1));
  EXPECT_EQ(U8(lastUsed.GetLBText(lastUsed.GetCurSel())), lastUsedDisk);
  EXPECT_TRUE(editor.History().CanRedo());
  editor.Redo();
  expectEdited("after undo and redo");
  EXPECT_FALSE(editor.History().CanRedo());
}

// Plain functions give the table short names for the keys. The argument of `AddSelectedAdfs` asks
// for Disk B, that of `MoveSelectedSlots` is the direction, -1 for up and 1 for down.
void Add(SlotListEditor& e) { e.AddSelectedAdfs(false); }
void AddAsDiskB(SlotListEditor& e) { e.AddSelectedAdfs(true); }
void Remove(SlotListEditor& e) { e.RemoveSelectedSlots(); }
void Up(SlotListEditor& e) { e.MoveSelectedSlots(-1); }
void Down(SlotListEditor& e) { e.MoveSelectedSlots(1); }

// Add goes behind the last selected slot, or to the end when none is selected. The Disk B key
// falls back to new slots in the cases with two files, with no selected slot or in selector mode.
// Up with rows 0, 2 and 3 leaves row 0 where it is and lifts the other two past s1.adf, giving s0,
// s2, s3, s1, s4. Down with rows 0 and 2 swaps each with its own neighbour, so the gap between
// them stays.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyEditTest,
    ::testing::Values(
        KeyEditCase{"AddGoesAfterTheSelectedSlot", kModeSelector, 5, {1}, {0, 1}, Add,
                    {"s0.adf", "s1.adf", "a0.adf", "a1.adf", "s2.adf", "s3.adf", "s4.adf"}, {}, {2, 3}, {}},
        KeyEditCase{"AddGoesAfterTheLastSelectedSlot", kModeSelector, 5, {0, 2}, {3}, Add,
                    {"s0.adf", "s1.adf", "s2.adf", "a3.adf", "s3.adf", "s4.adf"}, {}, {3}, {}},
        KeyEditCase{"AddWithoutSelectedSlotAppends", kModeSelector, 2, {}, {1}, Add, {"s0.adf", "s1.adf", "a1.adf"}, {}, {2}, {}},
        KeyEditCase{"AddSkipsAFileWithoutSize", kModeSelector, 2, {}, {2, 3}, Add, {"s0.adf", "s1.adf", "a3.adf"}, {}, {2},
                    {kGoneError}},
        KeyEditCase{"AddInHxcModeIsANewSlot", kModeHxc, 5, {4}, {1}, Add,
                    {"s0.adf", "s1.adf", "s2.adf", "s3.adf", "s4.adf", "a1.adf"}, {"", "", "", "", "old.adf", ""}, {5}, {}},
        KeyEditCase{"AddAsDiskBFillsTheSelectedSlot", kModeHxc, 5, {2}, {1}, AddAsDiskB,
                    {"s0.adf", "s1.adf", "s2.adf", "s3.adf", "s4.adf"}, {"", "", "a1.adf", "", "old.adf"}, {2}, {}},
        KeyEditCase{"AddAsDiskBReplacesTheOldDiskB", kModeHxc, 5, {4}, {3}, AddAsDiskB,
                    {"s0.adf", "s1.adf", "s2.adf", "s3.adf", "s4.adf"}, {"", "", "", "", "a3.adf"}, {4}, {}},
        KeyEditCase{"AddAsDiskBOfTwoFilesAddsSlots", kModeHxc, 3, {0}, {0, 1}, AddAsDiskB,
                    {"s0.adf", "a0.adf", "a1.adf", "s1.adf", "s2.adf"}, {"", "", "", "", ""}, {1, 2}, {}},
        KeyEditCase{"AddAsDiskBWithoutSelectedSlotAppends", kModeHxc, 2, {}, {1}, AddAsDiskB,
                    {"s0.adf", "s1.adf", "a1.adf"}, {"", "", ""}, {2}, {}},
        KeyEditCase{"AddAsDiskBInSelectorModeAddsASlot", kModeSelector, 2, {0}, {1}, AddAsDiskB,
                    {"s0.adf", "a1.adf", "s1.adf"}, {}, {1}, {}},
        KeyEditCase{"RemoveTakesTheSelectedSlots", kModeSelector, 5, {1, 3}, {}, Remove, {"s0.adf", "s2.adf", "s4.adf"}, {},
                    {}, {}},
        KeyEditCase{"RemoveTakesDiskBAlong", kModeHxc, 5, {4}, {}, Remove,
                    {"s0.adf", "s1.adf", "s2.adf", "s3.adf"}, {"", "", "", ""}, {}, {}},
        KeyEditCase{"UpMovesEachSelectedSlotPastTheNextUnselected", kModeSelector, 5, {0, 2, 3}, {}, Up,
                    {"s0.adf", "s2.adf", "s3.adf", "s1.adf", "s4.adf"}, {}, {0, 1, 2}, {}},
        KeyEditCase{"DownKeepsGapsBetweenSelectedSlots", kModeSelector, 5, {0, 2}, {}, Down,
                    {"s1.adf", "s0.adf", "s3.adf", "s2.adf", "s4.adf"}, {}, {1, 3}, {}},
        KeyEditCase{"DownAtTheBottomChangesNothing", kModeSelector, 5, {3, 4}, {}, Down,
                    {"s0.adf", "s1.adf", "s2.adf", "s3.adf", "s4.adf"}, {}, {3, 4}, {}},
        KeyEditCase{"UpCarriesDiskB", kModeHxc, 5, {4}, {}, Up,
                    {"s0.adf", "s1.adf", "s2.adf", "s4.adf", "s3.adf"}, {"", "", "", "old.adf", ""}, {3}, {}}),
    [](const ::testing::TestParamInfo<KeyEditCase>& info) { return std::string(info.param.name); });

TEST_F(EditorTest, HistoryKeepsEveryEditAndANewEditDropsWhatWasUndone) {
  UseDrive(u"E:\\SELECTOR.ADF", kModeSelector);
  FillAdfList();
  FillSlots(4, kModeSelector);
  editor.RefreshSlotList();
  std::vector<std::string> steps;
  // Notes the names of the next undo and redo after each change of the history. An empty part
  // behind the bar means that there is nothing to redo.
  editor.SetHistoryHandler([&] { steps.push_back(U8(editor.History().UndoName()) + "|" + U8(editor.History().RedoName())); });
  auto names = [&] { return Column(slots, 1); };
  const auto start = names();

  // The drag puts s0.adf in front of s3.adf: s1, s2, s0, s3. Removing row 1 then takes s2.adf,
  // leaving s1, s0, s3.
  slots.Select({0});
  editor.m_nDropIndex = 3;
  editor.DropItems(&slots, &slots);  // a drag
  const auto moved = names();
  slots.Select({1});
  editor.RemoveSelectedSlots();  // a key
  const auto removed = names();
  lastUsed.SetCurSel(2);
  editor.OnLastUsedChanged();
  lastUsed.SetCurSel(3);
  editor.OnLastUsedChanged();  // merged with the change before
  // Four edits give three steps, as the second change of the last-used entry is merged into the
  // first. The handler is still called for it, which explains the repeated last line below.
  EXPECT_EQ(editor.History().Size(), 3u);
  EXPECT_EQ(steps, (std::vector<std::string>{"Move|", "Remove|", "Last Used Entry|", "Last Used Entry|"}));

  editor.Undo();
  EXPECT_EQ(lastUsed.GetCurSel(), 0);  // both changes at once
  editor.Undo();
  EXPECT_EQ(names(), moved);
  editor.Undo();
  EXPECT_EQ(names(), start);
  EXPECT_FALSE(editor.History().CanUndo());
  editor.Undo();  // nothing left: nothing happens
  EXPECT_EQ(names(), start);
  editor.Redo();
  EXPECT_EQ(names(), moved);
  EXPECT_EQ(U8(editor.History().RedoName()), "Remove");

  // An edit now drops the undone steps.
  adfs.Select({0});
  // Only the move has been redone at this point. The new edit takes the place of the undone
  // removal and entry change, which leaves two steps: the move and the addition.
  editor.AddSelectedAdfs(false);
  EXPECT_FALSE(editor.History().CanRedo());
  EXPECT_EQ(editor.History().Size(), 2u);
  editor.Undo();
  EXPECT_EQ(names(), moved);
  editor.Redo();

  // Changing the last-used entry there and back leaves no step.
  const std::size_t size = editor.History().Size();
  lastUsed.SetCurSel(1);
  editor.OnLastUsedChanged();
  lastUsed.SetCurSel(0);
  editor.OnLastUsedChanged();
  EXPECT_EQ(editor.History().Size(), size);
  // The handler refers to the local `steps` and has to be removed before that goes out of scope.
  editor.SetHistoryHandler({});
}

TEST(TableEditTest, HoldsOnlyTheRowsItChanged) {
  // Each row is a single cell with item data 0, so rows with the same letter are equal in every
  // respect.
  auto table = [](std::initializer_list<const char*> names, int lastUsed) {
    SlotListState t;
    for (const char* n : names) t.rows.push_back(SlotRow{{U16(n)}, 0});
    t.lastUsed = lastUsed;
    return t;
  };
  struct Case {
    SlotListState before, after;
    int first;
    std::size_t rowsBefore, rowsAfter;
  };
  // The edit keeps the span between the rows both tables share at the top and at the bottom. In
  // the move, a and e are common, which leaves 3 rows from row 1 on each side. With three equal
  // rows against two, the top match uses up both, and the bottom must not count them again: 1 row
  // before, 0 after, at row 2. A change of the entry alone holds no rows.
  const Case cases[] = {
      {table({"a", "b", "c", "d", "e"}, 1), table({"a", "c", "d", "b", "e"}, 1), 1, 3, 3},  // a move
      {table({"a", "b", "c"}, 1), table({"a", "x", "b", "c"}, 1), 1, 0, 1},                 // an insert
      {table({"a", "b", "c"}, 1), table({"a", "c"}, 1), 1, 1, 0},                           // a removal
      {table({"a", "a", "a"}, 1), table({"a", "a"}, 1), 2, 1, 0},                           // equal rows
      {table({"a", "b"}, 1), table({"a", "b"}, 2), 2, 0, 0},                                // the entry only
  };
  for (const Case& c : cases) {
    const auto edit = TableEdit::Between(u"x", c.before, c.after);
    ASSERT_TRUE(edit.has_value());
    EXPECT_EQ(edit->FirstRow(), c.first);
    EXPECT_EQ(edit->RowsBefore(), c.rowsBefore);
    EXPECT_EQ(edit->RowsAfter(), c.rowsAfter);
    // Applied to a list that holds `before`, redo gives `after` and undo `before`.
    MemoryListCtrl list;
    list.InsertColumn(0, u"Idx", 10);
    list.InsertColumn(1, u"Name", 10);
    for (std::size_t r = 0; r < c.before.rows.size(); ++r) {
      list.InsertItem(static_cast<int>(r), u"000");
      list.SetItemText(static_cast<int>(r), 1, c.before.rows[r].cells[0]);
    }
    // The return value is the last-used entry that goes with the restored rows. The caller has to
    // put it into the box, as the edit works on the list alone.
    EXPECT_EQ(edit->Redo(list, 1), c.after.lastUsed);
    EXPECT_EQ(SlotListState::Read(list, 1, c.after.lastUsed).rows, c.after.rows);
    EXPECT_EQ(edit->Undo(list, 1), c.before.lastUsed);
    EXPECT_EQ(SlotListState::Read(list, 1, c.before.lastUsed).rows, c.before.rows);
  }
  // Equal tables give no edit at all instead of an empty one, so a caller can tell from the
  // missing value that there is nothing to record.
  EXPECT_FALSE(TableEdit::Between(u"x", table({"a"}, 0), table({"a"}, 0)).has_value());
}

// --- The drag state machine -------------------------------------------------------------------------

TEST_F(EditorTest, DragDrawsTheInsertionLineAndRefusesTheAdfListOnItself) {
  UseDrive(u"E:\\SELECTOR.ADF", kModeSelector);
  FillAdfList();
  FillSlots(3, kModeSelector);
  // The first member says which window lies under the pointer, the second which list it is, or
  // null for a window that is neither. For `other` only the address counts.
  const DragWindow slotWnd{&slots, &slots};
  const DragWindow adfWnd{&adfs, &adfs};
  int other = 0;
  const DragWindow elsewhere{&other, nullptr};
  // A point 3 units below the top edge of the row, so it lies clearly within it. Row 9 is beyond
  // the 3 rows and stands for the empty space below them.
  auto rowPoint = [](int row) { return ListPoint{5, row * MemoryListCtrl::kRowHeight + 3}; };
  constexpr int kNone = CListCtrl::kInsertMarkNone;

  adfs.Select({1});
  editor.BeginDrag(adfs, 1);
  EXPECT_TRUE(editor.m_bDragging);
  EXPECT_EQ(editor.DragMove(adfWnd, rowPoint(2)), DragCursor::NoDrop);
  EXPECT_EQ(adfs.GetInsertMark(), kNone);
  // The line sits in front of the row under the pointer, where the drop lands.
  struct Step {
    int row;            // row under the pointer (9: below the last row)
    int line;           // where the insertion line is
    int dropIndex;
  };
  // Below the last row the line and the index differ: the line is drawn at 3, behind the last row,
  // while the drop index is -1 for appending. The final step goes back to row 0 to show that the
  // line also moves up again.
  for (const Step step : {Step{1, 1, 1}, Step{2, 2, 2}, Step{9, 3, -1}, Step{0, 0, 0}}) {
    EXPECT_EQ(editor.DragMove(slotWnd, rowPoint(step.row)), DragCursor::Arrow) << step.row;
    EXPECT_EQ(slots.GetInsertMark(), step.line) << step.row;
    EXPECT_EQ(editor.m_nDropIndex, step.dropIndex) << step.row;
  }
  // Leaving the list takes the line away, though the button is still held. Coming back to row 0
  // restores it, and the drop then puts a1.adf in front of s0.adf.
  EXPECT_EQ(editor.DragMove(elsewhere, rowPoint(0)), DragCursor::NoDrop);
  EXPECT_EQ(slots.GetInsertMark(), kNone);
  EXPECT_EQ(editor.DragMove(slotWnd, rowPoint(0)), DragCursor::Arrow);
  editor.EndDrag(&slots);
  EXPECT_FALSE(editor.m_bDragging);
  EXPECT_EQ(slots.GetInsertMark(), kNone);
  EXPECT_EQ(Column(slots, 1), (std::vector<std::string>{"a1.adf", "s0.adf", "s1.adf", "s2.adf"}));

  // A release outside both lists changes nothing, not even the numbering.
  table.SetItemText(0, 0, u"000");
  slots.Select({0});
  editor.BeginDrag(slots, 0);
  editor.DragMove(slotWnd, rowPoint(2));
  editor.DragMove(elsewhere, rowPoint(2));
  editor.EndDrag(nullptr);
  EXPECT_EQ(U8(slots.GetItemText(0, 0)), "000");
  EXPECT_EQ(slots.GetItemCount(), 4);
  EXPECT_EQ(slots.GetInsertMark(), kNone);

  // From the slot list the ADF list takes the drop as a whole: a frame, no line.
  editor.BeginDrag(slots, 0);
  EXPECT_EQ(editor.DragMove(adfWnd, rowPoint(0)), DragCursor::Arrow);
  EXPECT_EQ(adfs.GetInsertMark(), CListCtrl::kInsertMarkWholeList);
  editor.EndDrag(&adfs);
  EXPECT_EQ(adfs.GetInsertMark(), kNone);
  EXPECT_EQ(Column(slots, 1), (std::vector<std::string>{"s0.adf", "s1.adf", "s2.adf"}));
  EXPECT_EQ(Selected(adfs), (std::vector<int>{1}));
}

}  // namespace
}  // namespace flopdex
