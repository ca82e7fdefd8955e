// "Safe Removal" of a FAT image mounted with fusefat: nothing faked, the
// letter comes from the discovery of this system's mount table.

#include <fcntl.h>
#include <gtest/gtest.h>

#include "FatImage.h"
#include "FuseMount.h"
#include "common/posix/UniqueFd.h"
#include "TempDir.h"
#include "common/Diagnostics.h"
#include "platform/linux/LinuxDrives.h"
#include "removal/EjectDrive.h"
#include "removal/linux/LinuxDeviceManager.h"

namespace flopdex {
namespace {

using namespace std::chrono_literals;
using test::FatImage;
using test::FuseMount;
using test::TempDir;

class FuseRemovalTest : public testing::Test {
 protected:
  // A skip or a failed ASSERT here keeps the test body from running, so the tests can rely on a
  // mounted image and a valid letter.
  void SetUp() override {
    m_sink = std::make_unique<ScopedDiagnosticSink>(m_output);
    if (!test::FuseAvailable()) GTEST_SKIP() << "this system has no /dev/fuse";
    FatImage::Options options;
    // 40 MiB, that is 41943040 bytes.
    options.sizeBytes = 40ull << 20;
    m_image = std::make_unique<FatImage>(m_dir / "stick.img", options);
    // The tests look this file up through the drive letter and hold it open to make the volume
    // busy.
    m_image->AddFile("SELECTOR.ADF", std::string(1024, '\0'));
    m_mount = std::make_unique<FuseMount>(m_image->Path(), m_dir / "mnt");
    ASSERT_TRUE(m_mount->Mounted()) << m_mount->Error();
    // Has to come after the mount, because the table is filled from what is mounted at this
    // moment.
    DiscoverDrives(m_drives);
    // Which letter the image gets depends on the other volumes of the system, so it is found by
    // comparing the source with the image path. Find gives null for a letter without a volume.
    for (char16_t letter = u'D'; letter <= u'Z'; ++letter) {
      const DriveInfo* info = m_drives.Find(letter);
      if (info != nullptr && info->source == m_image->Path().string()) m_letter = static_cast<char>(letter);
    }
    ASSERT_NE(m_letter, 0) << "the mounted image got no letter";
  }

  // Each call uses a new manager but the same drive table, and adds its waits to m_waits.
  bool Eject() {
    LinuxDeviceManager manager;
    return EjectDrive(m_letter, m_drives, manager, [&](std::chrono::milliseconds d) { m_waits.push_back(d); });
  }

  CaptureSink m_output;
  std::unique_ptr<ScopedDiagnosticSink> m_sink;
  // Members are destroyed in reverse order, so the mount goes first, then the image, then the
  // directory that holds both. Keep this order.
  TempDir m_dir;
  std::unique_ptr<FatImage> m_image;
  std::unique_ptr<FuseMount> m_mount;
  DriveTable m_drives;
  // 0 means that no letter was found; SetUp stops the test in that case.
  char m_letter = 0;
  std::vector<std::chrono::milliseconds> m_waits;
};

TEST_F(FuseRemovalTest, DiscoveredImageIsUnmounted) {
  const DriveInfo* info = m_drives.Find(static_cast<char16_t>(m_letter));
  EXPECT_EQ(info->kind, SourceKind::FuseImage);
  EXPECT_EQ(info->type, DriveType::Removable);
  EXPECT_EQ(info->root, m_mount->MountPoint());
  EXPECT_TRUE(m_drives.RootFileExists(static_cast<char16_t>(m_letter), u"SELECTOR.ADF"));

  EXPECT_TRUE(Eject());
  EXPECT_FALSE(m_mount->Mounted());
  EXPECT_TRUE(m_waits.empty());
  EXPECT_EQ(m_output.Text(), "Success\n\n");
}

TEST_F(FuseRemovalTest, OpenFileMakesThreeRefusedRequests) {
  {
    // The open descriptor keeps the file system busy, so the unmount is refused. It is closed at
    // the end of this block, which lets the second Eject succeed.
    const UniqueFd held(::open((m_mount->MountPoint() / "SELECTOR.ADF").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(held);
    EXPECT_FALSE(Eject());
    EXPECT_TRUE(m_mount->Mounted());
    EXPECT_EQ(m_waits, (std::vector<std::chrono::milliseconds>{500ms, 500ms, 500ms}));
    EXPECT_EQ(m_output.Text(), "");
  }
  // The list still holds the three waits of the refused attempt, and the check below is about the
  // second one alone.
  m_waits.clear();
  EXPECT_TRUE(Eject());
  EXPECT_FALSE(m_mount->Mounted());
  EXPECT_TRUE(m_waits.empty());
}

TEST_F(FuseRemovalTest, VolumeNoLongerMountedFailsInTheLookup) {
  // Unmounts behind the back of m_drives, which still lists the letter. The removal must then fail
  // without a wait, since there is no refused request to repeat.
  ASSERT_EQ(test::RunProgram({"fusermount", "-u", m_mount->MountPoint().string()}).exitCode, 0);
  EXPECT_FALSE(Eject());
  EXPECT_TRUE(m_waits.empty());
}

}  // namespace
}  // namespace flopdex
