#pragma once
// Drive letters. The program names a drive by one letter, as the "Flash Drive:"
// entries do (E:\SELECTOR.ADF). This table maps each letter to what stands
// behind it on this system: the folder where the volume is mounted (its root
// folder), the raw volume (a block device or an image file) and its drive type.
// DiscoverDrives (LinuxDrives.h) fills it from the mounted volumes; tests
// register letters for temporary folders and image files.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "volume/ByteSource.h"

namespace flopdex {

// Drive types, with the values of the Windows drive-type query.
enum class DriveType : unsigned {
  Unknown = 0,
  NoRootDir = 1,
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CdRom = 5,
  RamDisk = 6,
};

// How the raw volume of a drive is reached and how it is removed safely.
enum class SourceKind {
  None,         // no raw volume known
  BlockDevice,  // a partition or whole disk, e.g. /dev/sdb1
  LoopDevice,   // /dev/loopN backed by an image file
  FuseImage,    // an image file mounted in user space (fusefat)
  ImageFile,    // an image file that is not mounted (tests, tools)
};

struct DriveInfo {
  std::filesystem::path root;  // the mounted root folder; empty when not mounted
  std::string source;          // device node or image file of the raw volume
  SourceKind kind = SourceKind::None;
  DriveType type = DriveType::Unknown;
  std::string description;     // shown to the user beside the letter (mount point and device)
  std::string label{};         // the volume label; empty when it has none or it is not known
};

// What changed in a table when the volumes found now were handed to it.
struct DriveChanges {
  std::vector<char16_t> added;    // letters given to volumes that were not there before
  std::vector<char16_t> removed;  // letters whose volume is gone
  std::vector<char16_t> changed;  // letters whose volume is the same but is now mounted elsewhere
  bool Empty() const { return added.empty() && removed.empty() && changed.empty(); }
};

// What shows which volume a slot file lies on, taken when it is loaded and
// checked again before it is written: the slot file itself (device and inode)
// and the raw volume read beside it (a block device's device number, or an
// image file's device and inode).
struct VolumeIdentity {
  std::uint64_t fileDevice = 0;
  std::uint64_t fileInode = 0;
  std::uint64_t volumeDevice = 0;
  std::uint64_t volumeInode = 0;
  bool operator==(const VolumeIdentity&) const = default;
};

// The source field of the mount whose mount point is `root` (the image file of
// a FUSE mount); empty when no such mount is known.
using MountSourceLookup = std::function<std::string(const std::filesystem::path& root)>;

// Opens a raw volume read-only as a byte source; returns null and sets `error`
// (the system's error code) on failure.
using RawOpener = std::function<std::unique_ptr<IByteSource>(const std::string& source, int& error)>;

class DriveTable {
 public:
  DriveTable();

  // Registers (or replaces) a drive. The letter is taken in upper case; only A-Z.
  bool Add(char16_t letter, DriveInfo info);
  const DriveInfo* Find(char16_t letter) const;
  void Remove(char16_t letter);
  // The letters in use, A to Z.
  std::vector<char16_t> Letters() const;

  // Brings the table to the volumes mounted now (`found`, in the order in
  // which new volumes take letters). A volume is known by its source. Letters
  // are stable: a volume that stays keeps its letter; one that comes back gets
  // the letter it had before when that is free; a new one takes the first free
  // letter from D on that no volume had before, else the first free one.
  // Volumes beyond Z get no letter.
  DriveChanges Update(std::vector<DriveInfo> found);

  // The letters this table gave, one "E source" line per source that ever had
  // one, and back: the window and flopdex-cli keep them in one file, so that a
  // program started later goes on with the same letters (Update treats the
  // sources read as volumes that had those letters before). Lines that are not
  // a letter, a blank and a source are skipped.
  std::string SavedLetters() const;
  void RestoreLetters(std::string_view saved);

  // Bit 0 = A, bit 1 = B, ...
  std::uint32_t GetLogicalDrives() const;
  DriveType GetDriveType(char16_t letter) const;

  // The file `name` in the drive's root folder. FAT matches names in any letter
  // case: when the exact name is not there, the root folder's entry that matches
  // it case-insensitively (ASCII letters) is taken. Without a match the path of
  // the exact name is returned, so that opening it fails as for a missing file.
  // No value when the letter is unknown or the drive has no root folder. `name`
  // must be a plain file name (no separators).
  std::optional<std::filesystem::path> RootFilePath(char16_t letter, std::u16string_view name) const;

  // Whether `name` exists in the drive's root folder, in any letter case.
  bool RootFileExists(char16_t letter, std::u16string_view name) const;

  // The identity of the drive's slot file `name` and its raw volume. No value,
  // with the reason in `why`, when the two are not shown to be one volume: a
  // block or loop device must be the device the file's folder is mounted from;
  // a FUSE image must be the source of the mount at the root folder. A drive
  // without a known raw volume (an image file beside a folder, as tests and
  // tools register them) only identifies its file. The file must exist.
  std::optional<VolumeIdentity> Identify(char16_t letter, std::u16string_view name, std::string& why) const;
  void SetMountSourceLookup(MountSourceLookup lookup);

  // Opens the drive's raw volume read-only through the installed opener.
  std::unique_ptr<IByteSource> OpenRaw(char16_t letter, int& error) const;
  void SetRawOpener(RawOpener opener);

  // The plain read-only open of this system (OpenByteSource) that the table
  // starts with.
  static std::unique_ptr<IByteSource> OpenReadOnly(const std::string& source, int& error);

 private:
  static char16_t Normalise(char16_t letter);

  std::map<char16_t, DriveInfo> m_drives;
  // Every source that ever had a letter in this table, and that letter.
  std::map<std::string, char16_t> m_remembered;
  RawOpener m_opener;
  MountSourceLookup m_mountSource;
};

}  // namespace flopdex
