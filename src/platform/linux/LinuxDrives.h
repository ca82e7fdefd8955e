#pragma once
// Drive letters on Linux. The volumes come from the mount table
// (/proc/self/mountinfo); a volume is a FAT file system, mounted either by the
// kernel (vfat, msdos) or in user space from an image file (a FUSE mount such as
// fusefat's). Each such volume gets one letter, from D on, in the order of its
// source (device node or image path) the first time, and after that each keeps
// its letter while it stays (DriveTable::Update). The drive type follows the way lsblk tells removable and
// hot-pluggable disks apart in sysfs.
//
// /proc and /sys are read under a system root folder, "/" on a running system;
// tests hand in a folder holding a fake tree. Mount points and image files named
// in the mount table are paths of the running system.

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "drives/DriveTable.h"

namespace flopdex {

// One line of /proc/self/mountinfo, with the escaped fields unescaped.
struct MountEntry {
  unsigned major = 0;
  unsigned minor = 0;
  std::string root;          // the folder of the file system mounted here ("/" for the whole volume)
  std::string mountPoint;
  std::string mountOptions;  // per-mount options (rw, nosuid, ...)
  std::string fsType;
  std::string source;
  std::string superOptions;  // file-system options (user_id=, ...)
};

// Undoes the kernel's octal escapes (\040 space, \011 tab, \012 newline,
// \134 backslash, and any other \ooo). A backslash not followed by three octal
// digits stays as it is.
std::string UnescapeMountField(std::string_view field);

// Parses the whole text of a mountinfo file. Malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// Reads <systemRoot>/proc/self/mountinfo; empty when it cannot be read.
std::vector<MountEntry> ReadMountInfo(const std::filesystem::path& systemRoot = "/");

// The value of `name=` in a comma-separated option list, if present.
bool FindMountOption(std::string_view options, std::string_view name, std::string& value);

// What sysfs says about the block device major:minor.
struct BlockDeviceClass {
  DriveType type = DriveType::Unknown;  // Removable, Fixed, or Unknown when sysfs has no such device
  SourceKind kind = SourceKind::None;   // BlockDevice or LoopDevice
  std::string node;                     // /dev/<name> from the device's uevent; empty when unknown
};

// Removable when the whole disk's `removable` is 1, when a device above it
// belongs to the usb, mmc, ieee1394 or pcmcia subsystem, or when it is a loop
// device; Fixed for every other block device.
BlockDeviceClass ClassifyBlockDevice(const std::filesystem::path& systemRoot, unsigned major, unsigned minor);

// Whether `path` is an absolute path of a regular file (not a device node, pipe
// or folder) whose first sector looks like a FAT boot sector.
bool IsFatImageFile(const std::string& path);

// Whether the entry is a FAT volume this program takes: vfat or msdos, or a FUSE
// mount (fstype "fuse" or "fuse.*") owned by `uid` (its user_id= option) whose
// source is a FAT image file.
bool IsFatVolume(const MountEntry& entry, uid_t uid);

// Orders texts with runs of digits compared by value: /dev/sdb2 before /dev/sdb10.
bool NaturalLess(std::string_view a, std::string_view b);

// The label of a block device as udev names it in <systemRoot>/dev/disk/by-label
// (with udev's \xNN escapes undone); empty when none points to `node`.
std::string UdevLabel(const std::filesystem::path& systemRoot, const std::string& node);

// Every FAT volume mounted on this system, removable or not, in the natural
// order of the volumes' sources; a volume mounted several times counts once
// (its first mount), and a mount of a sub-folder of a volume is skipped.
// Each entry: root = mount point, source = device node or image path, kind,
// type, description = "mount point (source)", label.
std::vector<DriveInfo> FindFatVolumes(const std::filesystem::path& systemRoot = "/");

// Brings `table` to the FAT volumes mounted now (FindFatVolumes): the first
// time every volume gets a letter from D on in the order found; later calls keep
// the letters of volumes that stay (DriveTable::Update). Volumes beyond Z get
// no letter.
//
// With a `lettersFile`, the letters are shared with the other programs that
// use the file: the letters it holds are read first (DriveTable::RestoreLetters)
// and the table's letters are written back after the update, so the window and
// flopdex-cli give a stick the same letter however often either is started.
DriveChanges DiscoverDrives(DriveTable& table, const std::filesystem::path& systemRoot = "/",
                            const std::filesystem::path& lettersFile = {});

// The file the window and flopdex-cli share their letters in:
// $XDG_RUNTIME_DIR/flopdex-drive-letters, else ~/.cache/flopdex/drive-letters;
// empty when neither folder is known.
std::filesystem::path SharedLettersFile();

}  // namespace flopdex
