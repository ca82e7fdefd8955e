// "Safe Removal" through the Linux device manager, against the UDisks2 mock
// service on a private system bus. The waits between tries are recorded, not
// slept.

#include "removal/EjectDrive.h"

#include <gtest/gtest.h>

#include "UDisksMock.h"
#include "common/Diagnostics.h"
#include "removal/linux/LinuxDeviceManager.h"

namespace flopdex {
namespace {

using namespace std::chrono_literals;
using test::UDisksMock;

// A stick with two partitions (sdb1 and sdb2 mounted), a second stick (sdc1
// mounted), loop devices (loop0 mounted; loop1 with its mounted partition
// loop1p1), and a block device without a drive.
std::string Params(const std::string& stick, const std::string& sdb1, const std::string& sdb2,
                   bool canPowerOff = true) {
  // The three fragments are pasted inside open JSON objects, after an earlier member, so a
  // non-empty one must begin with a comma, as in `, "refusals": 3`. An empty string leaves that
  // object as it is.
  return R"({"drives": [{"name": "stick", "can_power_off": )" + std::string(canPowerOff ? "true" : "false") +
         stick + R"(}, {"name": "other"}],
  "blocks": [
    {"name": "sdb", "device": "/dev/sdb", "drive": "stick"},
    {"name": "sdb1", "device": "/dev/sdb1", "drive": "stick", "table": "sdb", "mount_points": ["/media/GOTEK"])" +
         sdb1 + R"(},
    {"name": "sdb2", "device": "/dev/sdb2", "drive": "stick", "table": "sdb", "mount_points": ["/media/DATA"])" +
         sdb2 + R"(},
    {"name": "sdc1", "device": "/dev/sdc1", "drive": "other", "mount_points": ["/media/OTHER"]},
    {"name": "loop0", "device": "/dev/loop0", "loop": true, "mount_points": ["/media/L0"]},
    {"name": "loop1", "device": "/dev/loop1", "loop": true},
    {"name": "loop1p1", "device": "/dev/loop1p1", "table": "loop1", "mount_points": ["/media/L1"]},
    {"name": "md0", "device": "/dev/md0", "mount_points": ["/srv"]}]})";
}

std::string Standard() { return Params("", "", ""); }

// The root is the same whatever the source, so the cases differ by source, kind and type alone.
// The defaults describe the ordinary removable stick.
DriveInfo Volume(const std::string& source, SourceKind kind = SourceKind::BlockDevice,
                 DriveType type = DriveType::Removable) {
  DriveInfo info;
  info.root = "/media/GOTEK";
  info.source = source;
  info.kind = kind;
  info.type = type;
  return info;
}

struct Case {
  const char* name;
  std::string params;
  DriveInfo volume;
  char letter;
  bool removed;
  // Expected requests in order, refused tries included.
  std::vector<std::string> actions;
  // Number of 500 ms waits. One follows each refused try, the last one too, so three refusals give
  // 3 and two refusals before a success give 2.
  int waits;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A retry goes on with what is still to do. With "refusals": 2 both partitions are unmounted once
// and only PowerOff is repeated, three requests with two waits. With "unmount_busy": 2 on sdb1 the
// first two tries end at sdb1, and the third gets through to sdb2 and PowerOff. A busy count of -1
// outlasts the three tries. For a partition of a loop device the unmount goes to the partition,
// but Delete goes to the loop device that holds it.
std::vector<Case> Cases() {
  const DriveInfo sdb1 = Volume("/dev/sdb1");
  return {
      {"SuccessAtFirstTry", Standard(), sdb1, 'E', true,
       {"sdb1 Unmount", "sdb2 Unmount", "stick PowerOff"}, 0},
      {"LowerCaseLetter", Standard(), sdb1, 'e', true,
       {"sdb1 Unmount", "sdb2 Unmount", "stick PowerOff"}, 0},
      {"BusyTwiceThenSuccess", Params("", R"(, "unmount_busy": 2)", ""), sdb1, 'E', true,
       {"sdb1 Unmount", "sdb1 Unmount", "sdb1 Unmount", "sdb2 Unmount", "stick PowerOff"}, 2},
      {"RefusedThreeTimes", Params(R"(, "refusals": 3)", "", ""), sdb1, 'E', false,
       {"sdb1 Unmount", "sdb2 Unmount", "stick PowerOff", "stick PowerOff", "stick PowerOff"}, 3},
      {"RefusedTwiceThenSuccess", Params(R"(, "refusals": 2)", "", ""), sdb1, 'E', true,
       {"sdb1 Unmount", "sdb2 Unmount", "stick PowerOff", "stick PowerOff", "stick PowerOff"}, 2},
      // A file system that cannot be unmounted keeps the drive powered: the
      // mock refuses PowerOff while one is mounted, and it is never asked.
      {"StillMountedPartitionBlocksPowerOff", Params("", "", R"(, "unmount_busy": -1)"), sdb1, 'E', false,
       {"sdb1 Unmount", "sdb2 Unmount", "sdb2 Unmount", "sdb2 Unmount"}, 3},
      {"EjectWhenTheDriveCannotPowerOff", Params("", "", "", false), sdb1, 'E', true,
       {"sdb1 Unmount", "sdb2 Unmount", "stick Eject"}, 0},
      {"WholeDiskVolume", Standard(), Volume("/dev/sdb"), 'E', true,
       {"sdb1 Unmount", "sdb2 Unmount", "stick PowerOff"}, 0},
      {"LoopDevice", Standard(), Volume("/dev/loop0", SourceKind::LoopDevice), 'E', true,
       {"loop0 Unmount", "loop0 Delete"}, 0},
      {"PartitionOfALoopDevice", Standard(), Volume("/dev/loop1p1", SourceKind::LoopDevice), 'E', true,
       {"loop1p1 Unmount", "loop1 Delete"}, 0},
      {"BlockWithoutDrive", Standard(), Volume("/dev/md0"), 'E', false, {}, 0},
      {"UnknownDevice", Standard(), Volume("/dev/sdz1"), 'E', false, {}, 0},
      {"NotALoopDevice", Standard(), Volume("/dev/sdb1", SourceKind::LoopDevice), 'E', false, {}, 0},
      {"FixedDrive", Standard(), Volume("/dev/sdb1", SourceKind::BlockDevice, DriveType::Fixed), 'E', true,
       {"sdb1 Unmount", "sdb2 Unmount", "stick PowerOff"}, 0},
  };
}

class EjectDriveTest : public testing::TestWithParam<Case> {};

// Runs one removal per case and compares four results: the return value, the requests the mock
// received, the recorded waits and the diagnostic text.
TEST_P(EjectDriveTest, RequestsAndWaits) {
  const Case& c = GetParam();
  UDisksMock mock(c.params);
  ASSERT_TRUE(mock.Ready());
  DriveTable drives;
  // Registered under the capital letter in each case, so LowerCaseLetter passes only if EjectDrive
  // treats 'e' as 'E'.
  drives.Add(u'E', c.volume);

  CaptureSink sink;
  // Declared after the sink, so it is destroyed first and the sink outlives the scope that refers
  // to it.
  ScopedDiagnosticSink scope(sink);
  std::vector<std::chrono::milliseconds> waits;
  LinuxDeviceManager manager;
  // The callback stands in for sleeping: it stores the requested duration and returns at once, so
  // even a case with three waits runs without delay.
  EXPECT_EQ(EjectDrive(c.letter, drives, manager, [&](std::chrono::milliseconds d) { waits.push_back(d); }),
            c.removed);

  EXPECT_EQ(mock.Actions(), c.actions);
  // Builds the expected list from the count: 2 becomes {500ms, 500ms}, and 0 an empty list.
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(static_cast<std::size_t>(c.waits), 500ms));
  // A failed removal must leave the diagnostics empty; the text appears on success alone.
  EXPECT_EQ(sink.Text(), c.removed ? "Success\n\n" : "");
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, so a new case must be named accordingly.
INSTANTIATE_TEST_SUITE_P(Cases, EjectDriveTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Nothing is looked up for a character that is no letter, for a letter without
// a volume, or for a drive type that cannot be ejected.
TEST(EjectDriveChecks, FailWithoutTouchingTheSystem) {
  UDisksMock mock(Standard());
  ASSERT_TRUE(mock.Ready());
  DriveTable drives;
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    // F is left out to be the letter without a volume.
    if (letter != u'F') drives.Add(letter, Volume("/dev/sdb1"));
  }
  // R, U and N already got an ejectable volume in the loop. The failures expected below depend on
  // these later entries replacing it.
  drives.Add(u'R', Volume("/dev/sdb1", SourceKind::BlockDevice, DriveType::Remote));
  drives.Add(u'U', Volume("/dev/sdb1", SourceKind::BlockDevice, DriveType::Unknown));
  drives.Add(u'N', Volume("", SourceKind::None));

  std::vector<std::chrono::milliseconds> waits;
  LinuxDeviceManager manager;
  const auto eject = [&](char letter) {
    return EjectDrive(letter, drives, manager, [&](std::chrono::milliseconds d) { waits.push_back(d); });
  };
  // Goes through every byte value, not just ASCII. Where char is signed, 200 becomes -56, so
  // negative characters are checked as well.
  for (int value = 0; value < 256; ++value) {
    const char c = static_cast<char>(value);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) continue;
    EXPECT_FALSE(eject(c)) << value;
  }
  for (char letter : {'F', 'f', 'R', 'U', 'N'}) EXPECT_FALSE(eject(letter)) << letter;
  EXPECT_TRUE(mock.Calls().empty());
  EXPECT_TRUE(waits.empty());
}

// The volume is the one that SuccessAtFirstTry ejects, but no mock is created to answer for it.
// The empty wait list shows that a failed lookup ends the removal at once, unlike a refused
// request.
TEST(EjectDriveChecks, NoDeviceManagerRunning) {
  test::EnsureQtAndPrivateBus();
  DriveTable drives;
  drives.Add(u'E', Volume("/dev/sdb1"));
  std::vector<std::chrono::milliseconds> waits;
  LinuxDeviceManager manager;
  EXPECT_FALSE(EjectDrive('E', drives, manager, [&](std::chrono::milliseconds d) { waits.push_back(d); }));
  EXPECT_TRUE(waits.empty());
}

}  // namespace
}  // namespace flopdex
