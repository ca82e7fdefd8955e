// Folders read through read-ahead windows, over images written by mkfs.fat and
// mtools: neighbouring folders share a read, free and bad clusters and file
// data are never read ahead, a folder's read stops at its end record, and a window that cannot be read gives the same rows and the
// same diagnostics, naming the cluster that failed, as reads cluster by
// cluster would.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "FatImage.h"
#include "FaultyByteSource.h"
#include "Numbered.h"
#include "SystemErrors.h"
#include "TempDir.h"
#include "common/Diagnostics.h"
#include "common/Text.h"
#include "tree/FilesTable.h"
#include "ui/MemoryListCtrl.h"

namespace flopdex::test {
namespace {

std::vector<std::string> Names(const CListCtrl& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetItemCount(); ++i) names.push_back(WideToUtf8(list.GetItemText(i, 1)));
  return names;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ReadAheadTest : public ::testing::Test {
 protected:
  // Folders A, B, C, D made in one call (their clusters follow each other),
  // then one file each.
  void MakeNeighbours() {
    m_img = std::make_unique<FatImage>(m_dir / "near.img");
    m_img->MakeDirs({"A", "B", "C", "D"});
    for (const char* folder : {"A", "B", "C", "D"}) m_img->AddFiles(folder, {{std::string(folder) + ".ADF", "x"}});
  }

  // Fills the list through a volume that fails as `plan` says; the reads of the
  // opening (boot sector, FAT) are dropped from the plan's record.
  std::vector<std::string> Load(const std::shared_ptr<ByteSourcePlan>& plan) {
    MemoryListCtrl list;
    CFilesTable table(u"E", FaultyVolume(plan, m_img->Path().string()));
    EXPECT_NE(CDriveDevice::GetInstance(), nullptr);
    plan->reads.clear();
    table.FillAdfList(list);
    return Names(list);
  }

  TempDir m_dir;
  std::unique_ptr<FatImage> m_img;
  CaptureSink m_diag;
  ScopedDiagnosticSink m_guard{m_diag};
};

TEST_F(ReadAheadTest, NeighbouringFoldersShareOneRead) {
  // Sixty folders with a file each, copied in one call: the folders and the
  // files lie close together, as on a stick filled by a copy of a whole tree.
  TempDir host;
  for (int i = 0; i < 60; ++i) {
    const auto folder = host.Path() / ("Folder " + std::to_string(i));
    std::filesystem::create_directory(folder);
    WriteFileBytes(folder / ("Game " + std::to_string(i) + ".adf"), {'x'});
  }
  m_img = std::make_unique<FatImage>(m_dir / "many.img");
  m_img->CopyTree(host.Path(), "");
  auto plan = std::make_shared<ByteSourcePlan>();
  EXPECT_EQ(Load(plan).size(), 60u);
  EXPECT_LE(plan->reads.size(), 6u) << "61 folders";
  for (const auto& [offset, length] : plan->reads) EXPECT_LE(length, CDriveDevice::kReadAheadBytes);
}

TEST_F(ReadAheadTest, FoldersBetweenLargeFilesAreNotReadFarAhead) {
  // Each folder followed by a file larger than a window, as when a stick is
  // filled folder by folder with disk images: the windows take the folders'
  // own clusters only.
  TempDir host;
  constexpr int kFolders = 20;
  for (int i = 0; i < kFolders; ++i) {
    const auto folder = host.Path() / ("Folder " + std::to_string(i));
    std::filesystem::create_directory(folder);
    WriteFileBytes(folder / ("Game " + std::to_string(i) + ".adf"), std::vector<unsigned char>(200 * 1024, 'x'));
  }
  m_img = std::make_unique<FatImage>(m_dir / "apart.img");
  m_img->CopyTree(host.Path(), "");
  ASSERT_GT(m_img->FirstCluster("Folder 1") - m_img->FirstCluster("Folder 0"),
            CDriveDevice::kReadAheadBytes / m_img->Geometry().ClusterSize());
  auto plan = std::make_shared<ByteSourcePlan>();
  EXPECT_EQ(Load(plan).size(), std::size_t(kFolders));
  std::uint64_t bytes = 0;
  for (const auto& read : plan->reads) bytes += read.second;
  // Full windows for every folder would read 20 x 128 KiB.
  EXPECT_LE(bytes, 2 * CDriveDevice::kReadAheadBytes + 2 * (kFolders + 1) * m_img->Geometry().ClusterSize());
}

TEST_F(ReadAheadTest, FreeAndBadClustersAreNeverReadAhead) {
  MakeNeighbours();
  const FatGeometry g = m_img->Geometry();
  // Mark two free clusters bad: one right after the last cluster in use, one
  // amid the free clusters further on.
  std::uint32_t last = 2;
  while (m_img->FatEntry(last + 1) != 0) ++last;
  m_img->SetFatEntry(last + 1, 0x0FFFFFF7);
  m_img->SetFatEntry(last + 3, 0x0FFFFFF7);
  m_img->SetFatEntry(last + 4, 0x0FFFFFFF);  // a lone cluster in use beyond them
  auto plan = std::make_shared<ByteSourcePlan>();
  plan->failAt = g.ClusterOffset(last + 1);  // reading the bad cluster would fail
  EXPECT_EQ(Load(plan), (std::vector<std::string>{"A.ADF", "B.ADF", "C.ADF", "D.ADF"}));
  EXPECT_EQ(Count(m_diag.Text(), "Error"), 0u) << m_diag.Text();
  for (const auto& [offset, length] : plan->reads) {
    for (std::uint64_t at = offset; at < offset + length; at += g.ClusterSize()) {
      const std::uint32_t cluster = static_cast<std::uint32_t>(2 + (at - g.ClusterOffset(2)) / g.ClusterSize());
      const std::uint32_t entry = m_img->FatEntry(cluster) & 0x0FFFFFFF;
      EXPECT_TRUE(entry != 0 && entry != 0x0FFFFFF7) << "cluster " << cluster << " read, FAT entry " << entry;
    }
  }
}

TEST_F(ReadAheadTest, FailedWindowNamesTheClusterThatFailed) {
  MakeNeighbours();
  const FatGeometry g = m_img->Geometry();
  const std::uint32_t c = m_img->FirstCluster("C");
  ASSERT_EQ(m_img->FirstCluster("A") + 2, c);  // A, B, C in a row
  struct Case {
    const char* what;
    ReadStatus status;
    int error;
    std::string message;  // for C's cluster only
  };
  CDriveDevice::SetDriveLetter(u"E", VolumeSourceForPath(m_img->Path().string()));
  const CDriveDevice* device = CDriveDevice::GetInstance();
  ASSERT_NE(device, nullptr);
  const std::uint32_t sector = device->ClusterToSector(c);
  CDriveDevice::ReleaseInstance();
  const Case cases[] = {
      {"read fails", ReadStatus::ReadFailed, kReadFault, "Error reading from the device, Code: 0x" + Hex(kReadFault) + "\n"},
      {"position cannot be reached", ReadStatus::SeekFailed, kSeekFault,
       "Failed accesing sector number " + std::to_string(sector) + " - SetPointer FAILED! 0x" + Hex(kSeekFault) + "\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto plan = std::make_shared<ByteSourcePlan>();
    plan->failAt = g.ClusterOffset(c) + 100;
    plan->failStatus = k.status;
    plan->failError = k.error;
    m_diag.Clear();
    // A and B still load from the clusters around the one that fails; D too.
    EXPECT_EQ(Load(plan), (std::vector<std::string>{"A.ADF", "B.ADF", "D.ADF"}));
    const std::string& text = m_diag.Text();
    EXPECT_NE(text.find("Loading all folder's \"C\" Sub items..\n" + k.message +
                        "Couldn't load the folder's content for \"C          \", Code: 0x" + Hex(k.error) +
                        "\nLoading all folder's \"D\" Sub items..\n"),
              std::string::npos)
        << text;
    // The one failure is reported once, for C; the failed windows are not.
    EXPECT_EQ(Count(text, "Error reading") + Count(text, "SetPointer"), 1u) << text;
    // A window that covered A and the failing byte was tried.
    const std::uint64_t a = g.ClusterOffset(m_img->FirstCluster("A"));
    EXPECT_TRUE(std::any_of(plan->reads.begin(), plan->reads.end(), [&](const auto& r) {
      return r.first <= a && r.first + r.second > *plan->failAt;
    }));
  }
}

TEST_F(ReadAheadTest, FolderRecordsAddedByHandLiveInTheFolder) {
  // Records and pieces handed to a folder are copied: the caller's go away.
  auto record = [](const char* name11, std::uint8_t attribute) {
    DirRecord r{};
    std::memcpy(r.data(), name11, 11);
    r[11] = attribute;
    return r;
  };
  DirRecord piece{};
  piece[0] = 0x41;
  piece[11] = 0x0F;
  const char16_t name[] = u"Long.adf";
  for (std::size_t k = 0, offsets[] = {1, 3, 5, 7, 9, 14, 16, 18}; k < 8; ++k) {
    piece[offsets[k]] = static_cast<std::uint8_t>(name[k]);
  }
  CFolderEntry folder(record("F          ", 0x10), {});
  {
    std::vector<DirRecord> pieces{piece};
    folder.AddFileEntry(record("LONG    ADF", 0x20), std::move(pieces));
    folder.AddFileEntry(record("\xE5OLD    ADF", 0x20), {});
    folder.AddFolderEntry(record("SUB        ", 0x10), {});
    folder.AddFolderEntry(record("\xE5GONE      ", 0x10), {piece});
  }
  ASSERT_EQ(folder.Files().size(), 1u);
  EXPECT_EQ(folder.Files()[0]->GetName(), u"Long.adf");
  ASSERT_EQ(folder.SubFolders().size(), 1u);
  EXPECT_EQ(folder.SubFolders()[0]->GetName(), u"SUB");
  ASSERT_EQ(folder.DeletedEntries().size(), 2u);
  EXPECT_EQ(folder.DeletedEntries()[0]->GetShortName(), u"\u00E5OLD.ADF");
  EXPECT_EQ(folder.DeletedEntries()[1]->GetName(), u"Long.adf");
  EXPECT_NE(dynamic_cast<const CFolderEntry*>(folder.DeletedEntries()[1].get()), nullptr);
}

}  // namespace
}  // namespace flopdex::test

namespace flopdex::test {
namespace {

// A folder's records end at its first record whose byte 0 is 0: records after
// it are not listed, and its clusters after the one holding it are not read,
// so that one of them that cannot be read loses nothing. Without an end record
// before it, an unreadable cluster loses the records from it on; those before
// it stay.
TEST_F(ReadAheadTest, FolderEndsAtItsEndRecord) {
  m_img = std::make_unique<FatImage>(m_dir / "end.img");
  m_img->MakeDirs({"F"});
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> all;
  for (int i = 0; i < 24; ++i) {
    files.push_back({Numbered("G", 10 + i, ".ADF"), "x"});
    all.push_back(files.back().first);
  }
  m_img->AddFiles("F", files);  // ".", "..", 24 records: two clusters of 512 bytes
  const FatGeometry g = m_img->Geometry();
  const std::vector<std::uint32_t> chain = m_img->Chain("F");
  ASSERT_EQ(chain.size(), 2u);
  const std::uint64_t fifth = m_img->FindRecordByName("F", "G14     ADF");
  ASSERT_LT(fifth, g.ClusterOffset(chain[0]) + g.ClusterSize());
  const std::vector<std::string> firstFour(all.begin(), all.begin() + 4);
  // ".", ".." and the first 14 files fill the first cluster.
  const std::vector<std::string> firstCluster(all.begin(), all.begin() + 14);
  struct Case {
    const char* what;
    bool endRecord;     // byte 0 of G14's record set to 0
    bool secondFails;   // reading F's second cluster fails
    std::vector<std::string> rows;
    bool reported;
  };
  const Case cases[] = {
      {"whole folder", false, false, all, false},
      {"end record: the records after it are free", true, false, firstFour, false},
      {"end record in the first cluster, second cluster unreadable", true, true, firstFour, false},
      {"no end record, second cluster unreadable: the first cluster's records stay", false, true, firstCluster,
       true},
  };
  const std::vector<std::uint8_t> saved = m_img->ReadBytes(fifth, 1);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    m_img->WriteByte(fifth, k.endRecord ? 0 : saved[0]);
    auto plan = std::make_shared<ByteSourcePlan>();
    if (k.secondFails) plan->failAt = g.ClusterOffset(chain[1]);
    m_diag.Clear();
    EXPECT_EQ(Load(plan), k.rows);
    const std::string& text = m_diag.Text();
    EXPECT_EQ(text.find("Couldn't load the folder's content for \"F          \"") != std::string::npos, k.reported)
        << text;
    EXPECT_EQ(Count(text, "Error reading"), k.reported ? 1u : 0u) << text;
  }
}

// On a stick filled folder by folder the clusters after a folder hold its
// files: the reads take folder data only, on small and on large clusters.
TEST_F(ReadAheadTest, ReadAheadNeverReadsFileData) {
  struct Case {
    const char* what;
    FatImage::Options options;
    std::size_t fileBytes;  // each file more than a read command's worth of bytes apart from the next folder
  };
  FatImage::Options small;
  FatImage::Options large;
  large.sizeBytes = 4200ull << 20;
  large.sectorsPerCluster = 128;  // 64 KiB clusters, as large sticks are formatted
  const Case cases[] = {
      {"512-byte clusters, files of 40 KB", small, 40000},
      {"64 KiB clusters, files of 300 bytes", large, 300},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir host;
    std::vector<std::string> folders;
    for (int i = 0; i < 12; ++i) {
      folders.push_back(Numbered("Folder ", i));
      const auto folder = host.Path() / folders.back();
      std::filesystem::create_directory(folder);
      for (int f = 0; f < 2; ++f) {
        WriteFileBytes(folder / (Numbered("Game ", i) + Numbered("-", f, ".adf")),
                       std::vector<unsigned char>(k.fileBytes, 'x'));
      }
      if (i % 3 == 0) std::filesystem::create_directory(folder / "Inner");
    }
    m_img = std::make_unique<FatImage>(m_dir / "apart.img", k.options);
    m_img->CopyTree(host.Path(), "");
    const FatGeometry g = m_img->Geometry();
    std::vector<bool> folderCluster(g.ClusterCount() + 2, false);
    for (std::uint32_t c : m_img->Chain("")) folderCluster[c] = true;
    for (const std::string& folder : folders) {
      for (std::uint32_t c : m_img->Chain(folder)) folderCluster[c] = true;
      if (std::filesystem::exists(host.Path() / folder / "Inner")) {
        for (std::uint32_t c : m_img->Chain(folder + "/Inner")) folderCluster[c] = true;
      }
    }
    auto plan = std::make_shared<ByteSourcePlan>();
    EXPECT_EQ(Load(plan).size(), 24u);
    EXPECT_EQ(Count(m_diag.Text(), "Error"), 0u) << m_diag.Text();
    EXPECT_FALSE(plan->reads.empty());
    for (const auto& [offset, length] : plan->reads) {
      ASSERT_GE(offset, g.ClusterOffset(2));
      for (std::uint64_t at = offset; at < offset + length; at += g.ClusterSize()) {
        const auto cluster = static_cast<std::uint32_t>(2 + (at - g.ClusterOffset(2)) / g.ClusterSize());
        EXPECT_TRUE(folderCluster[cluster]) << "cluster " << cluster << " read, at " << at;
      }
      // A folder's records end in its first sectors: large clusters are not read whole.
      EXPECT_LE(length, std::max<std::size_t>(g.ClusterSize() / 16, CDriveDevice::kFolderPrefixBytes));
    }
  }
}

// On 64 KiB clusters a folder is read from its first 4 KiB on, in pieces of
// twice what is in hand, until the piece that holds its end record: the rows
// come out whole and in order, and the rest of the cluster is never read.
TEST_F(ReadAheadTest, LargeClusterFolderIsReadInGrowingPieces) {
  FatImage::Options large;
  large.sizeBytes = 4200ull << 20;
  large.sectorsPerCluster = 128;
  m_img = std::make_unique<FatImage>(m_dir / "large.img", large);
  // One copy of a host folder (a command line short enough for every system).
  TempDir host;
  std::filesystem::create_directory(host.Path() / "MANY");
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back(Numbered("", 1000 + i, " game of the set.adf"));  // the first six characters differ
    WriteFileBytes(host.Path() / "MANY" / names.back(), {});
  }
  m_img->CopyTree(host.Path(), "");  // about 29 KB of records in one 64 KiB cluster
  const FatGeometry g = m_img->Geometry();
  const std::uint64_t folder = g.ClusterOffset(m_img->FirstCluster("MANY"));
  auto plan = std::make_shared<ByteSourcePlan>();
  std::vector<std::string> rows = Load(plan);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, names);
  std::vector<std::size_t> pieces;
  for (const auto& [offset, length] : plan->reads) {
    if (offset >= folder && offset < folder + g.ClusterSize()) pieces.push_back(length);
  }
  // 4 KiB, then twice what is in hand: 8 KiB (12 in hand), 24 KiB (36 in hand, the end among them).
  EXPECT_EQ(pieces, (std::vector<std::size_t>{4096, 8192, 24576}));
}

}  // namespace
}  // namespace flopdex::test
