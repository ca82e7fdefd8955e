#include "platform/SystemDrives.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <system_error>

#include "platform/linux/LinuxDrives.h"

namespace flopdex {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

void DiscoverSystemDrives(DriveTable& table) { DiscoverDrives(table, "/", SharedLettersFile()); }

std::filesystem::path MountFolderOf(const std::string& source) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
  for (const MountEntry& entry : ReadMountInfo()) {
    if (entry.major == major(st.st_rdev) && entry.minor == minor(st.st_rdev)) return entry.mountPoint;
  }
  return {};
}

std::string ImageInUse(const std::filesystem::path& image) {
  struct stat file {};
  if (::stat(image.c_str(), &file) != 0) return {};
  for (const MountEntry& entry : ReadMountInfo()) {
    struct stat source {};
    if (::stat(entry.source.c_str(), &source) == 0 && S_ISREG(source.st_mode) && SameFile(source, file)) {
      return "mounted at " + entry.mountPoint;
    }
  }
  // A loop device reads the image whether or not its volume is mounted.
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/sys/block", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string device = it->path().filename().string();
    if (device.rfind("loop", 0) != 0) continue;
    std::ifstream backing(it->path() / "loop" / "backing_file");
    std::string path;
    if (!std::getline(backing, path)) continue;
    struct stat source {};
    if (::stat(path.c_str(), &source) == 0 && SameFile(source, file)) return "attached to /dev/" + device;
  }
  return {};
}

}  // namespace flopdex
