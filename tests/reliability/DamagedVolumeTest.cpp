// Damaged volumes, one table: a stick made by mkfs.fat and mtools, damaged
// byte by byte in one way per row, then loaded as the window loads a drive.
// Each row gives the ADF rows that must come out and the whole diagnostic
// text; with the sanitizers on, any read outside a buffer fails the row.

#include <gtest/gtest.h>

#include <memory>

#include <cstring>
#include <functional>

#include "FatImage.h"
#include "TempDir.h"
#include "common/Diagnostics.h"
#include "common/Text.h"
#include "tree/FilesTable.h"
#include "ui/MemoryListCtrl.h"

namespace flopdex::test {
namespace {

// 255 characters: the longest long name, twenty pieces.
const std::string kLongest = std::string(251, 'L') + ".adf";

// One more than the 65,536 records a folder is read for, so DATA.BIN can serve as a folder exactly
// at the limit (chain cut short) and as one just past it (chain left whole).
constexpr std::uint32_t kDataRecords = 65537;

// The stick of every row:
//   A/            A.ADF, <kLongest>
//   BAD/          SUB/, BAD.ADF, 14 more files (two clusters of records)
//   BAD/SUB/      LOW/, SUB.ADF
//   BAD/SUB/LOW/  LOW.ADF
//   Z/            Quiet Harbour.adf (two long-name pieces), Z.ADF
//   ROOT.ADF, DATA.BIN (65,537 records F.ADF, for folders that point at it)
class DamagedVolumeTest : public ::testing::Test {
 protected:
  // Builds the stick once for the suite, since later damage can be undone by writing bytes back.
  // The directory has to exist before the image inside it, and parent folders are listed before
  // their children.
  static void SetUpTestSuite() {
    s_dir = std::make_unique<TempDir>();
    s_image = std::make_unique<FatImage>(*s_dir / "stick.img");
    FatImage& img = *s_image;
    img.MakeDirs({"A", "BAD", "BAD/SUB", "BAD/SUB/LOW", "Z"});
    img.AddFiles("A", {{"A.ADF", "a"}, {kLongest, "l"}});
    std::vector<std::pair<std::string, std::string>> bad = {{"BAD.ADF", "b"}};
    // With ".", "..", SUB and BAD.ADF these make 18 records. Sixteen fit in a 512-byte cluster, so
    // FILL12 and FILL13 start the second one, while SUB and BAD.ADF stay in the first. The rows
    // with a broken link on BAD depend on that split.
    for (int i = 0; i < 14; ++i) bad.push_back({"FILL" + std::to_string(i) + ".TXT", "f"});
    img.AddFiles("BAD", bad);
    img.AddFiles("BAD/SUB", {{"SUB.ADF", "s"}});
    img.AddFiles("BAD/SUB/LOW", {{"LOW.ADF", "l"}});
    img.AddFiles("Z", {{"Quiet Harbour.adf", "q"}, {"Z.ADF", "z"}});
    img.AddFiles("", {{"ROOT.ADF", "r"}});
    std::string records;
    for (std::uint32_t i = 0; i < kDataRecords; ++i) {
      // Zeroed first, so the start cluster and size of the record are 0; just the name and the
      // attribute are filled in. All the records are alike, which lets a row predict its list from
      // a count alone.
      char r[32] = {};
      std::memcpy(r, "F       ADF", 11);
      // The archive attribute: an ordinary file, not a folder or a long-name piece.
      r[11] = 0x20;
      records.append(r, sizeof r);
    }
    // Added last, so that its clusters come after the folders and files that the rows damage. The
    // snapshot below relies on this.
    img.AddFiles("", {{"DATA.BIN", records}});
    // Everything the rows damage lies before DATA.BIN's data: kept to put back.
    s_pristine = std::make_unique<std::vector<std::uint8_t>>(
        img.ReadBytes(0, img.Geometry().ClusterOffset(img.FirstCluster("DATA.BIN"))));
  }
  // The image lies in the temporary directory, so it is let go before the directory.
  static void TearDownTestSuite() {
    s_pristine.reset();
    s_image.reset();
    s_dir.reset();
  }

  // Gives a test the undamaged front of the stick, whatever the test before it left there. The
  // table test does the same again before each of its rows.
  void SetUp() override { s_image->WriteBytes(0, *s_pristine); }

  // What one load produced. Both parts are compared whole and in order, so a missing, extra or
  // moved row or message fails the test.
  struct Result {
    std::vector<std::string> rows;  // path + name
    std::string diagnostics;
  };

  static Result Load() { return LoadImage(*s_image); }

  // Loads an image the way a drive is loaded: registers it as removable drive E, has the table
  // fill an in-memory list, then reads the list back. The sink is in place before the table is
  // built, so messages from opening the volume are captured along with those from the folders.
  static Result LoadImage(const FatImage& image) {
    CaptureSink sink;
    ScopedDiagnosticSink guard(sink);
    DriveTable drives;
    drives.Add(u'E', DriveInfo{{}, image.Path().string(), SourceKind::ImageFile, DriveType::Removable, {}});
    MemoryListCtrl list;
    {
      // The table ends with this block, before the list is read back and the text is taken, so the
      // list must be usable without it.
      CFilesTable table(u"E", drives);
      table.FillAdfList(list);
    }
    Result result;
    for (int i = 0; i < list.GetItemCount(); ++i) {
      // Column 0 is a running number from 1. It is checked here for every load, so the expected
      // rows need not carry it.
      EXPECT_EQ(list.GetItemText(i, 0), FormatIndex(i + 1));
      // Column 2 is the folder path with its closing backslash and column 1 the file name; joined
      // they give "ROOT\A\" + "A.ADF".
      result.rows.push_back(WideToUtf8(list.GetItemText(i, 2) + list.GetItemText(i, 1)));
    }
    result.diagnostics = sink.Text();
    return result;
  }

  // Pads to at least three digits: 7 gives "007", while 65541 stays "65541". The longest int takes
  // 11 characters and a terminator, which fits in the 16.
  static std::u16string FormatIndex(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%03d", n);
    return Utf8ToWide(text);
  }

  // Shared by the tests of the suite, made in SetUpTestSuite and freed in TearDownTestSuite. The
  // FAT12 and FAT16 test puts its own images in the same directory.
  static inline std::unique_ptr<TempDir> s_dir;
  static inline std::unique_ptr<FatImage> s_image;
  static inline std::unique_ptr<std::vector<std::uint8_t>> s_pristine;
};

// --- the pieces of the expected texts ---------------------------------------------

const std::string kOpened =
    "Sector size is 512 bytes\n"
    "Boot sector size = 90 Bytes\n";
// Missing from the text of a refused volume: the boot sector is judged before the FATs are read.
const std::string kFat = "Reading FATs Data...DONE!\n";
// Ends without a line break, so it can stand only at the end of an expected text.
const std::string kNotReady = "The device is not ready..";

// Announced on entering a folder, before its data is examined, so it also comes before the
// messages that reject the folder. The root has no such line.
std::string Loading(const std::string& folder) { return "Loading all folder's \"" + folder + "\" Sub items..\n"; }
// Its words speak of no data, yet it is expected too where a chain breaks after its first clusters
// and the records read so far are kept.
std::string Corrupted(const std::string& folder) {
  return "The folder \"" + folder + "\" is probably corrupted, because no data was found on this folder\n";
}
std::string LeadsBack(const std::string& folder) {
  return "The folder \"" + folder + "\" leads back to a folder already loaded; it is not loaded again\n";
}
// Folders D whose data lies inside the data of a folder already loaded.
constexpr std::size_t kLinkedFolders = 300;
// A pair of lines for each of the `folders` rejected folders, all named D. None of them adds a
// line for anything below it, because a rejected folder is not entered.
std::string SharedData(std::size_t folders) {
  std::string text;
  for (std::size_t k = 0; k < folders; ++k) {
    text += Loading("D") + "The folder \"D\" shares its data with a folder already loaded; it is not loaded\n";
  }
  return text;
}
std::string Cannot(const std::string& why) { return "The volume cannot be read: " + why + "\n"; }

// The row constants follow the order of the list: a folder's subfolders come before its own files.
// That is why LOW.ADF precedes SUB.ADF and BAD.ADF, and why ROOT.ADF is last.
const std::vector<std::string> kRowsA = {"ROOT\\A\\A.ADF", "ROOT\\A\\" + kLongest};
const std::vector<std::string> kRowsBad = {"ROOT\\BAD\\SUB\\LOW\\LOW.ADF", "ROOT\\BAD\\SUB\\SUB.ADF",
                                           "ROOT\\BAD\\BAD.ADF"};
const std::vector<std::string> kRowsZ = {"ROOT\\Z\\Quiet Harbour.adf", "ROOT\\Z\\Z.ADF"};
const std::vector<std::string> kRowsRoot = {"ROOT\\ROOT.ADF"};

// Appends the parts in the order given and neither sorts nor drops duplicates, so the caller
// decides the expected order.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Built at start-up from the constants above. Within one source file these are initialized from
// top to bottom, so this must stay below them.
const std::vector<std::string> kAllRows = Join({kRowsA, kRowsBad, kRowsZ, kRowsRoot});
// Parents come first here, unlike in the rows: BAD is announced before SUB and LOW, but its own
// file is listed after theirs.
const std::string kAllLoaded = Loading("A") + Loading("BAD") + Loading("SUB") + Loading("LOW") + Loading("Z");

// --- the table ---------------------------------------------------------------------

struct Where {
  // Places on the undamaged stick, looked up once before the first row. They stay valid for all
  // rows because the stick is restored before each one; a damage function should use these rather
  // than search an image it has already changed.
  FatGeometry g;
  std::uint32_t bad0, bad1;     // BAD's two clusters
  std::uint32_t root;           // the root's first cluster
  std::uint64_t badRecord;      // BAD's record in the root
  std::uint64_t lowRecord;      // LOW's record in SUB
  std::uint64_t subDotDot;      // SUB's ".." record
  std::uint64_t quietPiece;     // first long-name piece of Quiet Harbour.adf (order 0x42)
  std::uint64_t longestPiece;   // first long-name piece of kLongest (order 0x54)
  std::uint64_t zRecord;        // Z.ADF's record in Z
  std::uint64_t lowEnd;         // the first free record in LOW
  std::uint32_t rootFile;       // ROOT.ADF's cluster
  std::uint32_t subFolder;      // SUB's cluster
  std::vector<std::uint32_t> data;  // DATA.BIN's chain
};

// One case: a name for the failure trace, the damage, and the exact rows and text expected from
// loading the result.
struct Row {
  const char* what;
  std::function<void(FatImage&, const Where&)> damage;
  std::vector<std::string> rows;
  std::string diagnostics;
};

// Writes consecutive FAT32 entries from cluster `first` on with one write per FAT copy, which
// suits long chains. Entries are four bytes, lowest first: 120001 (0x1D4C1) becomes C1 D4 01 00,
// at byte 480000 of the FAT when `first` is 120000. All 32 bits are replaced, including the top
// four.
void SetFatEntries(FatImage& img, std::uint32_t first, const std::vector<std::uint32_t>& values) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t v : values) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  const FatGeometry g = img.Geometry();
  // The copies are kept equal, so the result does not depend on which of them is read.
  for (unsigned copy = 0; copy < g.fatCount; ++copy) img.WriteBytes(g.FatOffset(copy) + 4ull * first, bytes);
}

// Sets the 13 UTF-16 units of a long-name piece's character `index` (0-12).
void SetPieceUnit(FatImage& img, std::uint64_t piece, int index, char16_t unit) {
  // The units lie in three groups of five, six and two. The gaps hold the attribute, type and
  // checksum (bytes 11 to 13) and the cluster field (26 and 27), which must stay as they are for
  // the piece to be taken as one.
  static constexpr int kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  img.WriteLe16(piece + static_cast<std::uint64_t>(kOffsets[index]), unit);
}

// A 32-byte record; `name11` is the eleven name bytes (a literal, zeros allowed).
std::vector<std::uint8_t> Record(const char (&name11)[12], std::uint8_t attribute, std::uint32_t cluster) {
  std::vector<std::uint8_t> r(32, 0);
  // Eleven bytes, so that the literal's terminator does not land on the attribute.
  std::memcpy(r.data(), name11, 11);
  r[11] = attribute;
  // The cluster number is split: the high half goes to bytes 20 and 21, the low half to 26 and 27.
  // Cluster 0x00012345 gives 01 00 and 45 23.
  r[20] = static_cast<std::uint8_t>(cluster >> 16);
  r[21] = static_cast<std::uint8_t>(cluster >> 24);
  r[26] = static_cast<std::uint8_t>(cluster);
  r[27] = static_cast<std::uint8_t>(cluster >> 8);
  return r;
}

// Finds the places to damage on the intact stick, states the expected texts, then for each row
// restores the stick, damages it, loads it and compares. The assertions at the start guard the
// layout that the rows index into and the numbers quoted in the messages.
TEST_F(DamagedVolumeTest, EveryRowLoadsWithoutHarm) {
  FatImage& img = *s_image;
  Where w;
  w.g = img.Geometry();
  const auto badChain = img.Chain("BAD");
  // Must hold before the two elements are read. It also makes sure that BAD has a link to break,
  // not just an end mark.
  ASSERT_EQ(badChain.size(), 2u);
  w.bad0 = badChain[0];
  w.bad1 = badChain[1];
  w.root = w.g.rootCluster;
  // Names are given as the eleven bytes on the volume: eight for the name, three for the
  // extension, padded with spaces and without a dot.
  w.badRecord = img.FindRecordByName("", "BAD        ");
  w.lowRecord = img.FindRecordByName("BAD/SUB", "LOW        ");
  w.subDotDot = img.FindRecordByName("BAD/SUB", "..         ");
  w.zRecord = img.FindRecordByName("Z", "Z       ADF");
  // Long-name pieces are stored last part first. The first one carries 0x40 plus the count, so
  // 0x42 opens a run of two; attribute 0x0F marks a piece. This one holds ".adf", and the record
  // 32 bytes on holds the 13 characters "Quiet Harbour".
  w.quietPiece = img.FindRecord("Z", [](const std::uint8_t* r) { return r[0] == 0x42 && r[11] == 0x0F; });
  // 0x54 is 0x40 plus 20: 255 characters at 13 to a piece need twenty pieces.
  w.longestPiece = img.FindRecord("A", [](const std::uint8_t* r) { return r[0] == 0x54 && r[11] == 0x0F; });
  // LOW.ADF is the last record in LOW, so the next 32 bytes are free and a record written there
  // extends the folder.
  w.lowEnd = img.FindRecordByName("BAD/SUB/LOW", "LOW     ADF") + 32;
  w.rootFile = img.FirstCluster("ROOT.ADF");
  w.subFolder = img.FirstCluster("BAD/SUB");
  w.data = img.Chain("DATA.BIN");
  // 65,537 records of 32 bytes fill 4,096 clusters and 32 bytes of another, 4,097 in all. This
  // also confirms clusters of 512 bytes, or 16 records, which the record arithmetic below uses.
  ASSERT_EQ(w.data.size(), (kDataRecords * 32 + 511) / 512);
  const std::uint32_t clusters = w.g.ClusterCount();
  // 131,072 sectors less 32 reserved and two FATs of 1,009 leave 129,022 clusters, numbered 2 to
  // 129,023. The messages follow from the same sums: at 128 sectors per cluster 1,007 remain, and
  // with 65,535 reserved sectors 63,519.
  ASSERT_EQ(clusters, 129022u);  // the numbers in the messages rely on it

  const std::vector<std::string> noRows;
  const std::string clean = kOpened + kFat + kAllLoaded;
  // For a first cluster whose own entry is 0, 1 or the bad mark: it does not count as in use, so
  // nothing of BAD is read and SUB and LOW are never reached. The rest of the volume still loads.
  const std::string badBroken =
      kOpened + kFat + Loading("A") + Loading("BAD") + Corrupted("BAD") + Loading("Z");
  const std::vector<std::string> withoutBad = Join({kRowsA, kRowsZ, kRowsRoot});
  // BAD's first cluster is in use, its link broken: its records (SUB and
  // BAD.ADF among them) are kept.
  const std::string badKept = kOpened + kFat + Loading("A") + Loading("BAD") + Corrupted("BAD") + Loading("SUB") +
                              Loading("LOW") + Loading("Z");
  // A refused volume says why, and nothing after it.
  auto refused = [](const std::string& why) { return kOpened + Cannot(why); };
  // The list expected when BAD is pointed at DATA.BIN: n equal rows, as its file records are all
  // alike.
  auto data = [](std::size_t n) { return std::vector<std::string>(n, "ROOT\\BAD\\F.ADF"); };

  // Grouped by the part of the volume that is damaged. A row that changes nothing comes first: if
  // it fails, the fault is in the stick or the expected texts rather than in how damage is
  // handled.
  const Row rows[] = {
      {"as written", [](FatImage&, const Where&) {}, kAllRows, clean},

      // --- boot sector fields out of range ---
      {"bytes per sector 256", [](FatImage& i, const Where&) { i.WriteLe16(11, 256); }, noRows,
       "Sector size is 256 bytes\nBoot sector size = 90 Bytes\n" +
           Cannot("the bytes per sector (offset 11) is 256, not a power of two from 512 to 4096")},
      {"bytes per sector 65535", [](FatImage& i, const Where&) { i.WriteLe16(11, 0xFFFF); }, noRows,
       "Sector size is 65535 bytes\nBoot sector size = 90 Bytes\n" +
           Cannot("the bytes per sector (offset 11) is 65535, not a power of two from 512 to 4096")},
      {"bytes per sector 4096 on a volume laid out in 512-byte sectors",
       [](FatImage& i, const Where&) { i.WriteLe16(11, 4096); }, noRows,
       "Sector size is 4096 bytes\nBoot sector size = 90 Bytes\n" + kFat +
           Corrupted("ROOT")},
      {"sectors per cluster 255", [](FatImage& i, const Where&) { i.WriteByte(13, 255); }, noRows,
       refused("the sectors per cluster (offset 13) is 255, not a power of two from 1 to 128")},
      {"sectors per cluster 128, too few clusters", [](FatImage& i, const Where&) { i.WriteByte(13, 128); },
       noRows,
       refused("the 16-bit FAT size (offset 22) is 0, but 1007 clusters make a FAT12 volume, which keeps its FAT "
               "size there")},
      {"reserved sectors 65535", [](FatImage& i, const Where&) { i.WriteLe16(14, 0xFFFF); }, noRows,
       refused("the 16-bit FAT size (offset 22) is 0, but 63519 clusters make a FAT16 volume, which keeps its FAT "
               "size there")},
      {"255 FATs", [](FatImage& i, const Where&) { i.WriteByte(16, 255); }, noRows,
       refused("the number of FATs (offset 16) is 255, not 1 or 2")},
      {"16-bit FAT size set", [](FatImage& i, const Where&) { i.WriteLe16(22, 1); }, noRows,
       refused("the root entry count (offset 17) is 0, but FAT12 and FAT16 (a 16-bit FAT size at offset 22) need a "
               "root region")},
      {"FAT size 0xFFFFFFFF", [](FatImage& i, const Where&) { i.WriteLe32(36, 0xFFFFFFFF); }, noRows,
       refused("the FATs end at sector 8589934622, past the volume's 131072 sectors (offset 32)")},
      {"no sectors at all", [](FatImage& i, const Where&) { i.WriteLe32(32, 0); }, noRows,
       refused("the 16-bit sector count (offset 19) and the 32-bit sector count (offset 32) are both 0")},
      {"16-bit sector count wins over the 32-bit one",
       [](FatImage& i, const Where&) { i.WriteLe16(19, 0xFFFF); }, noRows,
       refused("the 16-bit FAT size (offset 22) is 0, but 63485 clusters make a FAT16 volume, which keeps its FAT "
               "size there")},
      {"0xFFFFFFFF sectors", [](FatImage& i, const Where&) { i.WriteLe32(32, 0xFFFFFFFF); }, noRows,
       refused("4294965245 clusters are more than FAT32 can number")},
      {"a volume far larger than the device: its FAT is never read",
       [](FatImage& i, const Where&) {
         i.WriteLe32(36, 0x200000);  // a FAT of 1 GiB
         // Room for the reserved sectors, both FATs and 0x0FFFFF00 clusters of one sector. A FAT
         // of 0x200000 sectors has 0x10000000 entries, enough for them all, so the boot sector is
         // consistent and the load gets as far as the device before it fails.
         i.WriteLe32(32, 32 + 2 * 0x200000 + 0x0FFFFF00u);
       },
       noRows, kOpened + "Reading FATs Data...Error reading from the device, Code: 0x5\nDONE!\n" + kNotReady},
      {"root cluster 0", [](FatImage& i, const Where&) { i.WriteLe32(44, 0); }, noRows,
       refused("the root folder's cluster (offset 44) is 0, outside clusters 2 to 129023")},
      {"root cluster 0xFFFFFFFF", [](FatImage& i, const Where&) { i.WriteLe32(44, 0xFFFFFFFF); }, noRows,
       refused("the root folder's cluster (offset 44) is 4294967295, outside clusters 2 to 129023")},
      {"root cluster at a file's data", [](FatImage& i, const Where& w) { i.WriteLe32(44, w.rootFile); }, noRows,
       clean.substr(0, (kOpened + kFat).size())},
      {"root cluster at a subfolder",
       [](FatImage& i, const Where& w) { i.WriteLe32(44, w.subFolder); },
       {"ROOT\\LOW\\LOW.ADF", "ROOT\\SUB.ADF"}, kOpened + kFat + Loading("LOW")},

      // --- FAT entries ---
      {"root chain runs into a free entry", [](FatImage& i, const Where& w) { i.SetFatEntry(w.root, 0); }, noRows,
       kOpened + kFat + Corrupted("ROOT")},
      {"BAD's link 0", [](FatImage& i, const Where& w) { i.SetFatEntry(w.bad0, 0); }, withoutBad, badBroken},
      {"BAD's link 1", [](FatImage& i, const Where& w) { i.SetFatEntry(w.bad0, 1); }, withoutBad, badBroken},
      {"BAD's link 0x0FFFFFF7 (bad cluster)", [](FatImage& i, const Where& w) { i.SetFatEntry(w.bad0, 0x0FFFFFF7); },
       withoutBad, badBroken},
      {"BAD's link one past the last cluster",
       [clusters](FatImage& i, const Where& w) { i.SetFatEntry(w.bad0, clusters + 2); }, kAllRows, badKept},
      {"BAD's link inside the FAT's padding, past the last cluster",
       [](FatImage& i, const Where& w) { i.SetFatEntry(w.bad0, 1009 * 128 - 1); }, kAllRows, badKept},
      {"BAD's link 0x0FFFFFF6, the highest plain value",
       [](FatImage& i, const Where& w) { i.SetFatEntry(w.bad0, 0x0FFFFFF6); }, kAllRows, badKept},
      {"BAD's link with the top bits set",
       [](FatImage& i, const Where& w) { i.SetFatEntry(w.bad0, 0xF0000000 | w.bad1); }, kAllRows, clean},
      {"BAD's end with the top bits set",
       [](FatImage& i, const Where& w) { i.SetFatEntry(w.bad1, 0xFFFFFFFF); }, kAllRows, clean},
      {"BAD's end 0x0FFFFFF8", [](FatImage& i, const Where& w) { i.SetFatEntry(w.bad1, 0x0FFFFFF8); }, kAllRows,
       clean},
      {"BAD's second cluster free", [](FatImage& i, const Where& w) { i.SetFatEntry(w.bad1, 0); }, kAllRows,
       badKept},
      {"loop of length 1", [](FatImage& i, const Where& w) { i.SetFatEntry(w.bad0, w.bad0); }, kAllRows,
       badKept},
      {"loop of length 1 after the first cluster",
       [](FatImage& i, const Where& w) { i.SetFatEntry(w.bad1, w.bad1); }, kAllRows, badKept},
      {"loop of length 2", [](FatImage& i, const Where& w) { i.SetFatEntry(w.bad1, w.bad0); }, kAllRows,
       badKept},
      {"loop of length 1,000",
       [](FatImage& i, const Where& w) {
         std::vector<std::uint32_t> links;
         // Links each cluster from 120000 to 120997 to the next; the entry pushed after the loop
         // belongs to 120998 and closes the circle. These numbers are below the last cluster,
         // 129,023, so the links are in range and the repetition alone breaks the chain.
         for (std::uint32_t c = 120000; c < 120998; ++c) links.push_back(c + 1);
         links.push_back(w.bad0);
         SetFatEntries(i, 120000, links);  // 120000 -> ... -> 120998 -> BAD
         // BAD's former end now leads into the stretch. Both real clusters are thus read before
         // the chain comes round again, and all of BAD's files are still expected.
         i.SetFatEntry(w.bad1, 120000);
       },
       kAllRows, badKept},

      // --- folders pointing where they should not ---
      {"LOW pointing at its grandparent BAD",
       [](FatImage& i, const Where& w) { SetRecordCluster(i, w.lowRecord, w.bad0); },
       Join({kRowsA, {"ROOT\\BAD\\SUB\\SUB.ADF", "ROOT\\BAD\\BAD.ADF"}, kRowsZ, kRowsRoot}),
       kOpened + kFat + Loading("A") + Loading("BAD") + Loading("SUB") + Loading("LOW") + LeadsBack("LOW") +
           Loading("Z")},
      {"a folder UP in LOW pointing at the root",
       [](FatImage& i, const Where& w) { i.WriteBytes(w.lowEnd, Record("UP         ", 0x10, 2)); }, kAllRows,
       kOpened + kFat + Loading("A") + Loading("BAD") + Loading("SUB") + Loading("LOW") + Loading("UP") +
           LeadsBack("UP") + Loading("Z")},
      {"SUB's dot-dot pointing at Z: never followed",
       [](FatImage& i, const Where& w) { SetRecordCluster(i, w.subDotDot, 3); }, kAllRows, clean},
      {"BAD pointing at a file's data",
       [](FatImage& i, const Where& w) { SetRecordCluster(i, w.badRecord, w.rootFile); }, withoutBad,
       kOpened + kFat + Loading("A") + Loading("BAD") + Loading("Z")},

      // --- long-name runs ---
      {"twenty pieces, the most a name has", [](FatImage&, const Where&) {}, kAllRows, clean},
      {"first piece with count 0",
       [](FatImage& i, const Where& w) { i.WriteByte(w.quietPiece, 0x40); },
       Join({kRowsA, kRowsBad, {"ROOT\\Z\\QUIETH~1.ADF", "ROOT\\Z\\Z.ADF"}, kRowsRoot}), clean},
      {"a run without its first piece",
       [](FatImage& i, const Where& w) { i.WriteByte(w.quietPiece, 0x02); },
       Join({kRowsA, kRowsBad, {"ROOT\\Z\\QUIETH~1.ADF", "ROOT\\Z\\Z.ADF"}, kRowsRoot}), clean},
      {"count 21 on a name of twenty pieces: the run does not count down, the file keeps its 8.3 name",
       [](FatImage& i, const Where& w) { i.WriteByte(w.longestPiece, 0x55); },
       Join({{"ROOT\\A\\A.ADF", "ROOT\\A\\LLLLLL~1.ADF"}, kRowsBad, kRowsZ, kRowsRoot}), clean},
      {"count 63 runs to the end of the data", [](FatImage& i, const Where& w) { i.WriteByte(w.quietPiece, 0x7F); },
       Join({kRowsA, kRowsBad, kRowsRoot}), clean},
      {"count 191 (every bit but 0x40)", [](FatImage& i, const Where& w) { i.WriteByte(w.quietPiece, 0xFF); },
       Join({kRowsA, kRowsBad, kRowsRoot}), clean},
      {"a run cut by the end of a two-cluster folder",
       [](FatImage& i, const Where& w) {
         // BAD's records after its last file become deleted ones, up to a
         // first piece of three in the very last record of the chain.
         const std::uint64_t second = w.g.ClusterOffset(w.bad1);
         // Starts after FILL12 and FILL13, the two records in use here, and stops before the
         // sixteenth. They are marked deleted (0xE5) instead of zeroed, because a zero first byte
         // ends a folder and the last record would never be looked at.
         for (std::uint64_t r = second + 32 * 2; r < second + 32 * 15; r += 32) {
           i.WriteBytes(r, Record("\xE5OLD    TXT", 0x20, 0));
         }
         // 0x43 promises three pieces, but the folder ends right after this one. Reading on for
         // the other two, or for the file record behind them, would leave the buffer.
         i.WriteBytes(second + 32 * 15, Record("\x43\x41\x00\x42\x00\x43\x00\x44\x00\x45\x00", 0x0F, 0));
       },
       kAllRows, clean},

      // --- a folder of 65,536 records ---
      {"BAD holding exactly 65,536 records",
       [](FatImage& i, const Where& w) {
         // BAD now takes its records from DATA.BIN, so SUB and LOW drop out of both the rows and
         // the text.
         SetRecordCluster(i, w.badRecord, w.data[0]);
         // Sixteen records to a cluster make 4,096 clusters; index 4095 is the last of them. An
         // end mark there cuts off the final cluster with record 65,537, so the folder is exactly
         // full and no message is due.
         i.SetFatEntry(w.data[65536 / 16 - 1], 0x0FFFFFFF);
       },
       Join({kRowsA, data(65536), kRowsZ, kRowsRoot}), kOpened + kFat + Loading("A") + Loading("BAD") + Loading("Z")},
      {"BAD holding 65,537 records",
       [](FatImage& i, const Where& w) { SetRecordCluster(i, w.badRecord, w.data[0]); },
       Join({kRowsA, data(65536), kRowsZ, kRowsRoot}),
       kOpened + kFat + Loading("A") + Loading("BAD") +
           "The folder \"BAD\" holds more than 65536 records; the rest is not read\n" + Loading("Z")},

      {"folders whose data run into one another",
       [](FatImage& i, const Where& w) {
         // The first record of each of DATA.BIN's first clusters is a folder D
         // whose data starts at the next cluster, so that every D reads on
         // through the data of the ones after it.
         for (std::size_t k = 0; k < kLinkedFolders; ++k) {
           // Replaces one file record per cluster, so BAD's 65,536 records are 300 folders and
           // 65,236 files. D number k starts at cluster k + 1 of the chain, inside the data BAD
           // has already claimed, and is therefore rejected rather than read again.
           i.WriteBytes(w.g.ClusterOffset(w.data[k]), Record("D          ", 0x10, w.data[k + 1]));
         }
         // The writes to DATA.BIN's data lie past the range that is restored between rows. The
         // rows that count plain F records there have to run before this one, and those after it
         // do not point at DATA.BIN.
         SetRecordCluster(i, w.badRecord, w.data[0]);
       },
       Join({kRowsA, data(65536 - kLinkedFolders), kRowsZ, kRowsRoot}),
       kOpened + kFat + Loading("A") + Loading("BAD") +
           "The folder \"BAD\" holds more than 65536 records; the rest is not read\n" + SharedData(kLinkedFolders) +
           Loading("Z")},

      // --- names with '/' or control characters: listed as the volume has them ---
      {"a long name with '/'", [](FatImage& i, const Where& w) { SetPieceUnit(i, w.quietPiece + 32, 0, u'/'); },
       Join({kRowsA, kRowsBad, {"ROOT\\Z\\/uiet Harbour.adf", "ROOT\\Z\\Z.ADF"}, kRowsRoot}), clean},
      {"a long name with control characters",
       [](FatImage& i, const Where& w) {
         // The piece 32 bytes on holds the start of the name, so units 1 and 2 are the "u" and "i"
         // of "Quiet". In the expected text the literal is split after \x1F, since the following
         // "e" would otherwise be read as another hex digit.
         SetPieceUnit(i, w.quietPiece + 32, 1, 0x01);
         SetPieceUnit(i, w.quietPiece + 32, 2, 0x1F);
       },
       Join({kRowsA, kRowsBad, {"ROOT\\Z\\Q\x01\x1F" "et Harbour.adf", "ROOT\\Z\\Z.ADF"}, kRowsRoot}), clean},
      {"a long name with a lone surrogate",
       [](FatImage& i, const Where& w) { SetPieceUnit(i, w.quietPiece + 32, 0, 0xD800); },
       Join({kRowsA, kRowsBad, {"ROOT\\Z\\\xEF\xBF\xBDuiet Harbour.adf", "ROOT\\Z\\Z.ADF"}, kRowsRoot}), clean},
      {"a short name with a control byte", [](FatImage& i, const Where& w) { i.WriteByte(w.zRecord + 1, 0x07); },
       Join({kRowsA, kRowsBad, {"ROOT\\Z\\Quiet Harbour.adf", "ROOT\\Z\\Z\x07.ADF"}, kRowsRoot}), clean},
      {"a folder name with a control byte", [](FatImage& i, const Where& w) { i.WriteByte(w.badRecord + 1, 0x02); },
       Join({kRowsA,
             {"ROOT\\B\x02" "D\\SUB\\LOW\\LOW.ADF", "ROOT\\B\x02" "D\\SUB\\SUB.ADF", "ROOT\\B\x02" "D\\BAD.ADF"},
             kRowsZ, kRowsRoot}),
       kOpened + kFat + Loading("A") + Loading("B\x02" "D") + Loading("SUB") + Loading("LOW") + Loading("Z")},
  };

  for (const Row& row : rows) {
    // Puts the row's name into the failure message. With checks that do not stop the test, one run
    // reports every failing row.
    SCOPED_TRACE(row.what);
    // Restored before the damage, not after the load, so a row starts from the intact front of the
    // stick even if the one before it failed.
    s_image->WriteBytes(0, *s_pristine);
    row.damage(img, w);
    const Result result = Load();
    EXPECT_EQ(result.rows, row.rows);
    EXPECT_EQ(result.diagnostics, row.diagnostics);
  }
}

// --- FAT12 and FAT16 -------------------------------------------------------------------

// A small stick of each type: A/A.ADF, BAD/BAD.ADF, BAD/SUB/SUB.ADF, ROOT.ADF;
// its boot sector and FAT damaged one way per row.
TEST_F(DamagedVolumeTest, Fat12AndFat16RowsEachNameTheirField) {
  // One small stick per FAT width. The marks differ with the width: end marks start at `endMark`,
  // and `badMark` is the value just below.
  struct Type {
    unsigned bits;
    std::uint64_t size;
    std::uint32_t endMark, badMark;
  };
  // At four sectors, or 2 KiB, per cluster, 8 MiB gives at most 4,096 clusters before the FATs and
  // root region are taken off, and 64 MiB at most 32,768. The type follows from the cluster count,
  // so size and cluster size have to be changed together.
  for (const Type& t : {Type{12, 8ull << 20, 0xFF8, 0xFF7}, Type{16, 64ull << 20, 0xFFF8, 0xFFF7}}) {
    SCOPED_TRACE("FAT" + std::to_string(t.bits));
    FatImage::Options options;
    options.fatBits = t.bits;
    options.sizeBytes = t.size;
    options.sectorsPerCluster = 4;
    FatImage img(s_dir->Path() / ("fat" + std::to_string(t.bits) + ".img"), options);
    img.MakeDirs({"A", "BAD", "BAD/SUB"});
    img.AddFiles("A", {{"A.ADF", "a"}});
    img.AddFiles("BAD", {{"BAD.ADF", "b"}});
    img.AddFiles("BAD/SUB", {{"SUB.ADF", "s"}});
    img.AddFiles("", {{"ROOT.ADF", "r"}});
    const FatGeometry g = img.Geometry();
    // Stops here if the image came out as another type, since the marks and messages below would
    // not apply.
    ASSERT_EQ(g.fatBits, t.bits);
    // Runs to the end of the first cluster of ROOT.ADF, the last file added. The rows change the
    // boot sector, the FATs and BAD's record in the root region, all of which come before the
    // data.
    const std::vector<std::uint8_t> pristine = img.ReadBytes(0, g.ClusterOffset(img.FirstCluster("ROOT.ADF") + 1));
    const std::uint32_t bad = img.FirstCluster("BAD");
    const std::uint64_t badRecord = img.FindRecordByName("", "BAD        ");
    const std::uint32_t clusters = g.ClusterCount();
    // The first data sector. Unlike on FAT32, a root region of fixed size lies between the FATs
    // and the clusters and has to be counted.
    const std::uint64_t dataStart = std::uint64_t(g.reservedSectors) + g.fatCount * g.sectorsPerFat + g.RootSectors();
    const std::string type = "FAT" + std::to_string(t.bits);
    // A count below 65,536 sits in the 16-bit field at offset 19, a larger one at offset 32. The 8
    // MiB stick has 16,384 sectors and the 64 MiB one 131,072, so the two sticks cover both
    // fields.
    const bool total16 = g.totalSectors < 0x10000;

    const std::vector<std::string> all = {"ROOT\\A\\A.ADF", "ROOT\\BAD\\SUB\\SUB.ADF", "ROOT\\BAD\\BAD.ADF",
                                          "ROOT\\ROOT.ADF"};
    const std::vector<std::string> withoutBad = {"ROOT\\A\\A.ADF", "ROOT\\ROOT.ADF"};
    const std::vector<std::string> noRows;
    const std::string clean = kOpened + kFat + Loading("A") + Loading("BAD") + Loading("SUB");
    // Nothing follows the message: BAD is the last folder in the root here, and SUB can only be
    // reached through it.
    const std::string badBroken = kOpened + kFat + Loading("A") + Loading("BAD") + Corrupted("BAD");
    // BAD's one cluster in use, its link broken: all of it is read.
    const std::string badKept = badBroken + Loading("SUB");
    auto refused = [](const std::string& why) { return kOpened + Cannot(why); };
    // At four sectors per cluster this gives over a million clusters, far above what FAT16 can
    // number.
    const std::uint32_t fourMillion = 0x400000;
    const Row rows[] = {
        {"as written", [](FatImage&, const Where&) {}, all, clean},
        // --- boot sector ---
        {"three FATs", [](FatImage& i, const Where&) { i.WriteByte(16, 3); }, noRows,
         refused("the number of FATs (offset 16) is 3, not 1 or 2")},
        {"no root entries", [](FatImage& i, const Where&) { i.WriteLe16(17, 0); }, noRows,
         refused("the root entry count (offset 17) is 0, but FAT12 and FAT16 (a 16-bit FAT size at offset 22) need a "
                 "root region")},
        {"16-bit FAT size 0 (offset 36 holds the drive number there)",
         [](FatImage& i, const Where&) { i.WriteLe16(22, 0); }, noRows,
         refused("the root entry count (offset 17) is 512, not 0 as on FAT32 (the 16-bit FAT size at offset 22 is "
                 "0)")},
        {"the FATs and the root region past the sector count",
         [total16](FatImage& i, const Where&) {
           // Changes the field that this stick's count is kept in, which the message then names.
           // Thirty sectors are too few on either stick: the 512 root entries alone take 32.
           if (total16) {
             i.WriteLe16(19, 30);
           } else {
             i.WriteLe32(32, 30);
           }
         },
         noRows,
         refused("the FATs and the root region end at sector " + std::to_string(dataStart) +
                 ", past the volume's 30 sectors (offset " + (total16 ? "19" : "32") + ")")},
        {"a sector count that makes it FAT32",
         [fourMillion](FatImage& i, const Where&) {
           // The 16-bit count wins when it is not 0, so it is cleared for the larger count to be
           // used.
           i.WriteLe16(19, 0);
           i.WriteLe32(32, fourMillion);
         },
         noRows,
         refused("the 16-bit FAT size (offset 22) is " + std::to_string(g.sectorsPerFat) + ", but " +
                 std::to_string((fourMillion - dataStart) / 4) +
                 " clusters make a FAT32 volume, which keeps it at offset 36")},
        {"a FAT too small for the clusters", [](FatImage& i, const Where&) { i.WriteLe16(22, 1); }, noRows,
         [&]() {
           // Works out the expected numbers afresh, with FATs of one sector each. The shorter FATs
           // leave more sectors for data, so the cluster count differs from the one on the intact
           // stick.
           const std::uint64_t start = g.reservedSectors + g.fatCount + g.RootSectors();
           const std::uint64_t n = (g.totalSectors - start) / 4;
           // The higher count can reach 4,085, where FAT12 gives way to FAT16, so the type is
           // derived again and not taken from `t.bits`.
           const unsigned bits = n < 4085 ? 12 : 16;
           // Two entries come before cluster 2. FAT12 entries take a byte and a half, rounded up:
           // 4,001 clusters need (4003 * 3 + 1) / 2 = 6,005 bytes. FAT16 entries take two bytes.
           const std::uint64_t bytes = bits == 12 ? ((n + 2) * 3 + 1) / 2 : (n + 2) * 2;
           return refused("the 16-bit FAT size (offset 22) is 1 sectors, fewer than the " + std::to_string(bytes) +
                          " bytes that the entries of " + std::to_string(n) + " clusters take on FAT" +
                          std::to_string(bits));
         }()},
        // --- FAT entries (FAT12: packed two in three bytes) ---
        {"BAD's entry free", [bad](FatImage& i, const Where&) { i.SetFatEntry(bad, 0); }, withoutBad, badBroken},
        {"BAD's entry 1", [bad](FatImage& i, const Where&) { i.SetFatEntry(bad, 1); }, withoutBad, badBroken},
        {"BAD's entry the bad mark", [bad, t](FatImage& i, const Where&) { i.SetFatEntry(bad, t.badMark); },
         withoutBad, badBroken},
        {"BAD's entry past the last cluster",
         [bad, clusters](FatImage& i, const Where&) { i.SetFatEntry(bad, clusters + 2); }, all, badKept},
        {"BAD's entry pointing at itself", [bad](FatImage& i, const Where&) { i.SetFatEntry(bad, bad); }, all,
         badKept},
        {"BAD's entry the lowest end mark", [bad, t](FatImage& i, const Where&) { i.SetFatEntry(bad, t.endMark); },
         all, clean},
        // --- records ---
        {"BAD's record names a cluster past the last",
         [badRecord](FatImage& i, const Where&) { i.WriteLe16(badRecord + 26, 0xFFFF); }, withoutBad, badBroken},
        {"BAD's record with bytes 20-21 set", [badRecord](FatImage& i, const Where&) {
           // These bytes are the high half of the cluster number on FAT32 alone. Here they must be
           // ignored, so the load is expected to match the intact stick.
           i.WriteLe16(badRecord + 20, 0xFFFF);
         },
         all, clean},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      img.WriteBytes(0, pristine);
      // An empty Where, because these rows capture what they need from this stick; the places
      // found in the other test belong to the FAT32 image.
      row.damage(img, Where{});
      // Names the image, since Load() would read the shared FAT32 stick.
      const Result result = LoadImage(img);
      EXPECT_EQ(result.rows, row.rows);
      EXPECT_EQ(result.diagnostics, row.diagnostics);
    }
  }
}

}  // namespace
}  // namespace flopdex::test
