// Slot files on real temporary files: layouts, round trips, failures.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "FaultyFileSystem.h"
#include "SlotFileBytes.h"
#include "TempDir.h"
#include "common/Text.h"
#include "slotfiles/SlotFile.h"
#include "ui/MemoryListCtrl.h"

namespace flopdex {
namespace {

using test::FaultPlan;
using test::FaultyFileSystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
using test::Bytes;
using test::Put16;
using test::Put32;
using test::PutText;

// The tests take both table starts from the shared byte helpers and index records from there, so
// slot 1 sits exactly at the table start.
constexpr std::size_t kHxcTableStart = test::kHxcRecords;
constexpr std::size_t kSelTableStart = test::kSelectorRecords;
constexpr std::size_t kAdfSize = test::kAdfImageSize;

// A fixed seed gives the same bytes on every run, so a failing comparison can be repeated. The
// cast keeps the low 8 bits of each number.
Bytes RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<unsigned char>(rng());
  return bytes;
}

// An HXCSDFE.CFG of version 1 as the firmware writes it (signature, settings)
// whose other bytes are random.
Bytes SignedHxc(std::size_t size, unsigned seed) {
  Bytes bytes = RandomBytes(size, seed);
  // This must follow the random fill, which would otherwise overwrite the signature.
  test::PutHxcSignature(bytes, '1');
  return bytes;
}

// One disk as the tests describe it. PutSelectorEntry ignores the description and stores the name
// in its place.
struct DiskFields {
  std::string name;
  std::uint32_t cluster = 0;
  std::uint32_t size = 0;
  std::string description;
};

// Writes one HXCSDFE.CFG record at its place in `b`.
void PutHxcDisk(Bytes& b, std::size_t slot, bool diskB, const DiskFields& d) {
  // Slots count from 1 and take 128 bytes each, 64 for disk A and then 64 for disk B. Slot 2, disk
  // B, therefore begins at 128 + 64 = 192 bytes past the table start.
  const std::size_t at = kHxcTableStart + 128 * (slot - 1) + (diskB ? 64 : 0);
  // Clearing first gives a short name or description its zero padding and leaves zeros in the
  // bytes no field covers, such as byte 12 between the name and the cluster. The byte-exact save
  // tests count on those zeros.
  std::memset(&b[at], 0, 64);
  PutText(b, at, 12, d.name);
  Put32(b, at + 13, d.cluster);
  Put32(b, at + 17, d.size);
  PutText(b, at + 21, 17, d.description);
}

// A selector entry holds one disk in the full 128 bytes. The name goes in twice, as a 12-byte
// field at 0 and as a 40-byte field at 21, where HXCSDFE.CFG has its 17-byte description.
void PutSelectorEntry(Bytes& b, std::size_t entry, const DiskFields& d) {
  const std::size_t at = kSelTableStart + 128 * (entry - 1);
  std::memset(&b[at], 0, 128);
  PutText(b, at, 12, d.name);
  Put32(b, at + 13, d.cluster);
  Put32(b, at + 17, d.size);
  PutText(b, at + 21, 40, d.name);
}

// Takes the first `columns` cells of a row, so a test compares a whole row at once. The cluster
// kept as item data is not among them and needs its own check.
std::vector<std::u16string> Row(const CListCtrl& list, int row, int columns) {
  std::vector<std::u16string> cells;
  for (int c = 0; c < columns; ++c) cells.push_back(list.GetItemText(row, c));
  return cells;
}

// The fixture maps a temporary folder to drive E and runs the slot file classes against it. Fill
// and Save each build a new file object, so a load passes nothing on to a later save except the
// list, the bytes on disk and the header values a test hands over itself.
class SlotFileTest : public ::testing::Test {
 protected:
  SlotFileTest() {
    DriveInfo info;
    info.root = m_dir.Path();
    info.type = DriveType::Removable;
    m_drives.Add(u'E', info);
  }

  std::filesystem::path Hxc() const { return m_dir / "HXCSDFE.CFG"; }
  std::filesystem::path Selector() const { return m_dir / "SELECTOR.ADF"; }

  // Loads the file into `list` and copies the header values into the members, because the file
  // object is gone when this returns. A test can pass a faulty file system in place of the real
  // one.
  template <typename File>
  bool Fill(MemoryListCtrl& list, IFileSystem& fs = SystemFileSystem()) {
    File file(u"E", SlotFileEnv{m_drives, m_messages, fs});
    const bool ok = file.FillList(list);
    m_slotCount = file.SlotCount();
    m_lastUsed = file.LastUsed();
    m_usage = file.UsageCount();
    return ok;
  }

  // Builds the table from the rows, sets the header values and writes. SetFormat is not called
  // here, so the version 2 tests create their file objects themselves to carry the loaded format
  // over.
  template <typename File>
  bool Save(const CListCtrl& list, int lastUsed, std::uint16_t usage, IFileSystem& fs = SystemFileSystem()) {
    File file(u"E", SlotFileEnv{m_drives, m_messages, fs});
    file.BuildFromList(list);
    file.SetUsageCount(usage);
    file.SetLastUsed(lastUsed);
    return file.WriteToDrive();
  }

  // A slot list in HXCSDFE.CFG mode: eight cells per row and the Disk A cluster.
  static void AddHxcRow(MemoryListCtrl& list, const std::vector<std::u16string>& cells, std::uint32_t cluster) {
    const int row = list.InsertItem(list.GetItemCount(), cells[0]);
    // Starts at 1 because InsertItem has already set cell 0.
    for (int c = 1; c < static_cast<int>(cells.size()); ++c) list.SetItemText(row, c, cells[static_cast<std::size_t>(c)]);
    // Disk A's cluster travels as item data, while disk B's is text in cell 5.
    list.SetItemData(row, cluster);
  }

  TempDir m_dir;
  DriveTable m_drives;
  RecordingMessageBox m_messages;
  unsigned m_slotCount = 0;
  unsigned m_lastUsed = 0;
  unsigned m_usage = 0;
};

TEST_F(SlotFileTest, HxcReadsHeaderAndSlotsIntoRows) {
  // The 500 random bytes after the third slot must not turn into rows.
  Bytes file = SignedHxc(kHxcTableStart + 128 * 3 + 500, 1);
  file[22] = 4;  // slot 0 and three slots
  file[23] = 2;
  Put16(file, 24, 0x1234);
  PutHxcDisk(file, 1, false, {"Lemmings.adf", 1234, 901120, "Lemmings.adf"});  // 12 bytes: no terminator
  // The top bit is set, and the row shows the cluster as a signed number: 0x80000001 becomes
  // -2147483647.
  PutHxcDisk(file, 1, true, {"Lem2.adf", 0x80000001u, 901120, "Lem2.adf"});
  PutHxcDisk(file, 2, false, {"A.adf", 7, 100, "A description of 17 or more"});
  // An empty name marks the disk as absent. Cells 3 to 5 and the description then stay empty,
  // although cluster and size are both 99.
  PutHxcDisk(file, 2, true, {"", 99, 99, "ignored without a name"});
  // Byte 0xE9 is read as the character U+00E9, one byte for one character.
  PutHxcDisk(file, 3, false, {"Caf\xE9.adf", 8, 1, "x"});
  PutHxcDisk(file, 3, true, {"", 0, 0, ""});
  WriteFileBytes(Hxc(), file);

  MemoryListCtrl list;
  ASSERT_TRUE(Fill<CHxCsdfeCFGFile>(list));
  EXPECT_TRUE(m_messages.All().empty());
  // The count includes slot 0, which gives no row: 4 slots make the 3 rows checked below.
  EXPECT_EQ(m_slotCount, 4u);
  EXPECT_EQ(m_lastUsed, 2u);
  EXPECT_EQ(m_usage, 0x1234u);
  ASSERT_EQ(list.GetItemCount(), 3);
  using V = std::vector<std::u16string>;
  EXPECT_EQ(Row(list, 0, 8),
            (V{u"001", u"Lemmings.adf", u"901120", u"Lem2.adf", u"901120", u"-2147483647", u"Lemmings.adf", u"Lem2.adf"}));
  // The description stops after 17 bytes, which leaves the space after "of" at its end.
  EXPECT_EQ(Row(list, 1, 8), (V{u"002", u"A.adf", u"100", u"", u"", u"", u"A description of ", u""}));
  EXPECT_EQ(Row(list, 2, 8), (V{u"003", u"Caf\u00E9.adf", u"1", u"", u"", u"", u"x", u""}));
  EXPECT_EQ(list.GetItemData(0), 1234u);
  EXPECT_EQ(list.GetItemData(1), 7u);
}

TEST_F(SlotFileTest, SelectorReadsHeaderAndEntries) {
  Bytes image = RandomBytes(kAdfSize, 2);
  // The selector's header is three 16-bit values in a row: slot count, last used slot and usage
  // count. As in the other file the count includes slot 0, so 3 means two entries.
  Put16(image, 168982, 3);
  Put16(image, 168984, 0xFFFF);
  Put16(image, 168986, 17);
  PutSelectorEntry(image, 1, {"A game with a very long name that goes past forty bytes.adf", 0x00011234, 901120, ""});
  PutSelectorEntry(image, 2, {"b.adf", 3, 5, ""});
  WriteFileBytes(Selector(), image);

  MemoryListCtrl list;
  ASSERT_TRUE(Fill<CSelectorADFFile>(list));
  EXPECT_EQ(m_slotCount, 3u);
  // All 16 bits set come back as the unsigned 65535, not as -1.
  EXPECT_EQ(m_lastUsed, 0xFFFFu);
  EXPECT_EQ(m_usage, 17u);
  ASSERT_EQ(list.GetItemCount(), 2);
  using V = std::vector<std::u16string>;
  // The row takes the name from the 40-byte field, not the 12-byte one, so it ends at the "p" of
  // "past".
  EXPECT_EQ(Row(list, 0, 3), (V{u"001", u"A game with a very long name that goes p", u"901120"}));
  EXPECT_EQ(Row(list, 1, 3), (V{u"002", u"b.adf", u"5"}));
  EXPECT_EQ(list.GetItemData(0), 0x00011234u);
}

TEST_F(SlotFileTest, SlotCountZeroOrOneReadsNoRecords) {
  // The number of records is the count less one for slot 0. A count of 0 must not wrap round to a
  // huge number, and 1 must give none.
  for (unsigned count : {0u, 1u}) {
    Bytes cfg(26, 0);  // ends right after the header: no record could be read
    cfg[22] = static_cast<unsigned char>(count);
    WriteFileBytes(Hxc(), cfg);
    // 168988 is the end of the header, 168982 plus three 16-bit values. Reading even one record
    // would run past the end and show a message.
    Bytes image(168988, 0);
    Put16(image, 168982, count);
    WriteFileBytes(Selector(), image);

    MemoryListCtrl hxcList, selList;
    EXPECT_TRUE(Fill<CHxCsdfeCFGFile>(hxcList)) << count;
    EXPECT_TRUE(Fill<CSelectorADFFile>(selList)) << count;
    // Neither count can be negative, so a sum of 0 means both lists are empty.
    EXPECT_EQ(hxcList.GetItemCount() + selList.GetItemCount(), 0);
  }
  EXPECT_TRUE(m_messages.All().empty());
}

TEST_F(SlotFileTest, ReadFailuresShowMessageAndLeaveOneErrorRow) {
  struct Case {
    const char* what;
    bool selector;
    std::size_t size;  // 0 = no file at all
    unsigned slots;
    std::u16string message;
  };
  // The sizes are picked around the limits. 25 and 168987 are each one byte short of a full
  // header. With 3 slots there are two records to read: the cfg ends 36 bytes into slot 2's disk B
  // (100 - 64), and the selector one byte before the end of its second record.
  const Case cases[] = {
      {"missing cfg", false, 0, 0, u"Could not open HXCSDFE.CFG\n\nNo such file or directory"},
      {"cfg shorter than its header", false, 25, 0, u"Did not read cfg info"},
      {"cfg ending inside disk B", false, kHxcTableStart + 128 + 100, 3, u"Did not read ADFEntry file"},
      {"missing selector", true, 0, 0, u"Could not open SELECTOR.ADF\n\nNo such file or directory"},
      {"selector shorter than its header", true, 168987, 0, u"Did not read adf info"},
      {"selector ending inside the records", true, kSelTableStart + 128 * 2 - 1, 3, u"Did not read ADFEntry file"},
  };
  for (const auto& c : cases) {
    // Both files go before each case, so nothing of the previous case is read and the last check
    // of the loop can tell whether a stray file appeared.
    std::filesystem::remove(Hxc());
    std::filesystem::remove(Selector());
    if (c.size > 0) {
      Bytes bytes(c.size, 0);
      if (c.selector) {
        // The count occupies bytes 168982 and 168983, so the image needs at least 168984 bytes to
        // hold it.
        if (c.size >= 168984) Put16(bytes, 168982, c.slots);
      } else if (c.size > 22) {
        bytes[22] = static_cast<unsigned char>(c.slots);
      }
      WriteFileBytes(c.selector ? Selector() : Hxc(), bytes);
    }
    m_messages.Clear();
    MemoryListCtrl list;
    const bool ok = c.selector ? Fill<CSelectorADFFile>(list) : Fill<CHxCsdfeCFGFile>(list);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(m_messages.Texts(), std::vector<std::u16string>{c.message}) << c.what;
    // A failed load does not leave the list empty: it holds one row with number 0 and an error
    // text in the name column.
    ASSERT_EQ(list.GetItemCount(), 1) << c.what;
    EXPECT_EQ(list.GetItemText(0, 0), u"0");
    EXPECT_EQ(list.GetItemText(0, 1), c.selector ? u"Error retrieving Select.ADF data!" : u"Error retrieving HxCsdfe.CFG data!");
    // Reading one kind of file must not create the other.
    EXPECT_FALSE(std::filesystem::exists(c.selector ? Hxc() : Selector()));
  }
}

TEST_F(SlotFileTest, FileNameMatchesInAnyLetterCase) {
  Bytes cfg(kHxcTableStart, 0);
  test::PutHxcSignature(cfg, '1');
  // A count of 1 means slot 0 alone, so a file that ends at the table start is complete.
  cfg[22] = 1;
  cfg[23] = 0;
  WriteFileBytes(m_dir / "hxcsdfe.cfg", cfg);
  MemoryListCtrl list;
  EXPECT_TRUE(Fill<CHxCsdfeCFGFile>(list));
  EXPECT_TRUE(Save<CHxCsdfeCFGFile>(list, 0, 9));
  // The usage count 9 was passed to Save and is stored low byte first at offset 24, so the save
  // reached the lower-case file.
  EXPECT_EQ(ReadFileBytes(m_dir / "hxcsdfe.cfg")[24], 9);
  // No second file was created: the folder holds the one file, in its case.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"hxcsdfe.cfg"});
}

TEST_F(SlotFileTest, HxcSaveWritesOnlyHeaderAndRecords) {
  // Ten slots on the drive; three rows are saved over them.
  const Bytes before = [] {
    // The old slots 4 to 10 and the 77 bytes after the table are random, so any write past the
    // third record shows up in the comparison.
    Bytes b = SignedHxc(kHxcTableStart + 128 * 10 + 77, 3);
    b[22] = 11;
    return b;
  }();
  WriteFileBytes(Hxc(), before);

  MemoryListCtrl list;
  // "Lemmings2.adf" has 13 characters, one too many for the 12-byte name field, but it fits the
  // 17-byte description.
  AddHxcRow(list, {u"001", u"Lemmings2.adf", u"901120", u"Disk B long name.adf", u"1024", u"77", u"Lemmings2.adf", u"Disk B long name.adf"}, 42);
  // The largest 32-bit cluster must pass through the item data without being changed or cut.
  AddHxcRow(list, {u"002", u"A.adf", u"12", u"", u"", u"", u"Description is too long", u""}, 0xFFFFFFFFu);
  // A size that is not a number is saved as 0, and the accented letters go out as the single bytes
  // 0xC9 and 0xE9.
  AddHxcRow(list, {u"003", u"\u00C9t\u00E9.adf", u"garbage", u"", u"", u"", u"", u""}, 5);
  ASSERT_TRUE(Save<CHxCsdfeCFGFile>(list, -1, 0xBEEF));
  EXPECT_TRUE(m_messages.All().empty());

  // The expected file starts as a copy of the old one and gets only the header and three records.
  // Comparing the whole files therefore also proves that every other byte stayed.
  Bytes expected = before;
  expected[22] = 4;
  expected[23] = 255;  // -1 keeps its low 8 bits
  Put16(expected, 24, 0xBEEF);
  PutHxcDisk(expected, 1, false, {"Lemmings2.ad", 42, 901120, "Lemmings2.adf"});
  PutHxcDisk(expected, 1, true, {"Disk B long ", 77, 1024, "Disk B long name."});
  PutHxcDisk(expected, 2, false, {"A.adf", 0xFFFFFFFFu, 12, "Description is to"});
  // A row without a disk B clears that half of the record to 64 zero bytes, so the old random
  // content does not survive as a disk.
  PutHxcDisk(expected, 2, true, {"", 0, 0, ""});
  PutHxcDisk(expected, 3, false, {"\xC9t\xE9.adf", 5, 0, ""});
  PutHxcDisk(expected, 3, true, {"", 0, 0, ""});
  EXPECT_EQ(ReadFileBytes(Hxc()), expected);
}

TEST_F(SlotFileTest, HxcRoundTripIsByteExact) {
  MemoryListCtrl list;
  AddHxcRow(list, {u"001", u"One.adf", u"901120", u"Two.adf", u"901120", u"300", u"One.adf", u"Two.adf"}, 200);
  // These are edge values that must come back unchanged: a name of exactly 12 and a description of
  // exactly 17 characters leave no room for a terminator, and the size -1 has to return as -1.
  AddHxcRow(list, {u"002", u"Twelve_chars", u"-1", u"", u"", u"", u"Seventeen chars!!", u""}, 0x0FFFFFFF);
  WriteFileBytes(Hxc(), SignedHxc(4096, 4));
  ASSERT_TRUE(Save<CHxCsdfeCFGFile>(list, 1, 3));
  const Bytes written = ReadFileBytes(Hxc());

  MemoryListCtrl reread;
  ASSERT_TRUE(Fill<CHxCsdfeCFGFile>(reread));
  // The rows show that the cells survive. The clusters in the item data are covered by the second
  // save below, which would differ if one were lost.
  for (int r = 0; r < 2; ++r) EXPECT_EQ(Row(reread, r, 8), Row(list, r, 8)) << r;
  ASSERT_TRUE(Save<CHxCsdfeCFGFile>(reread, static_cast<int>(m_lastUsed), static_cast<std::uint16_t>(m_usage)));
  EXPECT_EQ(ReadFileBytes(Hxc()), written);
}

TEST_F(SlotFileTest, SelectorSaveOf999RowsEndsAtItsLastByte) {
  const Bytes before = RandomBytes(kAdfSize, 5);
  WriteFileBytes(Selector(), before);
  MemoryListCtrl list;
  // 999 rows and slot 0 make the count of 1000 expected in the header.
  for (int r = 0; r < 999; ++r) {
    // Every row has the same number text, so the records can only be placed by row position: row r
    // becomes entry r + 1.
    list.InsertItem(r, u"000");
    list.SetItemText(r, 1, u"Game " + Utf8ToWide(std::to_string(r)) + u" with a name longer than forty bytes.adf");
    list.SetItemText(r, 2, u"901120");
    list.SetItemData(r, static_cast<std::uint32_t>(1000 + r));
  }
  ASSERT_TRUE(Save<CSelectorADFFile>(list, -1, 4));

  const Bytes after = ReadFileBytes(Selector());
  ASSERT_EQ(after.size(), before.size());
  Bytes expected = before;
  Put16(expected, 168982, 1000);
  // The last used slot has 16 bits here, so -1 is stored as 0xFFFF, where HXCSDFE.CFG keeps just
  // 255.
  Put16(expected, 168984, 0xFFFF);
  Put16(expected, 168986, 4);
  for (std::size_t e = 1; e <= 999; ++e) {
    const std::string name = "Game " + std::to_string(e - 1) + " with a name longer than forty bytes.adf";
    // Entry e comes from row e - 1. The 40-byte field gets the first 40 characters of the name,
    // and the line below sets the 12-byte field from the first 12.
    PutSelectorEntry(expected, e, {name.substr(0, 40), static_cast<std::uint32_t>(1000 + e - 1), 901120, ""});
    PutText(expected, kSelTableStart + 128 * (e - 1), 12, name.substr(0, 12));
  }
  EXPECT_EQ(after, expected);
  EXPECT_EQ(kSelTableStart + 128 * 999, 297984u);  // the run ends at byte 297983
}

TEST_F(SlotFileTest, SelectorShortNameHoldsShortNamesInFull) {
  // The image is filled with 0xAA so that a zero in the record can only come from the save.
  WriteFileBytes(Selector(), Bytes(kAdfSize, 0xAA));
  MemoryListCtrl list;
  list.InsertItem(0, u"001");
  list.SetItemText(0, 1, u"b.adf");
  list.SetItemText(0, 2, u"880");
  ASSERT_TRUE(Save<CSelectorADFFile>(list, 1, 0));
  const Bytes after = ReadFileBytes(Selector());
  const unsigned char* record = &after[kSelTableStart];
  // Both strings are built with an explicit length of 12. The comparison therefore includes the 7
  // padding zeros after the 5 letters and does not stop at the first one.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record), 12), std::string("b.adf\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 21), 40), std::string("b.adf") + std::string(35, '\0'));
  EXPECT_EQ(record[12], 0);
  // The last byte of the 128-byte record is cleared too, well past the end of the 40-byte name at
  // 21 + 40 = 61.
  EXPECT_EQ(record[127], 0);
  EXPECT_EQ(after[kSelTableStart + 128], 0xAA);  // the next (old) record is untouched
}

TEST_F(SlotFileTest, SaveNeverCreatesAFile) {
  // The list is empty, but the save has to fail on opening the file before the rows matter.
  MemoryListCtrl list;
  EXPECT_FALSE(Save<CHxCsdfeCFGFile>(list, 0, 0));
  EXPECT_FALSE(Save<CSelectorADFFile>(list, 0, 0));
  EXPECT_EQ(m_messages.Texts(),
            (std::vector<std::u16string>{u"Could not open HXCSDFE.CFG for writing!\n\nNo such file or directory",
                                          u"Could not open SELECTOR.ADF for writing!\n\nNo such file or directory"}));
  // Opening for writing must need an existing file. A mode that creates one would leave an empty
  // cfg or image behind.
  EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
}

TEST_F(SlotFileTest, UnknownDriveLetterFailsLikeAMissingFile) {
  // Only E is in the drive table. Without a folder there is no system error to report, so the
  // message lacks the second line that a missing file gives.
  CHxCsdfeCFGFile file(u"Q", SlotFileEnv{m_drives, m_messages});
  MemoryListCtrl list;
  EXPECT_FALSE(file.FillList(list));
  EXPECT_EQ(m_messages.Texts(), std::vector<std::u16string>{u"Could not open HXCSDFE.CFG"});
}

// Every step of a save can fail; each gives its message, never success, and no
// byte outside the header and the records changes.
TEST_F(SlotFileTest, WriteFailuresAtEachStep) {
  // The record run goes first in one call, the header values last: until the
  // header is written the file keeps its old slot count.
  enum class Header { Old, New, Either };
  // One way to make a save fail, with what the file may look like afterwards. `header` tells which
  // of the old and new values bytes 22 to 25 must hold, and Either leaves them unchecked.
  struct Case {
    const char* what;
    FaultPlan plan;
    std::u16string message;
    Header header;
    std::ptrdiff_t recordBytes;  // bytes of the run that are surely new
  };
  // The numbers in each plan count calls within one save: seek 1 is for the format check, seek 2
  // for the records and seek 3 for the header, while write 1 is the record run and write 2 the
  // header. Two rows make a run of 2 * 128 = 256 bytes, and with shortBy = 128 the first half
  // still arrives. An added seek or write in the save shifts these numbers.
  const Case cases[] = {
      {"open", {.failOpen = true}, u"Could not open HXCSDFE.CFG for writing!", Header::Old, 0},
      {"position of the format check", {.failSeek = 1}, u"wrong file pos", Header::Old, 0},
      {"position of the records", {.failSeek = 2}, u"wrong file pos", Header::Old, 0},
      {"record run", {.failWrite = 1}, u"Failure: ADFEntry not written correctly!", Header::Old, 0},
      {"record run half written", {.failWrite = 1, .shortBy = 128}, u"Failure: ADFEntry not written correctly!",
       Header::Old, 128},
      {"position of the header", {.failSeek = 3}, u"wrong file pos", Header::Old, 256},
      {"header write", {.failWrite = 2}, u"Did not write cfg info", Header::Either, 256},
      {"flush", {.failFlush = true}, u"Failure: ADFEntry not written correctly!", Header::New, 256},
      {"close", {.failClose = true}, u"Failure: ADFEntry not written correctly!", Header::New, 256},
  };
  MemoryListCtrl list;
  AddHxcRow(list, {u"001", u"A.adf", u"1", u"B.adf", u"2", u"3", u"A.adf", u"B.adf"}, 4);
  AddHxcRow(list, {u"002", u"C.adf", u"5", u"", u"", u"", u"C.adf", u""}, 6);
  // The file has room for four slots but only two are saved, so the last two must keep their
  // random bytes.
  const Bytes before = SignedHxc(kHxcTableStart + 128 * 4, 6);
  WriteFileBytes(Hxc(), before);
  // One save without faults supplies the new bytes that the cases are measured against.
  ASSERT_TRUE(Save<CHxCsdfeCFGFile>(list, 1, 2));
  const Bytes saved = ReadFileBytes(Hxc());
  // If the old and the new header were equal, the Old and New checks below would prove nothing.
  ASSERT_FALSE(std::equal(saved.begin() + 22, saved.begin() + 26, before.begin() + 22));

  for (const auto& c : cases) {
    // Each case starts again from the old bytes, since the one before may have written part of a
    // save.
    WriteFileBytes(Hxc(), before);
    m_messages.Clear();
    FaultyFileSystem fs(c.plan);
    EXPECT_FALSE(Save<CHxCsdfeCFGFile>(list, 1, 2, fs)) << c.what;
    EXPECT_EQ(m_messages.Texts(), std::vector<std::u16string>{c.message}) << c.what;

    const Bytes after = ReadFileBytes(Hxc());
    ASSERT_EQ(after.size(), before.size()) << c.what;
    const std::size_t headerEnd = 26;
    // Two slots with two 64-byte disks each: 64 * 4 = 256 bytes.
    const std::size_t recordsEnd = kHxcTableStart + 64 * 4;
    for (std::size_t i = 0; i < after.size(); ++i) {
      const bool inHeader = i >= 22 && i < headerEnd;
      const bool inRecords = i >= kHxcTableStart && i < recordsEnd;
      if (!inHeader && !inRecords) {
        ASSERT_EQ(after[i], before[i]) << c.what << " byte " << i;
      }
    }
    if (c.header != Header::Either) {
      // A failed flush or close comes after the new header has gone out, so the file holds the new
      // values although the save reports failure.
      const Bytes& expected = c.header == Header::Old ? before : saved;
      EXPECT_TRUE(std::equal(after.begin() + 22, after.begin() + 26, expected.begin() + 22)) << c.what;
    }
    // This picks the failed open and the first two seeks, which all stop the save before its first
    // write, so the whole file has to be unchanged.
    if (c.plan.failWrite == 0 && c.recordBytes == 0) {
      EXPECT_EQ(after, before) << c.what;
    }
    // Compares just the part of the run that must have arrived. With recordBytes 0 the range is
    // empty and the check passes.
    EXPECT_TRUE(std::equal(after.begin() + kHxcTableStart, after.begin() + kHxcTableStart + c.recordBytes,
                           saved.begin() + kHxcTableStart))
        << c.what;
  }
}

TEST_F(SlotFileTest, ReadFailuresOfTheFileCalls) {
  struct Case {
    const char* what;
    FaultPlan plan;
    std::u16string message;
  };
  // A load makes a seek and a read for the header, then a seek and one read for all records, and
  // the plans count those calls.
  const Case cases[] = {
      {"open", {.failOpen = true}, u"Could not open SELECTOR.ADF"},
      {"position of the header", {.failSeek = 1}, u"wrong file pos"},
      {"header read", {.failRead = 1}, u"Did not read adf info"},
      {"position of the records", {.failSeek = 2}, u"wrong file pos"},
      {"the records (one read of them all)", {.failRead = 2}, u"Did not read ADFEntry file"},
  };
  Bytes image(kAdfSize, 0);
  // A count of 3 makes two records to read. With 0 or 1 there would be none, and the cases that
  // fail at the records could not happen.
  Put16(image, 168982, 3);
  WriteFileBytes(Selector(), image);
  for (const auto& c : cases) {
    m_messages.Clear();
    FaultyFileSystem fs(c.plan);
    MemoryListCtrl list;
    EXPECT_FALSE(Fill<CSelectorADFFile>(list, fs)) << c.what;
    EXPECT_EQ(m_messages.Texts(), std::vector<std::u16string>{c.message}) << c.what;
    EXPECT_EQ(list.GetItemCount(), 1) << c.what;
  }
}

}  // namespace
}  // namespace flopdex

namespace flopdex {
namespace {

using test::Disk;
using test::HxcV2File;
using test::HxcV2Layout;
using test::Slot;

// Version 2: the rows come from the slots the map marks up to the highest,
// names and types in their cells; a save writes the map of the new table
// (slot 0 and slots 1 to n, nothing past them), the records and the last-used
// slot, and no other byte.
TEST_F(SlotFileTest, Version2ReadsTheMappedSlotsAndSavesTheMapExactly) {
  // The number of drives sets the record size, 64 bytes per slot for one and 128 for two, so each
  // offset into the table depends on it.
  for (const std::uint32_t drives : {1u, 2u}) {
    SCOPED_TRACE(drives);
    HxcV2Layout layout;
    layout.drives = drives;
    // One bit per slot makes a map of 40 / 8 = 5 bytes. It starts at 3 * 512 = 1536, and the
    // records start at 5 * 512 = 2560.
    layout.maxSlots = 40;
    layout.mapSector = 3;
    layout.slotsSector = 5;
    std::vector<Slot> table(3);
    table[0].a = Disk{"Lemmings.adf", 100, 901120};
    if (drives == 2) table[0].b = Disk{"Lemmings 2 with a name of more than fifty-two bytes.adf", 101, 901120};
    table[1].a = Disk{"A.adf", 7, 11264};
    table[2].a = Disk{"C.adf", 9, 22528};
    Bytes file = HxcV2File(table, 2, 0x4321, layout);
    // Slot 3 marked invalid and slot 5 valid: the table runs to the highest
    // valid slot; slot 5's record is empty.
    file[3 * 512] = 0xF4;  // slots 0, 1, 2, 3, 5
    WriteFileBytes(Hxc(), file);

    MemoryListCtrl list;
    ASSERT_TRUE(Fill<CHxCsdfeCFGFile>(list));
    EXPECT_TRUE(m_messages.All().empty());
    // The top bit of a map byte is its lowest slot. 0xF4 is 1111 0100, which marks slots 0 to 3
    // and 5, so the count is 5 + 1 = 6. Slot 4 is not marked but lies below the highest one and
    // still takes a row, which makes five.
    EXPECT_EQ(m_slotCount, 6u);
    EXPECT_EQ(m_lastUsed, 2u);
    EXPECT_EQ(m_usage, 0x4321u);
    ASSERT_EQ(list.GetItemCount(), 5);
    using V = std::vector<std::u16string>;
    // The name field holds 52 bytes, so disk B's name ends at the full stop after "bytes". Its
    // type stands apart from the name and still reads "adf".
    const V first = drives == 2 ? V{u"001", u"Lemmings.adf", u"901120", u"Lemmings 2 with a name of more than fifty-two bytes.",
                                    u"901120", u"101", u"adf", u"adf"}
                                : V{u"001", u"Lemmings.adf", u"901120", u"", u"", u"", u"adf", u""};
    EXPECT_EQ(Row(list, 0, 8), first);
    EXPECT_EQ(Row(list, 1, 8), (V{u"002", u"A.adf", u"11264", u"", u"", u"", u"adf", u""}));
    EXPECT_EQ(list.GetItemData(2), 9u);

    // Two rows left, last used 1.
    list.DeleteItem(4);
    // Rows are deleted from the bottom up, so the indexes of those still to go do not move. What
    // remains is A.adf and C.adf, which are saved as slots 1 and 2.
    list.DeleteItem(3);
    list.DeleteItem(0);
    CHxCsdfeCFGFile saved(u"E", SlotFileEnv{m_drives, m_messages});
    CHxCsdfeCFGFile loaded(u"E", SlotFileEnv{m_drives, m_messages});
    MemoryListCtrl ignored;
    // This load is only there to get the file's format, and its rows are thrown away. Without the
    // format the saving object would not know that it must write a version 2 table.
    ASSERT_TRUE(loaded.FillList(ignored));
    saved.SetFormat(loaded.Format());
    saved.BuildFromList(list);
    saved.SetUsageCount(0x4321);
    saved.SetLastUsed(1);
    ASSERT_TRUE(saved.WriteToDrive());
    const Bytes after = ReadFileBytes(Hxc());
    ASSERT_EQ(after.size(), file.size());
    const std::size_t map = 3 * 512, slots = 5 * 512, perSlot = 64 * drives;
    // 0xE0 is 1110 0000, so the bits of the old slots 3 and 5 are cleared.
    EXPECT_EQ(after[map], 0xE0);  // slots 0, 1, 2
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(after[map + i], 0) << i;
    EXPECT_EQ(test::Get32(after, 80), 1u);
    // Slot 0 has a record of its own at the start of the table, so slot 1 begins one record later.
    // Within a disk the type is at 0, the cluster at 4, the size at 8 and the name at 12.
    EXPECT_EQ(test::GetText(after, slots + perSlot, 3), "adf");
    EXPECT_EQ(test::GetText(after, slots + perSlot + 12, 52), "A.adf");
    EXPECT_EQ(test::Get32(after, slots + perSlot + 4), 7u);
    EXPECT_EQ(test::Get32(after, slots + 2 * perSlot + 8), 22528u);
    for (std::size_t i = 0; i < after.size(); ++i) {
      const bool header = i == 80 || i == 81 || i == 82 || i == 83;  // the usage count is as it was
      const bool inMap = i >= map && i < map + 5;
      // Only slots 1 and 2 may change. Slot 3's old record stays in the file, and the cleared map
      // bit is what takes it out of the table.
      const bool records = i >= slots + perSlot && i < slots + 3 * perSlot;
      if (!header && !inMap && !records) {
        ASSERT_EQ(after[i], file[i]) << "byte " << i;
      }
    }
  }
}

// What the version tells: rows, notices and whether a save may write.
TEST_F(SlotFileTest, VersionDecidesHowTheFileIsReadAndWhetherItIsWritten) {
  // `change` turns a version 1 file into the case's variant. `version` is what a load must find,
  // and `written` tells whether a save may go through.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    HxcVersion version;
    bool written;
    std::u16string message;  // of the save
  };
  const Case cases[] = {
      {"version 1", [](Bytes&) {}, HxcVersion::V1, true, u""},
      {"no signature", [](Bytes& b) { b[3] = 'x'; }, HxcVersion::Unsigned, true, u""},
      {"version 3", [](Bytes& b) { b[9] = '3'; }, HxcVersion::Unknown, false,
       u"HXCSDFE.CFG is of version 3, which Flopdex cannot write. Nothing was written."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Slot> table(1);
    table[0].a = Disk{"GAME    ADF", 5, 11264};
    Bytes file = test::HxcFile(table, 1, 3);
    c.change(file);
    WriteFileBytes(Hxc(), file);
    CHxCsdfeCFGFile loaded(u"E", SlotFileEnv{m_drives, m_messages});
    MemoryListCtrl list;
    ASSERT_TRUE(loaded.FillList(list));
    EXPECT_EQ(loaded.Format().version, c.version);
    // Even the unknown version gives rows, so such a file can be looked at but not saved.
    EXPECT_EQ(list.GetItemText(0, 1), u"GAME    ADF");
    m_messages.Clear();
    // The edit makes a real save differ from the old file. Without it the byte comparison below
    // could not tell a write from a refusal.
    list.SetItemText(0, 2, u"22528");
    CHxCsdfeCFGFile saved(u"E", SlotFileEnv{m_drives, m_messages});
    // The saving object learns the version only through the loaded format, here and in the version
    // 2 test.
    saved.SetFormat(loaded.Format());
    saved.BuildFromList(list);
    EXPECT_EQ(saved.WriteToDrive(), c.written);
    EXPECT_EQ(ReadFileBytes(Hxc()) == file, !c.written);
    EXPECT_EQ(m_messages.Texts(), c.message.empty() ? std::vector<std::u16string>{} : std::vector{c.message});
  }

  // A file that became version 2 since the rows were read is not written over.
  std::vector<Slot> table(1);
  table[0].a = Disk{"GAME    ADF", 5, 11264};
  WriteFileBytes(Hxc(), test::HxcFile(table, 1, 3));
  CHxCsdfeCFGFile loaded(u"E", SlotFileEnv{m_drives, m_messages});
  MemoryListCtrl list;
  ASSERT_TRUE(loaded.FillList(list));
  const Bytes v2 = HxcV2File(table, 1, 3);
  // The file is exchanged between load and save. The saving object still carries the version 1
  // format, and writing version 1 records would damage the new layout, so the save must compare
  // the two and stop.
  WriteFileBytes(Hxc(), v2);
  m_messages.Clear();
  CHxCsdfeCFGFile saved(u"E", SlotFileEnv{m_drives, m_messages});
  saved.SetFormat(loaded.Format());
  saved.BuildFromList(list);
  EXPECT_FALSE(saved.WriteToDrive());
  EXPECT_EQ(m_messages.Texts(), std::vector<std::u16string>{u"HXCSDFE.CFG was changed since it was loaded. Nothing was written."});
  EXPECT_EQ(ReadFileBytes(Hxc()), v2);
}

TEST_F(SlotFileTest, Version2CapacityAndBrokenHeaders) {
  struct Case {
    std::uint32_t maxSlots;
    std::uint32_t drives;
    int capacity;  // -1: the header is refused
  };
  // Slot 0 takes one place and 999 is the upper limit: 1000 gives 999, 5000 also gives 999, 10
  // gives 9, and 1 gives 0, which is still a valid file. Zero slots or three drives make the
  // header invalid.
  const Case cases[] = {{1000, 2, 999}, {5000, 1, 999}, {10, 2, 9}, {1, 1, 0}, {0, 2, -1}, {100, 3, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxSlots) + " slots, " + std::to_string(c.drives) + " drives");
    HxcV2Layout layout;
    // The layout is kept within valid limits so that the helper can build a whole file. The case's
    // real numbers are then put straight into the header at 68 and 76.
    layout.maxSlots = std::max<std::uint32_t>(c.maxSlots, 1);
    layout.drives = std::min<std::uint32_t>(c.drives, 2);
    Bytes file = HxcV2File({}, 0, 0, layout);
    Put32(file, 68, c.maxSlots);
    Put32(file, 76, c.drives);
    WriteFileBytes(Hxc(), file);
    m_messages.Clear();
    CHxCsdfeCFGFile loaded(u"E", SlotFileEnv{m_drives, m_messages});
    MemoryListCtrl list;
    EXPECT_EQ(loaded.FillList(list), c.capacity >= 0);
    if (c.capacity >= 0) {
      EXPECT_EQ(loaded.Format().Capacity(), c.capacity);
    } else {
      EXPECT_EQ(m_messages.Texts(), std::vector<std::u16string>{u"The version 2 header of HXCSDFE.CFG is not valid"});
    }
  }
}

}  // namespace
}  // namespace flopdex
