#include "platform/SystemDrives.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "common/posix/UniqueFd.h"
#include "platform/linux/LinuxDrives.h"

namespace flopdex {
namespace {

// An inode number is unique only within its device, so both are compared; links and other
// spellings of one path then match.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Another process that holds the image open: a FUSE server (it holds
// /dev/fuse too: the image is mounted, whatever the mount's source says) or
// one that may write it. Empty when there is none (processes of other users
// cannot be looked into and are passed over).
std::string HeldByAnotherProcess(const struct stat& image) {
  namespace fs = std::filesystem;
  const std::string self = std::to_string(::getpid());
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
    bool holds = false, writes = false, fuse = false;
    std::error_code fdError;
    for (fs::directory_iterator fd(it->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd; fd.increment(fdError)) {
      std::error_code linkError;
      const fs::path target = fs::read_symlink(fd->path(), linkError);
      if (!linkError && target == "/dev/fuse") fuse = true;
      struct stat st {};
      if (::stat(fd->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !SameFile(st, image)) continue;
      holds = true;
      std::ifstream info(it->path() / "fdinfo" / fd->path().filename());
      for (std::string line; std::getline(info, line);) {
        if (line.rfind("flags:", 0) != 0) continue;
        const unsigned long flags = std::strtoul(line.c_str() + 6, nullptr, 8);
        if ((flags & O_ACCMODE) != O_RDONLY) writes = true;
      }
    }
    if (!holds || (!fuse && !writes)) continue;
    std::string name;
    std::ifstream comm(it->path() / "comm");
    std::getline(comm, name);
    const std::string who = (name.empty() ? std::string("a process") : name) + " (process " + pid + ")";
    return fuse ? "mounted by " + who : "open for writing by " + who;
  }
  return {};
}

}  // namespace

void DiscoverSystemDrives(DriveTable& table) { DiscoverDrives(table, "/", SharedLettersFile()); }

std::filesystem::path MountFolderOf(const std::string& source) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
  for (const MountEntry& entry : ReadMountInfo()) {
    // st_rdev is the number of the device the node stands for; st_dev would name the file system
    // holding the node.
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
  // A FUSE mount without the image as its source (plain `fusefat IMAGE DIR`),
  // or any program writing the image.
  return HeldByAnotherProcess(file);
}

namespace {

// flock() is released when the descriptor closes.
class FlockImageLock final : public ImageLock {
 public:
  explicit FlockImageLock(UniqueFd fd) : m_fd(std::move(fd)) {}

 private:
  UniqueFd m_fd;
};

}  // namespace

std::unique_ptr<ImageLock> LockImageForWriting(const std::filesystem::path& image, std::string& why) {
  UniqueFd fd(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    why = std::strerror(errno);
    return nullptr;
  }
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    why = errno == EWOULDBLOCK ? "another process holds a lock on it" : std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<FlockImageLock>(std::move(fd));
}

}  // namespace flopdex
