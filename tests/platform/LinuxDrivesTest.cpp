// Drive discovery on Linux over a fake /proc and /sys tree. Mount points and
// image files are real folders and files in a temporary folder; the block
// devices exist only in the fake sysfs.

#include "platform/linux/LinuxDrives.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "FatImage.h"
#include "Numbered.h"
#include "TempDir.h"
#include "common/Text.h"

namespace flopdex {
namespace {

using test::Numbered;

namespace fs = std::filesystem;
using test::FatImage;
using test::TempDir;

// Builds a fake system root in a temporary folder, runs DiscoverDrives over it and checks the
// letters, kinds and types of the drives and the slot files they offer. FakeSystem writes the
// device folders, the links from device numbers to them and the mount table; a mount finds its
// device by major:minor alone. A Case fills such a tree and returns the letters it expects, which
// one parameterized test compares with the table. A disk is made before its partitions, whose
// folders lie inside it. Further tests cover special trees and check the parsing and ordering
// functions on plain strings.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Escapes a field the way the kernel writes it into mountinfo.
std::string Escape(const std::string& field) {
  // Characters that separate fields or lines, or start an escape, become a backslash and three
  // octal digits: a space, code 32, gives \040.
  std::string out;
  for (char c : field) {
    switch (c) {
      case ' ': out += "\\040"; break;
      case '\t': out += "\\011"; break;
      case '\n': out += "\\012"; break;
      // Without this a folder really named a\040b would read back as "a b".
      case '\\': out += "\\134"; break;
      default: out += c;
    }
  }
  return out;
}

// A fake system root: proc/self/mountinfo and a sysfs with block devices.
class FakeSystem {
 public:
  explicit FakeSystem(const fs::path& root) : m_root(root) {
    // Device puts its links in this folder, and create_symlink makes no parent folders.
    fs::create_directories(root / "sys/dev/block");
    fs::create_directories(root / "proc/self");
    // The root file system, which is never a candidate.
    Mount(8, 2, "/", "ext4", "/dev/sda2");
  }

  const fs::path& Root() const { return m_root; }

  // A whole disk at sys/devices/<parent>/block/<name>.
  fs::path Disk(const std::string& parent, const std::string& name, unsigned major, unsigned minor, int removable) {
    const fs::path dir = m_root / "sys/devices" / parent / "block" / name;
    // The flag is written for the whole disk only, with the newline that sysfs files end in.
    WriteText(dir / "removable", std::to_string(removable) + "\n");
    Device(dir, name, major, minor);
    return dir;
  }

  void Partition(const fs::path& disk, const std::string& name, unsigned major, unsigned minor) {
    const fs::path dir = disk / name;
    // A partition has this file but no removable file, so the flag has to be looked up in the
    // disk's folder around it.
    WriteText(dir / "partition", "1\n");
    Device(dir, name, major, minor);
  }

  // The device folder sys/devices/<path> belongs to `subsystem`.
  void Subsystem(const std::string& path, const std::string& subsystem) {
    const fs::path dir = m_root / "sys/devices" / path;
    fs::create_directories(dir);
    fs::create_directories(m_root / "sys/bus" / subsystem);
    // The last part of the link's target is the bus name. A second call for the same path throws,
    // because the link is already there.
    fs::create_symlink(fs::relative(m_root / "sys/bus" / subsystem, dir), dir / "subsystem");
  }

  void Loop(const std::string& name, unsigned minor, const std::string& backingFile) {
    // Loop devices have major number 7. The removable flag is 0 here, so it cannot be what makes a
    // loop device count as removable.
    const fs::path dir = Disk("virtual", name, 7, minor, 0);
    WriteText(dir / "loop/backing_file", backingFile + "\n");
  }

  void Mount(unsigned major, unsigned minor, const std::string& mountPoint, const std::string& fsType,
             const std::string& source, const std::string& superOptions = "rw", const std::string& root = "/") {
    // The constructor's call gives "20 1 8:2 / / rw,nosuid,nodev,relatime shared:20 - ext4
    // /dev/sda2 rw". Root, mount point and source are escaped; the file system type and the
    // options go in as they are and must hold no spaces.
    m_mountinfo += std::to_string(m_nextId) + " 1 " + std::to_string(major) + ":" + std::to_string(minor) + " " +
                   Escape(root) + " " + Escape(mountPoint) + " rw,nosuid,nodev,relatime shared:" +
                   std::to_string(m_nextId) + " - " + fsType + " " + Escape(source) + " " + superOptions + "\n";
    ++m_nextId;
    // The file is written anew with all lines so far, so a test can mount more between two
    // discoveries.
    WriteText(m_root / "proc/self/mountinfo", m_mountinfo);
  }

 private:
  void Device(const fs::path& dir, const std::string& name, unsigned major, unsigned minor) {
    const std::string devno = std::to_string(major) + ":" + std::to_string(minor);
    WriteText(dir / "dev", devno + "\n");
    WriteText(dir / "uevent", "MAJOR=" + std::to_string(major) + "\nMINOR=" + std::to_string(minor) +
                                  "\nDEVNAME=" + name + "\nDEVTYPE=disk\n");
    // Makes sys/dev/block/8:17, for example, lead to the device's folder. A device number can be
    // used once per system, since a second link of the same name throws.
    fs::create_symlink(fs::relative(dir, m_root / "sys/dev/block"), m_root / "sys/dev/block" / devno);
  }

  fs::path m_root;
  std::string m_mountinfo;
  // Serves both as the mount id and as the number in the shared tag.
  int m_nextId = 20;
};

// The entries the "Flash Drive:" box gets from a table: letters A to Z, only
// removable drives, SELECTOR.ADF before HXCSDFE.CFG.
std::vector<std::string> OfferedEntries(const DriveTable& table) {
  std::vector<std::string> entries;
  std::uint32_t mask = table.GetLogicalDrives();
  // Bit 0 is A, so D is bit 3. Shifting the mask down ends the loop after the last drive present.
  for (char16_t letter = u'A'; mask != 0; ++letter, mask >>= 1) {
    if ((mask & 1) == 0 || table.GetDriveType(letter) != DriveType::Removable) continue;
    for (const char* name : {"SELECTOR.ADF", "HXCSDFE.CFG"}) {
      if (table.RootFileExists(letter, Widen(name))) {
        // The entry shows the name asked for, not the spelling on the disk: a file selector.adf on
        // D gives D:\SELECTOR.ADF.
        entries.push_back(std::string(1, static_cast<char>(letter)) + ":\\" + name);
      }
    }
  }
  return entries;
}

struct Expected {
  std::string source;
  SourceKind kind;
  DriveType type;
};

// The bus link is put on a folder such as usb1/1-2, well above the disk, so the bus is found only
// by walking up through the parent folders.
const char kUsbParent[] = "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0";
const char kUsb2Parent[] = "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/host7/target7:0:0/7:0:0:0";
const char kUsb3Parent[] = "pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/host8/target8:0:0/8:0:0:0";
const char kSataParent[] = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
const char kMmcParent[] = "pci0000:00/0000:00:1e.6/mmc_host/mmc0/mmc0:aaaa";
const char kVirtioParent[] = "pci0000:00/0000:00:04.0/virtio1";

// The builder returns the expected letters itself because some sources, such as an image file in
// the temporary folder, have a path known only at run time.
struct Case {
  const char* name;
  // Builds the fake system; returns the table's expected letters.
  std::function<std::map<char, Expected>(FakeSystem& sys, const fs::path& media)> build;
  std::vector<std::string> offered;
};

// A mounted volume's root folder with the given files.
fs::path Volume(const fs::path& media, const std::string& name, std::vector<std::string> files) {
  const fs::path dir = media / name;
  fs::create_directories(dir);
  // One byte is enough, as these tests ask only whether the file exists.
  for (const auto& file : files) WriteText(dir / file, "x");
  return dir;
}

// A delta other than 0 gives the id of a different user than the one running the test.
std::string Uid(int delta = 0) { return std::to_string(static_cast<long>(::getuid()) + delta); }

// Built on first use, so the list is complete whenever the parameterized suite asks for it, even
// before main starts.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"RemovableDrivesEAndG",
       [](FakeSystem& sys, const fs::path& media) {
         // D: an internal SATA disk, E: a USB stick with HXCSDFE.CFG, F: a USB
         // stick without slot files, G: a card in a USB reader with both files.
         sys.Subsystem("pci0000:00/0000:00:14.0/usb1/1-2", "usb");
         sys.Subsystem("pci0000:00/0000:00:14.0/usb1/1-3", "usb");
         sys.Subsystem("pci0000:00/0000:00:14.0/usb1/1-4", "usb");
         sys.Partition(sys.Disk(kSataParent, "sda", 8, 0, 0), "sda1", 8, 1);
         sys.Partition(sys.Disk(kUsbParent, "sdb", 8, 16, 1), "sdb1", 8, 17);
         sys.Partition(sys.Disk(kUsb2Parent, "sdc", 8, 32, 1), "sdc1", 8, 33);
         sys.Partition(sys.Disk(kUsb3Parent, "sdd", 8, 48, 1), "sdd1", 8, 49);
         // The mounts come in the order sdd1, sda1, sdb1, sdc1, while the letters follow the
         // sorted sources.
         sys.Mount(8, 49, Volume(media, "CARD", {"HXCSDFE.CFG", "SELECTOR.ADF"}), "vfat", "/dev/sdd1");
         // The internal disk holds a slot file too. It still takes D, but adds nothing to the
         // offered entries.
         sys.Mount(8, 1, Volume(media, "EFI", {"SELECTOR.ADF"}), "vfat", "/dev/sda1");
         sys.Mount(8, 17, Volume(media, "STICK", {"HXCSDFE.CFG"}), "vfat", "/dev/sdb1");
         sys.Mount(8, 33, Volume(media, "EMPTY", {"README.TXT"}), "vfat", "/dev/sdc1");
         return std::map<char, Expected>{
             {'D', {"/dev/sda1", SourceKind::BlockDevice, DriveType::Fixed}},
             {'E', {"/dev/sdb1", SourceKind::BlockDevice, DriveType::Removable}},
             {'F', {"/dev/sdc1", SourceKind::BlockDevice, DriveType::Removable}},
             {'G', {"/dev/sdd1", SourceKind::BlockDevice, DriveType::Removable}},
         };
       },
       {"E:\\HXCSDFE.CFG", "G:\\SELECTOR.ADF", "G:\\HXCSDFE.CFG"}},
      {"FixedDiskWithSelectorIsNotOffered",
       [](FakeSystem& sys, const fs::path& media) {
         // No folder above this disk has a bus link, so the removable flag of 0 decides.
         sys.Partition(sys.Disk(kSataParent, "sda", 8, 0, 0), "sda1", 8, 1);
         sys.Mount(8, 1, Volume(media, "DATA", {"SELECTOR.ADF", "HXCSDFE.CFG"}), "msdos", "/dev/sda1");
         return std::map<char, Expected>{{'D', {"/dev/sda1", SourceKind::BlockDevice, DriveType::Fixed}}};
       },
       {}},
      {"HotplugBusesDecideOverRemovable",
       [](FakeSystem& sys, const fs::path& media) {
         // A USB hard disk and a built-in SD card slot both say removable=0;
         // a virtio disk is fixed.
         sys.Subsystem("pci0000:00/0000:00:14.0/usb1", "usb");
         sys.Subsystem("pci0000:00/0000:00:1e.6/mmc_host/mmc0/mmc0:aaaa", "mmc");
         // virtio is a bus as well, but not one that makes its disks removable, so the flag of 0
         // stands.
         sys.Subsystem("pci0000:00/0000:00:04.0/virtio1", "virtio");
         sys.Disk(kUsbParent, "sdb", 8, 16, 0);  // a whole-disk file system, no partition table
         sys.Partition(sys.Disk(kMmcParent, "mmcblk0", 179, 0, 0), "mmcblk0p1", 179, 1);
         sys.Partition(sys.Disk(kVirtioParent, "vda", 254, 0, 0), "vda1", 254, 1);
         sys.Mount(8, 16, Volume(media, "USBHDD", {"SELECTOR.ADF"}), "vfat", "/dev/sdb");
         sys.Mount(179, 1, Volume(media, "SDCARD", {"HXCSDFE.CFG"}), "vfat", "/dev/mmcblk0p1");
         sys.Mount(254, 1, Volume(media, "VIRT", {"HXCSDFE.CFG"}), "vfat", "/dev/vda1");
         // By source, mmcblk0p1 sorts before sdb and sdb before vda1, which differs from the mount
         // order.
         return std::map<char, Expected>{
             {'D', {"/dev/mmcblk0p1", SourceKind::BlockDevice, DriveType::Removable}},
             {'E', {"/dev/sdb", SourceKind::BlockDevice, DriveType::Removable}},
             {'F', {"/dev/vda1", SourceKind::BlockDevice, DriveType::Fixed}},
         };
       },
       {"D:\\HXCSDFE.CFG", "E:\\SELECTOR.ADF"}},
      {"LoopDevice",
       [](FakeSystem& sys, const fs::path& media) {
         sys.Loop("loop0", 0, "/srv/stick.img");
         sys.Loop("loop1", 1, "/srv/disk.img");
         // The partition has major number 259, not 7, so it is known as a loop device only through
         // the loop1 folder it lies in.
         sys.Partition(sys.Root() / "sys/devices/virtual/block/loop1", "loop1p1", 259, 0);
         sys.Mount(7, 0, Volume(media, "L0", {"HXCSDFE.CFG"}), "vfat", "/dev/loop0");
         sys.Mount(259, 0, Volume(media, "L1", {"SELECTOR.ADF"}), "vfat", "/dev/loop1p1");
         return std::map<char, Expected>{
             {'D', {"/dev/loop0", SourceKind::LoopDevice, DriveType::Removable}},
             {'E', {"/dev/loop1p1", SourceKind::LoopDevice, DriveType::Removable}},
         };
       },
       {"D:\\HXCSDFE.CFG", "E:\\SELECTOR.ADF"}},
      {"FuseImagesOfThisUserOnly",
       [](FakeSystem& sys, const fs::path& media) {
         const fs::path image = media / "stick.img";
         FatImage::Options options;
         // 8 MiB, or 8388608 bytes.
         options.sizeBytes = 8u << 20;
         options.fatBits = 16;
         FatImage img(image, options);
         // Long enough to be read as a boot sector, but it holds nothing that a FAT image has
         // there.
         WriteText(media / "notfat.img", std::string(4096, 'x'));
         // Copies, so that no rejected mount shares its source with the taken one.
         const fs::path other = media / "other.img", nouser = media / "nouser.img";
         fs::copy_file(image, other);
         fs::copy_file(image, nouser);
         // The user_id option tells whose mount it is; here it equals the id of the running
         // process.
         const std::string own = "rw,user_id=" + Uid() + ",group_id=0";
         // Major number 0 stands for mounts without a block device. There is no sysfs entry to
         // ask, so the mount's source and options have to decide.
         sys.Mount(0, 40, Volume(media, "IMG", {"SELECTOR.ADF"}), "fuse", image.string(), own);
         // Someone else's mount of the same kind of file.
         sys.Mount(0, 41, Volume(media, "OTHER", {"SELECTOR.ADF"}), "fuse", other.string(),
                   "rw,user_id=" + Uid(1) + ",group_id=0");
         // Own mounts whose source is a device node, a file that is no FAT
         // image, a relative name, or a block device through fuseblk.
         sys.Mount(0, 42, Volume(media, "DEV", {"SELECTOR.ADF"}), "fuse", "/dev/null", own);
         sys.Mount(0, 43, Volume(media, "NOTFAT", {"SELECTOR.ADF"}), "fuse.fusefat", (media / "notfat.img").string(),
                   own);
         // A file stick.img does exist in the media folder, but a relative source does not say
         // which folder it starts from.
         sys.Mount(0, 44, Volume(media, "REL", {"SELECTOR.ADF"}), "fuse", "stick.img", own);
         sys.Mount(8, 17, Volume(media, "BLK", {"SELECTOR.ADF"}), "fuseblk", "/dev/sdb1", own);
         // Without a user_id the owner cannot be told, so the mount is left out.
         sys.Mount(0, 45, Volume(media, "NOUSER", {"SELECTOR.ADF"}), "fuse", nouser.string(), "rw");
         return std::map<char, Expected>{{'D', {image.string(), SourceKind::FuseImage, DriveType::Removable}}};
       },
       {"D:\\SELECTOR.ADF"}},
      {"SlotFileNamesInAnyLetterCase",
       [](FakeSystem& sys, const fs::path& media) {
         sys.Partition(sys.Disk(kUsbParent, "sdb", 8, 16, 1), "sdb1", 8, 17);
         // The test's folder may tell upper and lower case apart, so the lookup has to compare
         // names without regard to case.
         sys.Mount(8, 17, Volume(media, "STICK", {"selector.adf", "HxCsdfe.Cfg"}), "vfat", "/dev/sdb1");
         return std::map<char, Expected>{{'D', {"/dev/sdb1", SourceKind::BlockDevice, DriveType::Removable}}};
       },
       {"D:\\SELECTOR.ADF", "D:\\HXCSDFE.CFG"}},
      {"DriveWithoutMedium",
       [](FakeSystem& sys, const fs::path& media) {
         // A card reader without a card is not mounted; a stick pulled out
         // without unmounting leaves a mount whose folder cannot be read.
         sys.Disk(kUsbParent, "sdc", 8, 32, 1);
         sys.Partition(sys.Disk(kUsb2Parent, "sdd", 8, 48, 1), "sdd1", 8, 49);
         // The folder GONE is never made. The mount still gets its letter, and looking for slot
         // files in it must find none rather than fail.
         sys.Mount(8, 49, (media / "GONE").string(), "vfat", "/dev/sdd1");
         return std::map<char, Expected>{{'D', {"/dev/sdd1", SourceKind::BlockDevice, DriveType::Removable}}};
       },
       {}},
      {"OtherFileSystemsBindMountsAndSecondMounts",
       [](FakeSystem& sys, const fs::path& media) {
         sys.Partition(sys.Disk(kUsbParent, "sdb", 8, 16, 1), "sdb1", 8, 17);
         sys.Partition(sys.Disk(kUsb2Parent, "sdc", 8, 32, 1), "sdc1", 8, 33);
         // The stick is removable, but ext4 is not a file system that gets a letter.
         sys.Mount(8, 33, Volume(media, "EXT", {"SELECTOR.ADF"}), "ext4", "/dev/sdc1");
         // The root field /GAMES marks a mount of a subfolder. It comes first in the table and
         // must not stand in for the whole volume.
         sys.Mount(8, 17, Volume(media, "SUB", {"SELECTOR.ADF"}), "vfat", "/dev/sdb1", "rw", "/GAMES");
         sys.Mount(8, 17, Volume(media, "FIRST", {"HXCSDFE.CFG"}), "vfat", "/dev/sdb1");
         // Same device number as FIRST, which is already taken. If this one won, the offered entry
         // would be SELECTOR.ADF.
         sys.Mount(8, 17, Volume(media, "SECOND", {"SELECTOR.ADF"}), "vfat", "/dev/sdb1");
         return std::map<char, Expected>{{'D', {"/dev/sdb1", SourceKind::BlockDevice, DriveType::Removable}}};
       },
       {"D:\\HXCSDFE.CFG"}},
      {"UnknownDeviceIsNotOffered",
       [](FakeSystem& sys, const fs::path& media) {
         // No sysfs entry for 8:97: the device node from the mount table is kept.
         sys.Mount(8, 97, Volume(media, "GHOST", {"SELECTOR.ADF"}), "vfat", "/dev/sdg1");
         // Nothing tells whether this drive is removable, so it keeps a letter with type Unknown,
         // and OfferedEntries skips it.
         return std::map<char, Expected>{{'D', {"/dev/sdg1", SourceKind::BlockDevice, DriveType::Unknown}}};
       },
       {}},
  };
  return cases;
}

// GoogleTest finds this by the argument's namespace, so it has to stay beside Case. Without it a
// failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DiscoveryTest : public testing::TestWithParam<Case> {};

TEST_P(DiscoveryTest, LettersTypesAndOfferedEntries) {
  TempDir dir;
  FakeSystem sys(dir / "root");
  // Mount points are used as the mount table names them, not looked up under the fake root, so
  // this folder can lie beside it.
  const fs::path media = dir / "media";
  fs::create_directories(media);
  const std::map<char, Expected> expected = GetParam().build(sys, media);

  DriveTable table;
  DiscoverDrives(table, sys.Root());

  std::uint32_t expectedMask = 0;
  for (const auto& [letter, want] : expected) {
    // D sets bit 3, which is 0x8; D and E together give 0x18.
    expectedMask |= 1u << (letter - 'A');
    const DriveInfo* info = table.Find(static_cast<char16_t>(letter));
    // Ends the test on a missing letter, because the checks below dereference the pointer.
    ASSERT_NE(info, nullptr) << letter;
    EXPECT_EQ(info->source, want.source) << letter;
    EXPECT_EQ(info->kind, want.kind) << letter;
    EXPECT_EQ(info->type, want.type) << letter;
    EXPECT_EQ(info->description, info->root.string() + " (" + want.source + ")") << letter;
  }
  // Catches drives that got a letter nobody expected, which the loop over the expected letters
  // cannot see.
  EXPECT_EQ(table.GetLogicalDrives(), expectedMask);
  EXPECT_EQ(OfferedEntries(table), GetParam().offered);
}

// The case name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, DiscoveryTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The parameterized suite is registered as Cases/DiscoveryTest, so plain tests can use the bare
// name without mixing two fixtures in one suite.
TEST(DiscoveryTest, LettersFollowTheSourcesInNaturalOrderUpToZ) {
  TempDir dir;
  FakeSystem sys(dir / "root");
  const fs::path media = dir / "media";
  sys.Subsystem("pci0000:00/0000:00:14.0/usb1", "usb");
  const fs::path disk = sys.Disk(kUsbParent, "sdb", 8, 16, 0);
  // 25 partitions, mounted in reverse order: sdb1 ... sdb25.
  for (unsigned n = 1; n <= 25; ++n) sys.Partition(disk, Numbered("sdb", n), 8, 16 + n);
  // Mounting from 25 down to 1 means that the ascending letters can come only from sorting.
  for (unsigned n = 25; n >= 1; --n) {
    sys.Mount(8, 16 + n, Volume(media, Numbered("P", n), {"SELECTOR.ADF"}), "vfat", Numbered("/dev/sdb", n));
  }

  DriveTable table;
  DiscoverDrives(table, sys.Root());
  // Bits 3 to 25 are set, 23 letters in all, so sdb24 and sdb25 go without.
  EXPECT_EQ(table.GetLogicalDrives(), 0x03FFFFF8u);  // D ... Z
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    const DriveInfo* info = table.Find(static_cast<char16_t>(letter));
    ASSERT_NE(info, nullptr);
    // D is sdb1, M is sdb10 and Z is sdb23. Plain text order would put sdb10 right after sdb1, on
    // E.
    EXPECT_EQ(info->source, "/dev/sdb" + std::to_string(letter - 'D' + 1));
  }
  // The same tree gives the same letters again.
  DriveTable again;
  DiscoverDrives(again, sys.Root());
  EXPECT_EQ(again.Find(u'K')->source, table.Find(u'K')->source);
}

TEST(DiscoveryTest, EscapedMountPointIsTheRootFolder) {
  TempDir dir;
  FakeSystem sys(dir / "root");
  sys.Partition(sys.Disk(kUsbParent, "sdb", 8, 16, 1), "sdb1", 8, 17);
  // The name holds a space, a tab and a backslash followed by the digit 1. That last pair is
  // written as \1341, so the reader must take exactly three digits.
  const fs::path mountPoint = Volume(dir / "media", "GOTEK stick\\1\tx", {"SELECTOR.ADF"});
  sys.Mount(8, 17, mountPoint.string(), "vfat", "/dev/sdb1");

  DriveTable table;
  DiscoverDrives(table, sys.Root());
  ASSERT_NE(table.Find(u'D'), nullptr);
  EXPECT_EQ(table.Find(u'D')->root, mountPoint);
  EXPECT_TRUE(table.RootFileExists(u'D', u"SELECTOR.ADF"));
}

TEST(DiscoveryTest, NoMountTableGivesNoDrives) {
  TempDir dir;
  DriveTable table;
  // The folder is empty, so there is no proc/self/mountinfo to open; that gives an empty table,
  // not an error.
  DiscoverDrives(table, dir.Path());
  EXPECT_EQ(table.GetLogicalDrives(), 0u);
}

TEST(DiscoveryTest, ProgramsSharingALettersFileGiveTheSameLetters) {
  TempDir dir;
  FakeSystem sys(dir / "root");
  const fs::path media = dir / "media";
  const fs::path letters = dir / "run/flopdex-drive-letters";  // its folder is made
  sys.Partition(sys.Disk(kUsbParent, "sdc", 8, 32, 1), "sdc1", 8, 33);
  // Present in sysfs but not mounted yet, so the first discovery gives it no letter.
  sys.Partition(sys.Disk(kUsbParent, "sdb", 8, 16, 1), "sdb1", 8, 17);
  sys.Mount(8, 33, Volume(media, "C", {"SELECTOR.ADF"}).string(), "vfat", "/dev/sdc1");

  DriveTable window;
  // Leaves sdc1 on D in the letters file.
  DiscoverDrives(window, sys.Root(), letters);
  ASSERT_NE(window.Find(u'D'), nullptr);
  // sdb1 comes and sorts first; neither the window nor a program started now moves sdc1.
  sys.Mount(8, 17, Volume(media, "B", {"SELECTOR.ADF"}).string(), "vfat", "/dev/sdb1");
  DriveTable cli;
  // Runs before the window looks again, so this new table has only the file from the window's
  // first discovery to go by.
  DiscoverDrives(cli, sys.Root(), letters);
  DiscoverDrives(window, sys.Root(), letters);
  for (const DriveTable* table : {&window, &cli}) {
    EXPECT_EQ(table->Letters(), (std::vector<char16_t>{u'D', u'E'}));
    EXPECT_EQ(table->Find(u'D')->source, "/dev/sdc1");
    EXPECT_EQ(table->Find(u'E')->source, "/dev/sdb1");
  }
  // Without the file every program starts afresh, in the sources' order.
  DriveTable alone;
  // With no letters remembered, sdb1 sorts first and takes D, which shows that the file kept sdc1
  // there above.
  DiscoverDrives(alone, sys.Root());
  EXPECT_EQ(alone.Find(u'D')->source, "/dev/sdb1");
}

TEST(MountInfoTest, ParsesFieldsOptionalTagsAndEscapes) {
  // The doubled backslashes are C++ spelling; the parsed text holds \040 and \134 as the kernel
  // writes them.
  const std::string text =
      "36 35 98:0 /mnt1 /mnt\\0402 rw,noatime master:1 shared:7 - ext3 /dev/root rw,errors=continue\n"
      "garbage line\n"
      "40 35 0:52 / /run/media/u/A\\134B rw - fuse /home/u/my\\040stick.img rw,user_id=1000,group_id=1000\n"
      "41 35 8:17 / /x rw - vfat /dev/sdb1\n"  // no super options
      "42 35 8:x / /y rw - vfat /dev/sdb2 rw\n";  // bad device number
  const std::vector<MountEntry> entries = ParseMountInfo(text);
  // Of five lines the garbage and the one with minor number x are dropped. Bad lines do not stop
  // the lines after them from being read.
  ASSERT_EQ(entries.size(), 3u);
  // This line has two optional tags before the dash and the next entry has none, so the file
  // system type and source must be located from the dash, not by a fixed position.
  EXPECT_EQ(entries[0].major, 98u);
  EXPECT_EQ(entries[0].minor, 0u);
  EXPECT_EQ(entries[0].root, "/mnt1");
  EXPECT_EQ(entries[0].mountPoint, "/mnt 2");
  EXPECT_EQ(entries[0].fsType, "ext3");
  EXPECT_EQ(entries[0].source, "/dev/root");
  EXPECT_EQ(entries[0].superOptions, "rw,errors=continue");
  EXPECT_EQ(entries[1].mountPoint, "/run/media/u/A\\B");
  EXPECT_EQ(entries[1].source, "/home/u/my stick.img");
  std::string uid;
  EXPECT_TRUE(FindMountOption(entries[1].superOptions, "user_id", uid));
  EXPECT_EQ(uid, "1000");
  // The option name must match as a whole: user is only the beginning of user_id.
  EXPECT_FALSE(FindMountOption(entries[1].superOptions, "user", uid));
  EXPECT_EQ(entries[2].superOptions, "");
}

TEST(MountInfoTest, Unescape) {
  EXPECT_EQ(UnescapeMountField("a\\040b\\011c\\012d\\134e"), "a b\tc\nd\\e");
  // An incomplete escape is kept as it stands, so no character of the name is lost.
  EXPECT_EQ(UnescapeMountField("\\04"), "\\04");      // too short
  EXPECT_EQ(UnescapeMountField("\\048x"), "\\048x");  // 8 is no octal digit
  EXPECT_EQ(UnescapeMountField("end\\"), "end\\");
}

TEST(NaturalOrderTest, DigitRunsByValue) {
  // Compared by value, 2 is less than 10; compared by character, "2" would come after "1".
  EXPECT_TRUE(NaturalLess("/dev/sdb2", "/dev/sdb10"));
  EXPECT_FALSE(NaturalLess("/dev/sdb10", "/dev/sdb2"));
  // The letters a and b differ before any digit is reached, so the numbers do not matter.
  EXPECT_TRUE(NaturalLess("/dev/sda10", "/dev/sdb1"));
  EXPECT_TRUE(NaturalLess("/dev/sdb", "/dev/sdb1"));
  // A name is never less than itself, as sorting requires.
  EXPECT_FALSE(NaturalLess("/dev/sdb1", "/dev/sdb1"));
  // Both runs have the value 1, so the one without the leading zero goes first. Two different
  // names thus never count as equal, and their order stays fixed.
  EXPECT_TRUE(NaturalLess("img1", "img01"));
  EXPECT_FALSE(NaturalLess("img01", "img1"));
}

}  // namespace
}  // namespace flopdex
