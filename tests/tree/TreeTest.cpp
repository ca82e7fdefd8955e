// The directory tree and the ADF scan over images written by mkfs.fat and
// mtools, with byte-level damage where a case needs it. Expected first
// clusters come from mshowfat.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "FatImage.h"
#include "Numbered.h"
#include "FaultyByteSource.h"
#include "SampleStick.h"
#include "SystemErrors.h"
#include "TempDir.h"
#include "common/Diagnostics.h"
#include "common/Text.h"
#include "tree/FilesTable.h"
#include "ui/MemoryListCtrl.h"

namespace flopdex::test {
namespace {

// One list line as a test sees it: the three text columns plus the item data, which holds the
// file's first cluster. The defaulted equality lets a whole scan be compared with a table of
// expected rows in one EXPECT_EQ.
struct Row {
  std::string index, name, path;
  std::uint32_t cluster;
  bool operator==(const Row&) const = default;
};

// gtest finds this by argument lookup, so it has to stay in the namespace of Row; without it a
// mismatch would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << r.index << " | " << r.name << " | " << r.path << " | " << r.cluster;
}

// Turns the list into comparable values: columns 0 to 2 become index, name and path, converted to
// UTF-8, and the item data becomes the cluster. Row order is the list's order, so the comparisons
// check the listing order too.
std::vector<Row> Rows(const CListCtrl& list) {
  std::vector<Row> rows;
  for (int i = 0; i < list.GetItemCount(); ++i) {
    rows.push_back({WideToUtf8(list.GetItemText(i, 0)), WideToUtf8(list.GetItemText(i, 1)),
                    WideToUtf8(list.GetItemText(i, 2)), list.GetItemData(i)});
  }
  return rows;
}

// Column 1 only, for tests where the files found and their order matter but not their numbers,
// paths or clusters.
std::vector<std::string> Names(const CListCtrl& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetItemCount(); ++i) names.push_back(WideToUtf8(list.GetItemText(i, 1)));
  return names;
}

// Base fixture: each scan builds a new table over an image, and what the code prints meanwhile
// lands in m_diag. Text gathers there over a whole test, so tests that scan in a loop clear it
// before each scan.
class TreeTest : public ::testing::Test {
 protected:
  // Scans `image` through a drive table, as the window does.
  std::vector<Row> Scan(const FatImage& image, MemoryListCtrl& list) {
    // Declared before the table, so it is destroyed after it. The rows outlive both, as they are
    // held by the caller's list.
    DriveTable drives;
    drives.Add(u'E', DriveInfo{{}, image.Path().string(), SourceKind::ImageFile, DriveType::Removable, {}});
    CFilesTable table(u"E", drives);
    table.FillAdfList(list);
    // Taken while the table still exists; tests read it after the scan has returned.
    m_unread = table.UnreadFolders();
    return Rows(list);
  }
  std::vector<Row> Scan(const FatImage& image) {
    MemoryListCtrl list;
    return Scan(image, list);
  }
  std::vector<std::string> ScanNames(const FatImage& image) {
    MemoryListCtrl list;
    Scan(image, list);
    return Names(list);
  }
  std::string Diagnostics() const { return m_diag.Text(); }
  bool Printed(const std::string& text) const { return m_diag.Text().find(text) != std::string::npos; }

  TempDir m_dir;
  std::size_t m_unread = 0;  // of the last scan
  CaptureSink m_diag;
  // Must follow m_diag: members are built in order of declaration and destroyed in reverse, so the
  // guard lets go of the sink while the sink still exists.
  ScopedDiagnosticSink m_guard{m_diag};
};

TEST_F(TreeTest, SampleStickGivesTheDefinedRows) {
  SampleStick stick(m_dir / "stick.img");
  std::vector<Row> expected;
  for (const auto& r : stick.rows) expected.push_back({r.index, r.name, r.path, r.cluster});
  // Compares index, name, path, cluster and order in one go; a missing, extra or misplaced row
  // fails here.
  EXPECT_EQ(Scan(stick.image), expected);
  // The empty file has no cluster; the others have their own.
  EXPECT_EQ(stick.rows[9].name, "empty.adf");
  EXPECT_EQ(stick.rows[9].cluster, 0u);

  // The whole text is compared, so one extra message fails the test. The order shows a depth-first
  // load: Games and everything below it come before Demos. The deleted folder in Trash has no
  // line, as it is not loaded.
  EXPECT_EQ(Diagnostics(),
            "Sector size is 512 bytes\n"
            "Boot sector size = 90 Bytes\n"
            "Reading FATs Data...DONE!\n"
            "Loading all folder's \"Games\" Sub items..\n"
            "Loading all folder's \"RPG\" Sub items..\n"
            "Loading all folder's \"Deep\" Sub items..\n"
            "Loading all folder's \"Deeper\" Sub items..\n"
            "Loading all folder's \"Deepest\" Sub items..\n"
            "Loading all folder's \"Demos\" Sub items..\n"
            "Loading all folder's \"old.adf\" Sub items..\n"
            "Loading all folder's \"Disks.Adf\" Sub items..\n"
            "Loading all folder's \"Trash\" Sub items..\n");
}

TEST_F(TreeTest, SampleStickTreeKeepsEveryRecordInItsList) {
  SampleStick stick(m_dir / "stick.img");
  DriveTable drives;
  drives.Add(u'E', DriveInfo{{}, stick.image.Path().string(), SourceKind::ImageFile, DriveType::Removable, {}});
  CFilesTable table(u"E", drives);
  // Loads the tree without filling a list. The assertion has to come first, since the next line
  // dereferences the root.
  ASSERT_TRUE(table.LoadDrive());
  const CRootFolder& root = *table.Root();

  // The volume label in the root; dot and dot-dot in every subfolder.
  ASSERT_EQ(root.SpecialEntries().size(), 1u);
  // Byte 11 of a directory record holds the attributes, and bit 0x08 marks a volume label.
  EXPECT_EQ(root.SpecialEntries()[0]->Record()[11] & 0x08, 0x08);
  EXPECT_EQ(root.SpecialEntries()[0]->GetShortName(), u"FLOPDEX.");
  std::vector<std::u16string> folders;
  for (const auto& f : root.SubFolders()) {
    folders.push_back(f->GetName());
    ASSERT_EQ(f->SpecialEntries().size(), 2u);
    EXPECT_EQ(f->SpecialEntries()[0]->GetShortName(), u".");
    EXPECT_EQ(f->SpecialEntries()[1]->GetShortName(), u"..");
  }
  // old.adf and Disks.Adf are folders here: a name ending in .adf does not turn a folder record
  // into a file entry.
  EXPECT_EQ(folders, (std::vector<std::u16string>{u"Games", u"Demos", u"old.adf", u"Disks.Adf", u"Trash"}));

  // Trash: the deleted folder Gone (its piece, then its record, never loaded),
  // deleted.adf, and the two pieces and the record of "Old Long Name.adf".
  const CFolderEntry& trash = *root.SubFolders()[4];
  // Two records for Gone, one for deleted.adf and three for the long name make six. The indexes
  // used below rely on the on-disk order of these records.
  ASSERT_EQ(trash.DeletedEntries().size(), 6u);
  const auto& deleted = trash.DeletedEntries();
  EXPECT_NE(dynamic_cast<const CFileEntry*>(deleted[0].get()), nullptr);  // a deleted piece is a file entry
  // The cast tells a folder entry from a file entry. A deleted folder keeps its own type, but its
  // lists stay empty because its clusters may belong to something else by now.
  const auto* gone = dynamic_cast<const CFolderEntry*>(deleted[1].get());
  ASSERT_NE(gone, nullptr);
  EXPECT_TRUE(gone->SubFolders().empty() && gone->Files().empty() && gone->SpecialEntries().empty());
  for (const auto& e : deleted) EXPECT_TRUE(e->IsDeleted());
  EXPECT_TRUE(trash.SubFolders().empty());
  ASSERT_EQ(trash.Files().size(), 1u);
  EXPECT_EQ(trash.Files()[0]->GetName(), u"keep.txt");

  // Long names keep their pieces in on-disk order (0x40 piece first).
  const CFolderEntry& rpg = *root.SubFolders()[0]->SubFolders()[0];
  const CFileEntry& longest = *rpg.Files()[1];
  EXPECT_EQ(longest.GetName(), u"Long Name With Many Characters Over Four Pieces.adf");
  // The name has 51 characters and a piece holds 13, so three pieces (39) are too few and four
  // (52) are enough.
  ASSERT_EQ(longest.PieceCount(), 4);
  // 0x44 is the first-on-disk mark 0x40 plus the count 4; the order bytes then go down to 0x01
  // beside the short record.
  EXPECT_EQ(longest.LongNamePieces()[0][0], 0x44);
  EXPECT_EQ(longest.LongNamePieces()[3][0], 0x01);
  // Four pieces and the short record, five records of 32 bytes: 160.
  EXPECT_EQ(longest.GetRecordsSize(), 160u);
  EXPECT_EQ(longest.GetShortName(), u"LONGNA~1.ADF");
}

// A long name counts only if its pieces belong to the short record after them. Each case breaks
// that bond in one way on a new image, and the expected names show whether the entry falls back to
// its short name or drops out of the listing.
TEST_F(TreeTest, LongNameRunsMustMatchTheirShortRecord) {
  struct Case {
    const char* what;
    // Damages the image; gets the offsets of the long-name piece nearest the
    // short record of "Quiet Harbour Long Name.adf" (two pieces), of that
    // short record, and of the short record of NOTES.TXT after it.
    std::function<void(FatImage&, std::uint64_t piece1, std::uint64_t own, std::uint64_t notes)> damage;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"sound", [](FatImage&, std::uint64_t, std::uint64_t, std::uint64_t) {},
       {"Quiet Harbour Long Name.adf", "SKY.ADF"}},
      // A system without long names deleted the file and wrote NOTES.TXT in
      // its short record: the run must not name NOTES.TXT.
      {"orphaned run before another file",
       [](FatImage& i, std::uint64_t, std::uint64_t own, std::uint64_t notes) {
         // The short record under the run becomes a copy of NOTES.TXT, and the original is marked
         // deleted with 0xE5 so that the file exists once. If the run still counted, the .adf long
         // name would show up in the rows.
         i.WriteBytes(own, i.ReadBytes(notes, 32));
         i.WriteByte(notes, 0xE5);
       },
       {"SKY.ADF"}},
      {"checksum of one piece wrong", [](FatImage& i, std::uint64_t piece1, std::uint64_t, std::uint64_t) {
         // Byte 13 of a piece is the checksum of the short name it belongs to. One flipped bit in
         // one piece is enough to lose the whole long name; the file stays listed as QUIETH~1.ADF.
         i.WriteByte(piece1 + 13, static_cast<std::uint8_t>(i.ReadBytes(piece1 + 13, 1)[0] ^ 0x01));
       },
       {"QUIETH~1.ADF", "SKY.ADF"}},
      {"order bytes not counting down", [](FatImage& i, std::uint64_t piece1, std::uint64_t, std::uint64_t) {
         // The piece beside the short record carries order 1. With 3 there the run no longer
         // counts down to 1, so the short name is used.
         i.WriteByte(piece1, 0x03);
       },
       {"QUIETH~1.ADF", "SKY.ADF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FatImage img(m_dir / "lfn.img");
    img.AddFiles("", {{"Quiet Harbour Long Name.adf", "q"}, {"NOTES.TXT", "n"}, {"SKY.ADF", "s"}});
    const std::uint64_t own = img.FindRecordByName("", "QUIETH~1ADF");
    const std::uint64_t notes = img.FindRecordByName("", "NOTES   TXT");
    // The first case relies on the two short records being neighbours, with no long-name pieces
    // for NOTES.TXT in between.
    ASSERT_EQ(notes, own + 32);
    c.damage(img, own - 32, own, notes);
    std::vector<std::string> names;
    for (const Row& row : Scan(img)) names.push_back(row.name);
    EXPECT_EQ(names, c.names);
    std::filesystem::remove(m_dir / "lfn.img");
  }
}

// Near misses: a folder whose name ends in .adf, .adf that is not the last extension, no dot
// before adf, and a two-letter extension.
TEST_F(TreeTest, DriveWithoutAdfFilesLeavesTheListEmpty) {
  FatImage img(m_dir / "none.img");
  img.MakeDirs({"Folder.adf"});
  img.AddFiles("", {{"game.adf.bak", "x"}, {"gameadf", "x"}, {"game.ad", "x"}, {"a.b", "x"}});
  EXPECT_TRUE(Scan(img).empty());
}

// A.ADF is written first, so a valid root is cut off at its very first record. The load must still
// succeed: an empty root is not an error, and the four lists are simply empty.
TEST_F(TreeTest, EmptyRootStillLoads) {
  FatImage img(m_dir / "e.img");
  img.AddFiles("", {{"A.ADF", "a"}});
  img.WriteByte(img.Geometry().ClusterOffset(2), 0);  // first root record: end of folder
  DriveTable drives;
  drives.Add(u'E', DriveInfo{{}, img.Path().string(), SourceKind::ImageFile, DriveType::Removable, {}});
  CFilesTable table(u"E", drives);
  ASSERT_TRUE(table.LoadDrive());
  const CRootFolder& root = *table.Root();
  EXPECT_TRUE(root.SubFolders().empty() && root.Files().empty() && root.DeletedEntries().empty() &&
              root.SpecialEntries().empty());
}

// C's record stays intact behind B's zeroed one, so C.ADF would be listed if the parser skipped
// the zero record and went on instead of stopping there.
TEST_F(TreeTest, RecordsAfterTheEndMarkAreIgnored) {
  FatImage img(m_dir / "end.img");
  img.AddFiles("", {{"A.ADF", "a"}, {"B.ADF", "b"}, {"C.ADF", "c"}});
  img.WriteByte(img.FindRecordByName("", "B       ADF"), 0);
  EXPECT_EQ(ScanNames(img), std::vector<std::string>{"A.ADF"});
}

// A folder of one 512-byte cluster holding exactly 16 records: no end mark.
class FullClusterTest : public TreeTest {
 protected:
  void SetUp() override {
    m_img = std::make_unique<FatImage>(m_dir / "full.img");
    m_img->MakeDirs({"F"});
    std::vector<std::pair<std::string, std::string>> files;
    // Dot, dot-dot and 14 files make 16 records of 32 bytes, 512 in all. Record 2 is A.ADF and
    // record 15 is N.ADF, so record r holds the letter 'A' + r - 2.
    for (char c = 'A'; c < 'A' + 14; ++c) files.push_back({std::string(1, c) + ".ADF", "x"});
    m_img->AddFiles("F", files);
    // Puts data of another file right behind the folder, and gives the root a file whose row
    // proves that the scan goes on after F.
    m_img->AddFiles("", {{"AFTER.ADF", "after"}});  // the cluster right after F's
    // The cases need a folder that fills one cluster exactly; a second cluster would bring an end
    // mark with it.
    ASSERT_EQ(m_img->Chain("F").size(), 1u);
    m_folder = m_img->Geometry().ClusterOffset(m_img->FirstCluster("F"));
  }
  std::vector<std::string> Letters(char first, char last) {
    std::vector<std::string> names;
    for (char c = first; c <= last; ++c) names.push_back(std::string(1, c) + ".ADF");
    return names;
  }
  std::unique_ptr<FatImage> m_img;
  std::uint64_t m_folder = 0;
};

// With no end mark to stop at, the size of the data has to end the parse: N.ADF in the last record
// is listed and nothing is read behind it.
TEST_F(FullClusterTest, ParsedToTheLastRecord) {
  auto expected = Letters('A', 'N');
  expected.push_back("AFTER.ADF");
  EXPECT_EQ(ScanNames(*m_img), expected);
}

// Runs that claim more pieces than the data still holds. The patched records lose their files:
// with record 15 patched N.ADF goes and M is last, with 14 and 15 patched L is last. In the last
// case 0x7F is 0x40 plus 63 pieces, starting at record 5 (D.ADF), so everything from D on is lost
// and C is last.
TEST_F(FullClusterTest, LongNameRunCutByTheEndOfTheData) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::uint8_t>> pieces;  // record number -> order byte
    char last;                                          // last file still listed
  };
  const Case cases[] = {
      {"first piece of three in the last record", {{15, 0x43}}, 'M'},
      {"first piece of two, second piece fills the last record", {{14, 0x42}, {15, 0x01}}, 'L'},
      {"piece without the first mark in the last record", {{15, 0x01}}, 'M'},
      {"first piece with count 0 in the last record", {{15, 0x40}}, 'M'},
      {"first piece claiming 63 pieces", {{5, 0x7F}}, 'C'},
  };
  const auto original = m_img->ReadBytes(m_folder, 512);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes the patches of the previous case, since the cases share one image.
    m_img->WriteBytes(m_folder, original);
    for (auto [record, order] : c.pieces) {
      m_img->WriteByte(m_folder + 32 * record, order);
      // Attribute 0x0F is what makes a record a long-name piece; the order byte alone would only
      // change the first letter of a file name.
      m_img->WriteByte(m_folder + 32 * record + 11, 0x0F);
    }
    m_diag.Clear();
    auto expected = Letters('A', c.last);
    expected.push_back("AFTER.ADF");
    EXPECT_EQ(ScanNames(*m_img), expected);
  }
}

// Long-name pieces that break the rules, in the root folder.
TEST_F(TreeTest, LongNamePiecesOutOfRule) {
  struct Case {
    const char* what;
    const char* file;      // whose first piece is patched
    std::uint8_t order;    // new order byte of that piece
    std::vector<std::string> names;
  };
  // The neighbours A.ADF and Z.ADF stand in every expected list: a broken piece may cost its file
  // the long name, but no other file.
  const Case cases[] = {
      {"as written", nullptr, 0, {"A.ADF", "Short Nm.adf", "Quiet Harbour.adf", "Z.ADF"}},
      // One piece without the first mark: dropped; the short record follows.
      {"no first mark", "SHORTN~1ADF", 0x01, {"A.ADF", "SHORTN~1.ADF", "Quiet Harbour.adf", "Z.ADF"}},
      {"count 0", "SHORTN~1ADF", 0x40, {"A.ADF", "SHORTN~1.ADF", "Quiet Harbour.adf", "Z.ADF"}},
      // Two pieces, the first without its mark: the second piece becomes an
      // entry of its own (not an .adf name), then the short record.
      {"no first mark on a two-piece name", "QUIETH~1ADF", 0x02, {"A.ADF", "Short Nm.adf", "QUIETH~1.ADF", "Z.ADF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FatImage img(m_dir / "lfn.img");
    img.AddFiles("", {{"A.ADF", "a"}, {"Short Nm.adf", "s"}, {"Quiet Harbour.adf", "q"}, {"Z.ADF", "z"}});
    if (c.file != nullptr) {
      // The pieces lie directly before their short record, highest order first, so the first one
      // on disk is 32 bytes times the piece count before it. "Short Nm.adf" has 12 characters and
      // needs one piece, "Quiet Harbour.adf" has 17 and needs two.
      const std::uint64_t shortRecord = img.FindRecordByName("", c.file);
      const std::uint64_t pieces = std::string(c.file) == "QUIETH~1ADF" ? 2 : 1;
      img.WriteByte(shortRecord - 32 * pieces, c.order);
    }
    EXPECT_EQ(ScanNames(img), c.names);
  }
}

// A damaged subfolder BAD between two sound ones; its siblings always load.
class DamagedFolderTest : public TreeTest {
 protected:
  // BAD has a file and a subfolder with a file, so the rows show whether its own records were read
  // and whether the load went down into SUB. A comes before it and Z after it, to show the load
  // both before and after the damage.
  void SetUp() override {
    m_img = std::make_unique<FatImage>(m_dir / "bad.img");
    m_img->MakeDirs({"A", "BAD", "BAD/SUB", "Z"});
    m_img->AddFiles("A", {{"A.ADF", "a"}});
    m_img->AddFiles("BAD", {{"BAD.ADF", "b"}});
    m_img->AddFiles("BAD/SUB", {{"SUB.ADF", "s"}});
    m_img->AddFiles("Z", {{"Z.ADF", "z"}});
    // Both places are looked up while the image is sound; the cases later damage the very links
    // and records such a lookup would follow.
    m_bad = m_img->FirstCluster("BAD");
    m_badRecord = m_img->FindRecordByName("", "BAD        ");
  }
  std::unique_ptr<FatImage> m_img;
  std::uint32_t m_bad = 0;
  std::uint64_t m_badRecord = 0;
};

// BAD's one cluster holds its end record: where that cluster is in use, the
// folder loads whole even when its link is broken; where it is not (free,
// reserved, marked bad) or the chain starts off the volume, nothing of it.
TEST_F(DamagedFolderTest, BrokenChainsKeepTheClustersInUse) {
  // Cluster numbers start at 2, so the last one is this count plus 1 and count plus 2 is the first
  // number off the volume.
  const std::uint32_t clusters = m_img->Geometry().ClusterCount();
  const std::string corrupted =
      "The folder \"BAD\" is probably corrupted, because no data was found on this folder\n";
  // Sound gives the rows and no message, BrokenButWhole the same rows with the message, and Empty
  // the message without BAD's rows.
  enum class Result { Sound, BrokenButWhole, Empty };
  struct Case {
    const char* what;
    std::function<void(FatImage&)> damage;
    Result result;
  };
  // Local copies, so that the lambdas can capture plain values instead of the fixture.
  const std::uint32_t bad = m_bad;
  const std::uint64_t record = m_badRecord;
  // The top four bits are treated differently in the two places. In a FAT entry they are ignored,
  // so 0xFFFFFFFF is an end mark like 0x0FFFFFFF. In a folder record's first cluster they count,
  // so 0x10000000 added to a good number leads off the volume.
  const Case cases[] = {
      {"as written", [](FatImage&) {}, Result::Sound},
      {"end mark 0x0FFFFFF8", [bad](FatImage& i) { i.SetFatEntry(bad, 0x0FFFFFF8); }, Result::Sound},
      {"end mark with reserved bits set", [bad](FatImage& i) { i.SetFatEntry(bad, 0xFFFFFFFF); }, Result::Sound},
      {"first cluster 0", [record](FatImage& i) { SetRecordCluster(i, record, 0); }, Result::Empty},
      {"bad-cluster mark", [bad](FatImage& i) { i.SetFatEntry(bad, 0x0FFFFFF7); }, Result::Empty},
      {"free entry", [bad](FatImage& i) { i.SetFatEntry(bad, 0); }, Result::Empty},
      {"value 1", [bad](FatImage& i) { i.SetFatEntry(bad, 1); }, Result::Empty},
      {"next cluster past the last", [bad, clusters](FatImage& i) { i.SetFatEntry(bad, clusters + 2); },
       Result::BrokenButWhole},
      {"chain pointing at itself", [bad](FatImage& i) { i.SetFatEntry(bad, bad); }, Result::BrokenButWhole},
      {"first cluster past the last", [record](FatImage& i) { SetRecordCluster(i, record, 0x0FFFFFF0); },
       Result::Empty},
      {"first cluster with reserved bits", [record, bad](FatImage& i) { SetRecordCluster(i, record, 0x10000000 | bad); },
       Result::Empty},
  };
  // The first 4096 bytes hold 1024 entries of four bytes, enough for the low cluster numbers used
  // here. They are written back to both FAT copies before each case.
  const auto fat = m_img->ReadBytes(m_img->Geometry().FatOffset(), 4096);
  const auto dir = m_img->ReadBytes(m_badRecord, 32);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_img->WriteBytes(m_img->Geometry().FatOffset(), fat);
    m_img->WriteBytes(m_img->Geometry().FatOffset(1), fat);
    m_img->WriteBytes(m_badRecord, dir);
    c.damage(*m_img);
    m_diag.Clear();
    const auto names = ScanNames(*m_img);
    if (c.result == Result::Empty) {
      EXPECT_EQ(names, (std::vector<std::string>{"A.ADF", "Z.ADF"}));
      // The line for Z follows directly, so the damage gives exactly one message and the load
      // moves on to the next sibling.
      EXPECT_TRUE(Printed("Loading all folder's \"BAD\" Sub items..\n" + corrupted +
                          "Loading all folder's \"Z\" Sub items..\n"))
          << Diagnostics();
      EXPECT_EQ(m_unread, 1u);
    } else {
      // SUB.ADF comes before BAD.ADF because a folder's subfolders are listed before its own
      // files.
      EXPECT_EQ(names, (std::vector<std::string>{"A.ADF", "SUB.ADF", "BAD.ADF", "Z.ADF"}));
      EXPECT_EQ(Printed(corrupted), c.result == Result::BrokenButWhole) << Diagnostics();
      // The end record was read: nothing of the folder is missing.
      EXPECT_EQ(m_unread, 0u);
    }
  }
}

// A folder record may point at clusters that already belong to a loaded folder. Following it would
// list files twice or, when it leads to an ancestor, go round in a circle. The folder stays in the
// tree without contents, and the message names it.
TEST_F(DamagedFolderTest, FolderLeadingBackIsNotLoadedAgain) {
  const std::uint64_t subRecord = m_img->FindRecordByName("BAD", "SUB        ");
  struct Case {
    const char* what;
    std::uint64_t record;
    std::uint32_t cluster;
    std::string folder;
    std::vector<std::string> names;
  };
  // Cluster 2 is the root's first cluster. In the second case BAD.ADF stays, because only SUB
  // leads back. In the third, A is loaded before BAD, so its data is already known when BAD points
  // to it and A.ADF is listed once.
  const Case cases[] = {
      {"subfolder leading to the root", m_badRecord, 2, "BAD", {"A.ADF", "Z.ADF"}},
      {"subfolder leading to its parent", subRecord, m_bad, "SUB", {"A.ADF", "BAD.ADF", "Z.ADF"}},
      {"subfolder sharing a loaded sibling's data", m_badRecord, m_img->FirstCluster("A"), "BAD",
       {"A.ADF", "Z.ADF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto saved = m_img->ReadBytes(c.record, 32);
    SetRecordCluster(*m_img, c.record, c.cluster);
    m_diag.Clear();
    EXPECT_EQ(ScanNames(*m_img), c.names);
    EXPECT_TRUE(Printed("The folder \"" + c.folder + "\" leads back to a folder already loaded; it is not loaded again\n"))
        << Diagnostics();
    m_img->WriteBytes(c.record, saved);
  }
}

TEST_F(DamagedFolderTest, UnreadableFolderStaysEmpty) {
  auto plan = std::make_shared<ByteSourcePlan>();
  // The fault lies 100 bytes into BAD's cluster, so a read of the whole cluster fails although its
  // first records could be read.
  plan->failAt = m_img->Geometry().ClusterOffset(m_bad) + 100;
  MemoryListCtrl list;
  {
    CFilesTable table(u"E", FaultyVolume(plan, m_img->Path().string()));
    table.FillAdfList(list);
    ASSERT_NE(table.Root(), nullptr);
    const CFolderEntry& bad = *table.Root()->SubFolders()[1];
    // Not even the dot entries appear: a cluster that fails gives none of its records, including
    // those before the failing byte.
    EXPECT_TRUE(bad.Files().empty() && bad.SubFolders().empty() && bad.SpecialEntries().empty());
  }
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A.ADF", "Z.ADF"}));
  EXPECT_TRUE(Printed("Loading all folder's \"BAD\" Sub items..\n"
                      "Error reading from the device, Code: 0x" + Hex(kReadFault) + "\n"
                      // the folder's eleven stored name bytes, spaces included
                      "Couldn't load the folder's content for \"BAD        \", Code: 0x" + Hex(kReadFault) + "\n"
                      "Loading all folder's \"Z\" Sub items..\n"))
      << Diagnostics();
  // Checked after the inner scope has ended, since the table holds the device until its destructor
  // runs.
  EXPECT_EQ(plan->liveSources, 0);  // the table released the device
}

TEST_F(TreeTest, FoldersBelowTheDepthBoundAreNotLoaded) {
  // 257 nested folders D: the 256th holds LAST.ADF, the 257th TOODEEP.ADF.
  TempDir host;
  std::filesystem::path p = host.Path();
  // Goes one level past the bound, so both sides of it are tested: LAST.ADF on the deepest level
  // that is loaded, TOODEEP.ADF on the one after.
  for (unsigned level = 1; level <= CFolderEntry::kMaxDepth + 1; ++level) {
    p /= "D";
    std::filesystem::create_directory(p);
    if (level == CFolderEntry::kMaxDepth) WriteFileBytes(p / "LAST.ADF", {'l'});
  }
  // After the loop p names the deepest folder, level 257.
  WriteFileBytes(p / "TOODEEP.ADF", {'t'});
  FatImage img(m_dir / "deep.img");
  img.CopyTree(host.Path(), "");
  std::string path = "ROOT\\";
  // One part for each of the 256 loaded levels, as the path column is built from the folders on
  // the way down.
  for (unsigned level = 1; level <= CFolderEntry::kMaxDepth; ++level) path += "D\\";
  const auto rows = Scan(img);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "LAST.ADF");
  EXPECT_EQ(rows[0].path, path);
  EXPECT_TRUE(Printed("The folder \"D\" lies more than 256 levels below the root; it is not loaded\n"));
}

TEST_F(TreeTest, FragmentedFolderChainIsReadInOrder) {
  FatImage img(m_dir / "frag.img");
  img.MakeDirs({"F"});
  std::vector<std::pair<std::string, std::string>> first, second;
  for (int i = 0; i < 10; ++i) first.push_back({Numbered("A", i, ".ADF"), "a"});
  for (int i = 0; i < 30; ++i) second.push_back({Numbered("B", i, ".ADF"), "b"});
  img.AddFiles("F", first);
  // 3000 bytes take six clusters of 512. They are written between the two batches of files, so the
  // folder has to grow behind them.
  img.AddFiles("", {{"BETWEEN.BIN", std::string(3000, 'x')}});
  img.AddFiles("F", second);
  const auto chain = img.Chain("F");
  // Dot, dot-dot and 40 files are at least 42 records, or 1344 bytes, which need three clusters of
  // 512.
  ASSERT_GE(chain.size(), 3u);
  ASSERT_NE(chain[1], chain[0] + 1);  // the folder's second cluster lies after BETWEEN.BIN
  std::vector<std::string> expected;
  for (const auto& f : first) expected.push_back(f.first);
  for (const auto& f : second) expected.push_back(f.first);
  const auto rows = Scan(img);
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, expected[i]);
    // The name shows that the clusters were read in chain order; the first cluster, compared with
    // mshowfat's answer, shows that each name kept its own record.
    EXPECT_EQ(rows[i].cluster, img.FirstCluster("F/" + expected[i]));
  }
}

TEST_F(TreeTest, OversizedFolderIsReadUpTo65536Records) {
  // A folder record whose data is a file of 65,540 records: FOLDER.ADF entries.
  std::string records;
  for (int i = 0; i < 65540; ++i) {
    char r[32] = {};
    std::memcpy(r, "F       ADF", 11);
    r[11] = 0x20;
    // Byte 26 is the low byte of the first cluster, so neighbouring records differ although their
    // names are the same.
    r[26] = static_cast<char>(i & 0xFF);
    records.append(r, sizeof r);
  }
  FatImage img(m_dir / "huge.img");
  img.MakeDirs({"HUGE"});
  img.AddFiles("", {{"DATA.BIN", records}});
  // Turns the file's data into the folder's data. It has no dot entries and no end record, so each
  // record read gives one row and only the bound can stop the parse.
  SetRecordCluster(img, img.FindRecordByName("", "HUGE       "), img.FirstCluster("DATA.BIN"));
  MemoryListCtrl list;
  Scan(img, list);
  ASSERT_EQ(list.GetItemCount(), 65536);
  // The number column is padded to three digits but not cut to them: it goes on from 999 to 1000.
  EXPECT_EQ(list.GetItemText(998, 0), u"999");
  EXPECT_EQ(list.GetItemText(999, 0), u"1000");
  EXPECT_EQ(list.GetItemText(65535, 0), u"65536");
  // The rows at the bound still belong to HUGE. The four records beyond 65536 give no rows, only
  // the message below.
  EXPECT_EQ(list.GetItemText(65535, 2), u"ROOT\\HUGE\\");
  EXPECT_TRUE(Printed("The folder \"HUGE\" holds more than 65536 records; the rest is not read\n"));
}

TEST_F(TreeTest, RandomDamageNeitherCrashesNorHangs) {
  // Bytes of the folders' data and links of the FAT overwritten at random;
  // with the sanitizers on, any read outside a buffer fails the test.
  SampleStick stick(m_dir / "stick.img");
  FatImage& img = stick.image;
  const FatGeometry g = img.Geometry();
  const std::uint64_t data = g.ClusterOffset(2);
  const std::size_t dataBytes = 128 * 512;  // every folder of the sample lies here
  const auto pristineData = img.ReadBytes(data, dataBytes);
  const auto pristineFat = img.ReadBytes(g.FatOffset(), 1024);
  // A fixed seed: the sequence of std::mt19937 is laid down by the standard, so a round that fails
  // can be run again with the same damage.
  std::mt19937 random(20240601);
  // The edges of the link range: free, the reserved value 1, the root and its neighbour, the bad
  // mark, end marks with and without the top bits, the last cluster and the first number past it.
  const std::uint32_t linkValues[] = {0, 1, 2, 3, 0x0FFFFFF7, 0x0FFFFFF8, 0xFFFFFFFF, g.ClusterCount() + 1,
                                      g.ClusterCount() + 2, 0x7FFFFFFF};
  for (int round = 0; round < 40; ++round) {
    auto bytes = pristineData;
    for (int k = 0; k < 40; ++k) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
    // Long-name order bytes and attributes are the interesting places.
    for (int k = 0; k < 10; ++k) {
      // Rounds down to the start of a record, so that the two bytes below land on its order byte
      // and its attribute.
      const std::size_t record = (random() % (bytes.size() / 32)) * 32;
      // Gives 0x40 to 0x7F: a first piece that claims 0 to 63 pieces, often more than follow it.
      bytes[record] = static_cast<std::uint8_t>(0x40 | (random() % 0x80));
      bytes[record + 11] = (random() % 2) ? 0x0F : 0x10;
    }
    img.WriteBytes(data, bytes);
    // Each round starts again from the sound links and data, so the damage does not pile up and a
    // round depends only on its own random numbers.
    img.WriteBytes(g.FatOffset(), pristineFat);
    for (int k = 0; k < 10; ++k) {
      const std::uint32_t cluster = 2 + static_cast<std::uint32_t>(random() % 120);
      // Half of the links take an edge value, the other half a cluster from 2 to 129, which makes
      // loops and shared chains likely.
      const std::uint32_t value =
          (random() % 2) ? linkValues[random() % std::size(linkValues)] : 2 + static_cast<std::uint32_t>(random() % 128);
      img.SetFatEntry(cluster, value);
    }
    m_diag.Clear();
    MemoryListCtrl list;
    Scan(img, list);
    // Getting here at all is the main check, as a loop in the chains must not keep the scan
    // running; the bound only rules out a runaway list.
    EXPECT_LE(list.GetItemCount(), 64 * 65536) << "round " << round;
  }
}

// The number comes from a counter outside the table and the list, so a second fill would begin at
// 003 if the counter were not set back.
TEST_F(TreeTest, EveryFillNumbersFromOne) {
  FatImage img(m_dir / "n.img");
  img.AddFiles("", {{"ONE.ADF", "1"}, {"TWO.ADF", "2"}});
  MemoryListCtrl list;
  Scan(img, list);
  list.DeleteAllItems();
  const auto rows = Scan(img, list);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].index, "001");
  EXPECT_EQ(rows[1].index, "002");
}

// The observer hears of each folder read, with the images found so far, and
// stops the load where it says so: what was read stays, nothing more is read.
TEST_F(TreeTest, AnObserverCountsTheFoldersAndStopsTheLoad) {
  FatImage img(m_dir / "observed.img");
  img.MakeDirs({"A", "A/B", "C"});
  img.AddFiles("", {{"root.adf", ""}, {"notes.txt", ""}});
  img.AddFiles("A", {{"a1.adf", ""}, {"a2.ADF", ""}});
  img.AddFiles("A/B", {{"b.adf", ""}});
  img.AddFiles("C", {{"c.adf", ""}});
  struct Case {
    std::size_t stopAfter;  // folders; 0: never
    std::vector<std::pair<std::size_t, std::size_t>> told;
    std::vector<std::string> names;
  };
  // The totals run on: the root gives 1 image (notes.txt does not count), A adds two for 3, B one
  // for 4, C one for 5. Folders are reported from the root down, while the rows list subfolders
  // before a folder's own files, so root.adf comes last.
  const Case cases[] = {
      {0, {{1, 1}, {2, 3}, {3, 4}, {4, 5}}, {"b.adf", "a1.adf", "a2.ADF", "c.adf", "root.adf"}},
      {2, {{1, 1}, {2, 3}}, {"a1.adf", "a2.ADF", "root.adf"}},
      {1, {{1, 1}}, {"root.adf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopAfter);
    std::vector<std::pair<std::size_t, std::size_t>> told;
    CFilesTable table(u"E", VolumeSourceForPath(img.Path().string()));
    // A load stopped by the observer still returns true, and the tree read up to then can be
    // listed.
    ASSERT_TRUE(table.LoadDrive([&](const LoadProgress& progress) {
      told.emplace_back(progress.folders, progress.images);
      // False ends the load. The folder just reported is kept, so with a stop after 2 the files of
      // A are listed but B and C are not read.
      return c.stopAfter == 0 || progress.folders < c.stopAfter;
    }));
    EXPECT_EQ(told, c.told);
    MemoryListCtrl list;
    table.ListAdfFiles(list);
    EXPECT_EQ(Names(list), c.names);
  }
}

TEST_F(TreeTest, NoDeviceNoRows) {
  DriveTable drives;  // the letter is unknown
  MemoryListCtrl list;
  list.InsertItem(0, u"kept");
  // A value no fill would give here; together with the row already in the list it shows that a
  // failed open changes neither.
  g_adfCounter = 77;
  {
    CFilesTable table(u"Q", drives);
    table.FillAdfList(list);
    EXPECT_EQ(table.Root(), nullptr);
  }
  EXPECT_EQ(Diagnostics(), "Error opening connection to drive [Q:]\nThe device is not ready..");
  EXPECT_EQ(list.GetItemCount(), 1);
  EXPECT_EQ(g_adfCounter, 77);
}

TEST_F(TreeTest, FillKeepsTheRawOpeningsErrorForTheCaller) {
  FatImage img(m_dir / "raw.img");
  img.AddFiles("", {{"ONE.ADF", "1"}});
  DriveTable drives;
  drives.Add(u'E', DriveInfo{{}, img.Path().string(), SourceKind::ImageFile, DriveType::Removable, {}});
  int answer = kAccessDenied;
  // Captures answer by reference, so each case changes what the next open returns without setting
  // the opener again. Zero opens the image for real; other values fail with that error.
  drives.SetRawOpener([&answer](const std::string& source, int& error) -> std::unique_ptr<IByteSource> {
    if (answer == 0) return DriveTable::OpenReadOnly(source, error);
    error = answer;
    return nullptr;
  });
  struct Case {
    int answer;
    int rawOpenError;
    int rows;
  };
  // A refusal and a cancelled request must come back unchanged, so the caller can tell them apart;
  // a successful open leaves 0 and gives the one row.
  for (const Case& c : {Case{kAccessDenied, kAccessDenied, 0}, Case{0, 0, 1}, Case{kCancelled, kCancelled, 0}}) {
    SCOPED_TRACE(c.answer);
    answer = c.answer;
    MemoryListCtrl list;
    CFilesTable table(u"E", drives);
    table.FillAdfList(list);
    EXPECT_EQ(table.RawOpenError(), c.rawOpenError);
    EXPECT_EQ(list.GetItemCount(), c.rows);
  }
  // A letter the table does not know fails as a missing device, not a refusal.
  MemoryListCtrl list;
  CFilesTable unknown(u"Q", drives);
  unknown.FillAdfList(list);
  EXPECT_EQ(unknown.RawOpenError(), kNotFound);
}

TEST_F(TreeTest, FolderWithoutDeviceReportsItsStoredName) {
  // The device is shared through CDriveDevice, so one left over from earlier would let the root
  // load. With none there, the drive letter and the root's stored name are both empty in the
  // messages.
  CDriveDevice::ReleaseInstance();
  CRootFolder root;
  root.LoadContents();
  EXPECT_EQ(Diagnostics(),
            "Error opening connection to drive [:]\n"
            "Couldn't load the folder information for \"\", Code: 0x" + Hex(kNoDevice) + "\n");
}

}  // namespace
}  // namespace flopdex::test
