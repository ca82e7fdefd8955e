// The scan on every FAT type, over images written by mkfs.fat and mtools:
// FAT12 and FAT16 of the sizes small sticks and SD cards come in, with
// several cluster sizes, against FAT32. The rows must be what mtools lists
// (its paths from mdir, its first clusters from mshowfat); fragmented folders
// and a full root region must read whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "FatImage.h"
#include "SampleStick.h"
#include "TempDir.h"
#include "common/Diagnostics.h"
#include "common/Text.h"
#include "tree/FilesTable.h"
#include "ui/MemoryListCtrl.h"
#include "volume/DriveDevice.h"

namespace flopdex::test {
namespace {

struct Scanned {
  std::vector<ExpectedAdfRow> rows;  // index, name, path, cluster (dosPath left empty)
  FatType type = FatType::Fat32;
  std::string diagnostics;
};

Scanned Scan(const FatImage& image) {
  CaptureSink sink;
  ScopedDiagnosticSink guard(sink);
  MemoryListCtrl list;
  Scanned scanned;
  {
    CFilesTable table(u"E", VolumeSourceForPath(image.Path().string()));
    table.FillAdfList(list);
    if (const CDriveDevice* device = CDriveDevice::GetInstance()) scanned.type = device->Type();
  }
  for (int i = 0; i < list.GetItemCount(); ++i) {
    scanned.rows.push_back({WideToUtf8(list.GetItemText(i, 0)), WideToUtf8(list.GetItemText(i, 1)),
                            WideToUtf8(list.GetItemText(i, 2)), "", list.GetItemData(i)});
  }
  scanned.diagnostics = sink.Text();
  return scanned;
}

// Every .adf file mdir lists in the image (any letter case), as "::/path".
std::set<std::string> MtoolsAdfPaths(const FatImage& image) {
  const ProgramResult r = RunProgram({"mdir", "-i", ToolPath(image.Path()), "-/", "-a", "-b", "::"},
                                     {"MTOOLS_SKIP_CHECK=1", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::set<std::string> paths;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 4 || line.back() == '/') continue;
    std::string tail = line.substr(line.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    if (tail == ".adf") paths.insert(line);
  }
  return paths;
}

// "ROOT\Games\" + "x.adf" -> "::/Games/x.adf"
std::string DosPathOf(const ExpectedAdfRow& row) {
  std::string path = "::/" + row.path.substr(5) + row.name;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// FAT16 with 2 KiB clusters, 64 MiB.
FatImage Fat16Image(const std::filesystem::path& path) {
  FatImage::Options options;
  options.fatBits = 16;
  options.sectorsPerCluster = 4;
  return FatImage(path, options);
}

void ExpectSameRows(const std::vector<ExpectedAdfRow>& scanned, const std::vector<ExpectedAdfRow>& expected) {
  ASSERT_EQ(scanned.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].dosPath);
    EXPECT_EQ(scanned[i].index, expected[i].index);
    EXPECT_EQ(scanned[i].name, expected[i].name);
    EXPECT_EQ(scanned[i].path, expected[i].path);
    EXPECT_EQ(scanned[i].cluster, expected[i].cluster);
  }
}

TEST(FatTypes, SampleStickOnEveryTypeGivesWhatMtoolsLists) {
  struct Case {
    const char* name;
    unsigned bits;
    std::uint64_t size;
    unsigned perCluster;
    FatType type;
  };
  const Case cases[] = {
      {"FAT12, 8 MiB, 2 KiB clusters", 12, 8ull << 20, 4, FatType::Fat12},
      {"FAT12, 30 MiB, 8 KiB clusters", 12, 30ull << 20, 16, FatType::Fat12},
      {"FAT16, 64 MiB, 1 KiB clusters", 16, 64ull << 20, 2, FatType::Fat16},
      {"FAT16, 64 MiB, 2 KiB clusters", 16, 64ull << 20, 4, FatType::Fat16},
      {"FAT16, 256 MiB, 8 KiB clusters", 16, 256ull << 20, 16, FatType::Fat16},
      {"FAT16, 1 GiB, 32 KiB clusters", 16, 1ull << 30, 64, FatType::Fat16},
      {"FAT32, 64 MiB, 512-byte clusters", 32, 64ull << 20, 1, FatType::Fat32},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FatImage::Options options;
    options.fatBits = c.bits;
    options.sizeBytes = c.size;
    options.sectorsPerCluster = c.perCluster;
    options.label = kSampleLabel;
    FatImage image(dir / "stick.img", options);
    ASSERT_EQ(image.Geometry().fatBits, c.bits);
    const std::vector<ExpectedAdfRow> expected = BuildSampleStick(image);

    const Scanned scanned = Scan(image);
    EXPECT_EQ(scanned.type, c.type);
    ExpectSameRows(scanned.rows, expected);
    // The rows are every .adf file that mtools finds, and no other.
    std::set<std::string> paths;
    for (const ExpectedAdfRow& row : scanned.rows) paths.insert(DosPathOf(row));
    EXPECT_EQ(paths, MtoolsAdfPaths(image));
    EXPECT_EQ(scanned.diagnostics.find("Couldn't"), std::string::npos) << scanned.diagnostics;
  }
}

// FAT16 with 2 KiB clusters: two folders grown in turns, so that each one's
// chain interleaves with the other's and with files; a file written into the
// gap a deleted one left.
TEST(FatTypes, FragmentedFoldersAndFilesOnFat16) {
  TempDir dir;
  FatImage image = Fat16Image(dir / "fragments.img");
  image.MakeDirs({"ONE", "TWO"});
  std::vector<std::pair<std::string, std::uint32_t>> files;  // dos path, expected cluster later
  for (int round = 0; round < 4; ++round) {
    for (const char* folder : {"ONE", "TWO"}) {
      std::vector<std::pair<std::string, std::string>> batch;
      // Long names of three records each: 40 of them fill about two clusters of records.
      for (int i = 0; i < 40; ++i) {
        batch.push_back({std::string(folder) + " round " + std::to_string(round) + " image " + std::to_string(i) +
                             ".adf",
                         std::string(100, 'x')});
      }
      image.AddFiles(folder, batch);
    }
  }
  image.AddFiles("", {{"GAP.BIN", std::string(6000, 'g')}, {"AFTER.BIN", "a"}});
  image.Delete({"GAP.BIN"});
  image.AddFiles("", {{"Spread Out.adf", std::string(20000, 's')}});

  auto fragmented = [](const std::vector<std::uint32_t>& chain) {
    for (std::size_t i = 1; i < chain.size(); ++i) {
      if (chain[i] != chain[i - 1] + 1) return true;
    }
    return false;
  };
  ASSERT_TRUE(fragmented(image.Chain("ONE")));
  ASSERT_TRUE(fragmented(image.Chain("TWO")));
  ASSERT_TRUE(fragmented(image.Chain("Spread Out.adf")));

  const Scanned scanned = Scan(image);
  EXPECT_EQ(scanned.type, FatType::Fat16);
  ASSERT_EQ(scanned.rows.size(), 2u * 4 * 40 + 1);
  std::set<std::string> paths;
  for (const ExpectedAdfRow& row : scanned.rows) {
    paths.insert(DosPathOf(row));
  }
  EXPECT_EQ(paths, MtoolsAdfPaths(image));
  // First clusters as mshowfat gives them, for a sample across both folders.
  for (const std::size_t i : {std::size_t(0), std::size_t(79), std::size_t(160), std::size_t(319), std::size_t(320)}) {
    const ExpectedAdfRow& row = scanned.rows[i];
    EXPECT_EQ(row.cluster, image.FirstCluster(DosPathOf(row).substr(3))) << DosPathOf(row);
  }
}

// A root region whose every record is in use: no zero record ends it, and
// nothing past it is read.
TEST(FatTypes, FullRootRegionReadsToItsEnd) {
  TempDir dir;
  for (const unsigned bits : {12u, 16u}) {
    SCOPED_TRACE(bits);
    FatImage::Options options;
    options.fatBits = bits;
    options.sizeBytes = bits == 12 ? 8ull << 20 : 64ull << 20;
    options.sectorsPerCluster = 8;
    options.rootEntries = 64;
    FatImage image(dir / "full.img", options);
    // mkfs.fat rounds the count up to whole clusters.
    const std::uint32_t records = image.Geometry().rootEntries;
    ASSERT_GE(records, 64u);
    ASSERT_LE(records, 128u);
    std::vector<std::pair<std::string, std::string>> batch;
    for (std::uint32_t i = 0; i + 1 < records; ++i) batch.push_back({"R" + std::to_string(10000 + i) + ".ADF", "r"});
    image.AddFiles("", batch);
    image.MakeDirs({"LAST"});
    image.AddFiles("LAST", {{"Inside.adf", "i"}});
    // The last record of the region is LAST's.
    EXPECT_EQ(image.FindRecordByName("", "LAST       "), image.Geometry().RootOffset() + (records - 1) * 32);

    const Scanned scanned = Scan(image);
    ASSERT_EQ(scanned.rows.size(), records);
    EXPECT_EQ(scanned.rows[0].name, "Inside.adf");
    EXPECT_EQ(scanned.rows[0].path, "ROOT\\LAST\\");
    EXPECT_EQ(scanned.rows[0].cluster, image.FirstCluster("LAST/Inside.adf"));
    const std::string last = "R" + std::to_string(10000 + records - 2) + ".ADF";
    EXPECT_EQ(scanned.rows.back().name, last);
    EXPECT_EQ(scanned.rows.back().cluster, image.FirstCluster(last));
  }
}

// On FAT12 and FAT16 bytes 20-21 of a record are no cluster half (OS/2 kept an
// index there): the first cluster is bytes 26-27 alone.
TEST(FatTypes, Fat16FirstClusterIsTheRecordsLowHalf) {
  TempDir dir;
  FatImage image = Fat16Image(dir / "high.img");
  image.MakeDirs({"GAMES"});
  image.AddFiles("GAMES", {{"GAME.ADF", "g"}});
  image.WriteLe16(image.FindRecordByName("", "GAMES      ") + 20, 0x0001);
  image.WriteLe16(image.FindRecordByName("GAMES", "GAME    ADF") + 20, 0x8001);
  const Scanned scanned = Scan(image);
  ASSERT_EQ(scanned.rows.size(), 1u) << scanned.diagnostics;
  EXPECT_EQ(scanned.rows[0].cluster, image.FirstCluster("GAMES/GAME.ADF"));
}

}  // namespace
}  // namespace flopdex::test
