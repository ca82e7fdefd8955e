// The device over real block devices: read-only loop devices over mkfs.fat
// images. Needs root and loop devices; skipped where they are missing.

#include <gtest/gtest.h>

#include "FatImage.h"
#include "TempDir.h"
#include "common/Diagnostics.h"
#include "common/Text.h"
#include "tree/FilesTable.h"
#include "ui/MemoryListCtrl.h"
#include "volume/DriveDevice.h"

namespace flopdex::test {
namespace {

// A read-only loop device over an image file, detached when the owner goes.
class LoopDevice {
 public:
  LoopDevice(const std::filesystem::path& image, unsigned sectorSize) {
    const ProgramResult r = RunProgram(
        {"losetup", "--find", "--show", "--read-only", "--sector-size", std::to_string(sectorSize), image.string()});
    if (r.exitCode == 0) m_node = r.out.substr(0, r.out.find('\n'));
  }
  ~LoopDevice() {
    if (!m_node.empty()) RunProgram({"losetup", "--detach", m_node});
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& Node() const { return m_node; }

 private:
  std::string m_node;
};

TEST(BlockDeviceTest, SectorSizeComesFromTheDevice) {
  struct Case {
    unsigned imageSector, deviceSector;
    bool readable;
  };
  TempDir dir;
  for (const Case c : {Case{512, 512, true}, Case{4096, 4096, true}, Case{4096, 512, false}}) {
    SCOPED_TRACE(std::to_string(c.imageSector) + "-byte FAT sectors on a device of " +
                 std::to_string(c.deviceSector));
    FatImage::Options options;
    options.sectorSize = c.imageSector;
    options.sizeBytes = c.imageSector == 4096 ? 300ull << 20 : 64ull << 20;  // at least 65,525 clusters
    FatImage img(dir / "block.img", options);
    img.MakeDirs({"Games"});
    img.AddFiles("Games", {{"Quiet Harbour.adf", std::string(10000, 'q')}});
    LoopDevice loop(img.Path(), c.deviceSector);
    if (loop.Node().empty()) GTEST_SKIP() << "no loop devices here (root and /dev/loop-control needed)";

    CaptureSink diag;
    ScopedDiagnosticSink guard(diag);
    DriveTable drives;
    drives.Add(u'E', DriveInfo{{}, loop.Node(), SourceKind::LoopDevice, DriveType::Removable, {}});
    MemoryListCtrl list;
    {
      CFilesTable table(u"E", drives);
      table.FillAdfList(list);
    }
    EXPECT_NE(diag.Text().find("Sector size is " + std::to_string(c.deviceSector) + " bytes\n"), std::string::npos)
        << diag.Text();
    if (c.readable) {
      ASSERT_EQ(list.GetItemCount(), 1) << diag.Text();
      EXPECT_EQ(list.GetItemText(0, 1), u"Quiet Harbour.adf");
      EXPECT_EQ(list.GetItemText(0, 2), u"ROOT\\Games\\");
      EXPECT_EQ(list.GetItemData(0), img.FirstCluster("Games/Quiet Harbour.adf"));
    } else {
      // A boot sector that counts in other sectors than the device's is
      // refused before anything is read at its offsets.
      EXPECT_EQ(list.GetItemCount(), 0);
      EXPECT_NE(diag.Text().find("The volume cannot be read: the bytes per sector (offset 11) is 4096, but the device's "
                                 "sectors hold 512 bytes"),
                std::string::npos)
          << diag.Text();
    }
  }
}

}  // namespace
}  // namespace flopdex::test
