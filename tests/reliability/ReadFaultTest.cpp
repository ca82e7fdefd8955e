// Reads made to fail at one chosen byte of the volume at a time, in each way a
// read can fail: the position cannot be reached, the read fails, the read
// comes up short. A failure while the volume is opened (sector size, boot
// sector, the FAT's first piece) leaves no device and no rows; a failure in a
// folder's data keeps that folder's records of the clusters before the failed
// one, with the diagnostic of the failed call and the folder's stored name; a
// failure in a later piece of the FAT that a folder's chain needs leaves that
// folder empty, with the diagnostic of the failed read and the folder's stored
// name; every other folder loads, and a piece of the FAT that no chain needs
// is never read.

#include <gtest/gtest.h>

#include <algorithm>

#include "FatImage.h"
#include "Numbered.h"
#include "FaultyByteSource.h"
#include "TempDir.h"
#include "common/Diagnostics.h"
#include "common/Text.h"
#include "tree/FilesTable.h"
#include "ui/MemoryListCtrl.h"

namespace flopdex::test {
namespace {

struct Folder {
  std::string dosPath;  // "" for the root
  std::string path;     // as the ADF list shows it
  std::string stored;   // the eleven name bytes of its record ("" for the root)
  std::vector<std::uint32_t> chain;
};

struct Load {
  std::vector<std::string> rows;  // path + name
  std::string diagnostics;
  std::vector<std::pair<std::uint64_t, std::size_t>> reads;
  int liveSources = 0;
  std::size_t unreadFolders = 0;
};

Load LoadThrough(const FatImage& image, std::shared_ptr<ByteSourcePlan> plan) {
  CaptureSink sink;
  ScopedDiagnosticSink guard(sink);
  MemoryListCtrl list;
  std::size_t unread = 0;
  {
    CFilesTable table(u"E", FaultyVolume(plan, image.Path().string()));
    table.FillAdfList(list);
    unread = table.UnreadFolders();
  }
  Load load;
  load.unreadFolders = unread;
  for (int i = 0; i < list.GetItemCount(); ++i) {
    load.rows.push_back(WideToUtf8(list.GetItemText(i, 2) + list.GetItemText(i, 1)));
  }
  load.diagnostics = sink.Text();
  load.reads = plan->reads;
  load.liveSources = plan->liveSources;
  return load;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ReadFaultTest, EveryPartOfTheVolumeFailsInTurn) {
  TempDir dir;
  FatImage img(dir / "stick.img");
  // FRAG's data lies in three runs of clusters, the later two past a file
  // large enough that their FAT entries lie in the FAT's second piece;
  // FRAG/IN below it.
  img.MakeDirs({"A", "FRAG", "FRAG/IN", "Z"});
  img.AddFiles("A", {{"A.ADF", "a"}});
  std::vector<std::pair<std::string, std::string>> first, second;
  for (int i = 0; i < 12; ++i) first.push_back({Numbered("F", i, ".ADF"), "f"});
  for (int i = 0; i < 20; ++i) second.push_back({Numbered("G", i, ".ADF"), "g"});
  img.AddFiles("FRAG", first);
  img.AddFiles("", {{"FILL.BIN", std::string(std::size_t(CDriveDevice::kFatPieceBytes / 4) * 512, 'f')}});
  img.AddFiles("", {{"GAP1.BIN", std::string(1500, 'x')}});
  img.AddFiles("FRAG", second);
  img.AddFiles("FRAG/IN", {{"IN.ADF", "i"}});
  img.AddFiles("Z", {{"Z.ADF", "z"}});
  img.AddFiles("", {{"R.ADF", "r"}});

  const std::vector<Folder> folders = {
      {"", "ROOT\\", "", img.Chain("")},
      {"A", "ROOT\\A\\", "A          ", img.Chain("A")},
      {"FRAG", "ROOT\\FRAG\\", "FRAG       ", img.Chain("FRAG")},
      {"FRAG/IN", "ROOT\\FRAG\\IN\\", "IN         ", img.Chain("FRAG/IN")},
      {"Z", "ROOT\\Z\\", "Z          ", img.Chain("Z")},
  };
  ASSERT_GE(folders[2].chain.size(), 3u);
  ASSERT_NE(folders[2].chain[1], folders[2].chain[0] + 1);
  constexpr std::uint32_t kPieceEntries = CDriveDevice::kFatPieceBytes / 4;
  ASSERT_LT(folders[2].chain[0], kPieceEntries);
  ASSERT_EQ(folders[2].chain[1] / kPieceEntries, 1u);

  const FatGeometry g = img.Geometry();
  const Load clean = LoadThrough(img, std::make_shared<ByteSourcePlan>());
  ASSERT_EQ(clean.rows.size(), 1u + 32u + 1u + 1u + 1u) << clean.diagnostics;

  // The bytes to fail: the sector-size field and the boot sector, the start,
  // middle and end of the FAT's first piece, the second piece (FRAG's later
  // links), the middle and end of the FAT (pieces no chain needs), a byte of
  // every cluster of every folder, and bytes of file data that a load never
  // needs.
  enum class Part { SectorSize, BootSector, Fat, FatOfFrag, UnusedFat, FolderData, FileData };
  struct Target {
    Part part;
    std::uint64_t byte;
  };
  std::vector<Target> targets = {{Part::SectorSize, 11}, {Part::BootSector, 0}, {Part::BootSector, 511}};
  const std::uint64_t fatBytes = (std::uint64_t(g.ClusterCount()) + 2) * 4;
  const std::uint64_t piece = CDriveDevice::kFatPieceBytes;
  for (std::uint64_t at : {std::uint64_t(0), piece / 2, piece - 1}) targets.push_back({Part::Fat, g.FatOffset() + at});
  for (std::uint64_t at : {piece, std::uint64_t(4) * folders[2].chain[1]}) targets.push_back({Part::FatOfFrag, g.FatOffset() + at});
  ASSERT_GT(fatBytes / 2, 2 * piece);
  for (std::uint64_t at : {fatBytes / 2, fatBytes - 1}) targets.push_back({Part::UnusedFat, g.FatOffset() + at});
  for (const Folder& f : folders) {
    for (std::uint32_t c : f.chain) targets.push_back({Part::FolderData, g.ClusterOffset(c) + 100});
  }
  targets.push_back({Part::FileData, g.ClusterOffset(img.FirstCluster("A/A.ADF"))});
  for (std::uint32_t c : img.Chain("GAP1.BIN")) targets.push_back({Part::FileData, g.ClusterOffset(c) + 511});
  targets.push_back({Part::FileData, g.ClusterOffset(img.FirstCluster("FILL.BIN"))});

  enum class Kind { SeekFails, ReadFails, ComesUpShort };
  for (const Target& target : targets) {
    for (Kind kind : {Kind::SeekFails, Kind::ReadFails, Kind::ComesUpShort}) {
      auto plan = std::make_shared<ByteSourcePlan>();
      const char* kindName = "read fails";
      if (kind == Kind::SeekFails) {
        plan->failAt = target.byte;
        plan->failStatus = ReadStatus::SeekFailed;
        plan->failError = EOVERFLOW;
        kindName = "position cannot be reached";
      } else if (kind == Kind::ReadFails) {
        plan->failAt = target.byte;
      } else {
        plan->shortAt = target.byte;
        kindName = "read comes up short";
      }
      SCOPED_TRACE("byte " + std::to_string(target.byte) + ": " + kindName);
      const std::string hex = kind == Kind::SeekFails ? "4B" : "5";

      const Load load = LoadThrough(img, plan);
      EXPECT_EQ(load.liveSources, 0);

      switch (target.part) {
        case Part::SectorSize:
        case Part::BootSector:
        case Part::Fat: {
          // The volume does not open.
          EXPECT_TRUE(load.rows.empty());
          std::string why;
          if (target.part == Part::SectorSize) {
            why = "Error querying the sector size (Error=0x" + hex + ")\n";
          } else if (target.part == Part::BootSector) {
            why = kind == Kind::SeekFails ? "SetPointer FAILED! 0x" + hex + "\n"
                                          : "Error reading from the file 0x" + hex + "\n";
          } else {
            why = "Reading FATs Data..." +
                  (kind == Kind::SeekFails ? "Failed accesing sector number 0 - SetPointer FAILED! 0x" + hex + "\n"
                                           : "Error reading from the device, Code: 0x" + hex + "\n") +
                  "DONE!\n";
          }
          EXPECT_TRUE(load.diagnostics.ends_with(why + "The device is not ready..")) << load.diagnostics;
          break;
        }
        case Part::UnusedFat:
        case Part::FileData:
          // Nothing the load needs: the same rows, no folder lost.
          EXPECT_EQ(load.rows, clean.rows);
          EXPECT_FALSE(Contains(load.diagnostics, "Couldn't load")) << load.diagnostics;
          EXPECT_EQ(load.unreadFolders, 0u);
          break;
        case Part::FatOfFrag:
        case Part::FolderData: {
          // That folder keeps the records of its clusters before the one that
          // failed (and what lies below them), none when a piece of the FAT
          // its chain needs cannot be read; the rest of it is lost, and the
          // rest of the tree loads.
          const bool fat = target.part == Part::FatOfFrag;
          const std::uint32_t cluster =
              fat ? folders[2].chain[1]
                  : static_cast<std::uint32_t>((target.byte - g.ClusterOffset(2)) / g.ClusterSize() + 2);
          const auto hit = std::find_if(folders.begin(), folders.end(), [cluster](const Folder& f) {
            return std::find(f.chain.begin(), f.chain.end(), cluster) != f.chain.end();
          });
          ASSERT_NE(hit, folders.end());
          const auto failed =
              fat ? 0 : std::find(hit->chain.begin(), hit->chain.end(), cluster) - hit->chain.begin();
          // Whether what `rest` names below the folder hit (its first piece is
          // a file or a folder of that folder) has its record before the failure.
          auto kept = [&](const std::string& rest) {
            const std::string child = rest.substr(0, rest.find_first_of("\\/"));
            const auto dot = child.find('.');
            std::string name11 = child.substr(0, dot);
            name11.resize(8, ' ');
            std::string ext = dot == std::string::npos ? "" : child.substr(dot + 1);
            ext.resize(3, ' ');
            const std::uint64_t record = img.FindRecordByName(hit->dosPath, name11 + ext);
            const auto at = std::find(hit->chain.begin(), hit->chain.end(),
                                      static_cast<std::uint32_t>((record - g.ClusterOffset(2)) / g.ClusterSize() + 2));
            return at - hit->chain.begin() < failed;
          };
          std::vector<std::string> rows;
          std::copy_if(clean.rows.begin(), clean.rows.end(), std::back_inserter(rows), [&](const std::string& r) {
            return !r.starts_with(hit->path) || kept(r.substr(hit->path.size()));
          });
          EXPECT_EQ(load.rows, rows);
          EXPECT_EQ(load.unreadFolders, 1u);
          // Sector numbers count from the end of the reserved sectors: the
          // cluster's, or the FAT piece's.
          const std::uint64_t sector = fat ? piece / g.bytesPerSector
                                           : g.ClusterOffset(cluster) / g.bytesPerSector - g.reservedSectors;
          const std::string device =
              kind == Kind::SeekFails
                  ? "Failed accesing sector number " + std::to_string(sector) + " - SetPointer FAILED! 0x" + hex + "\n"
                  : "Error reading from the device, Code: 0x" + hex + "\n";
          const std::string folder = std::string(fat ? "Couldn't load the folder information for \""
                                                     : "Couldn't load the folder's content for \"") +
                                     hit->stored + "\", Code: 0x" + hex + "\n";
          // The FAT piece is read when the folder's parent announces its
          // subfolders, before the folder's own turn.
          EXPECT_TRUE(fat ? Contains(load.diagnostics, device) && Contains(load.diagnostics, folder)
                          : Contains(load.diagnostics, device + folder))
              << load.diagnostics;
          if (fat) {
            EXPECT_EQ(load.diagnostics.find(device), load.diagnostics.rfind(device)) << "reported once";
          }
          for (const Folder& f : folders) {
            if (f.dosPath.empty()) continue;
            const std::string name = f.dosPath.substr(f.dosPath.rfind('/') + 1);
            const bool below = hit->dosPath.empty() || f.dosPath.starts_with(hit->dosPath + "/");
            if (below && !kept(f.dosPath.substr(hit->dosPath.empty() ? 0 : hit->dosPath.size() + 1))) {
              EXPECT_FALSE(Contains(load.diagnostics, "\"" + name + "\" Sub items")) << name;
            } else {
              EXPECT_TRUE(Contains(load.diagnostics, "Loading all folder's \"" + name + "\" Sub items..\n")) << name;
            }
          }
          break;
        }
      }
    }
  }
}

}  // namespace
}  // namespace flopdex::test
