#pragma once
// The drives of the system the program runs on, behind one seam: Linux
// (platform/posix, over LinuxDrives: the mount table and sysfs) and Windows
// (platform/windows: drive letters, drive types, volume paths). No system
// header reaches this one.

#include <filesystem>
#include <memory>
#include <string>

#include "drives/DriveTable.h"

namespace flopdex {

// Adds one letter to `table` for every FAT volume of this system (on Windows
// the system's own letters, with \\.\E: as the raw source).
void DiscoverSystemDrives(DriveTable& table);

// The folder where the raw volume `source` is mounted; empty for an image file
// or a volume that is not mounted.
std::filesystem::path MountFolderOf(const std::string& source);

// Whether `path` is an absolute path of a regular file (not a device, pipe or
// folder) whose first sector looks like a FAT boot sector.
bool IsFatImageFile(const std::string& path);

// Whether the image file is in use by the system: "mounted at /media/x",
// "attached to /dev/loop3", "mounted by fusefat (process 812)" (a FUSE mount
// whose source does not name the image), "open for writing by NAME (process
// N)"; empty when it is not.
std::string ImageInUse(const std::filesystem::path& image);

// An advisory lock on an image, held for the time of a write.
class ImageLock {
 public:
  virtual ~ImageLock() = default;
};

// Takes the lock (flock on POSIX systems; Windows: nothing to take). Null,
// with the reason in `why`, when another process holds it.
std::unique_ptr<ImageLock> LockImageForWriting(const std::filesystem::path& image, std::string& why);

}  // namespace flopdex
