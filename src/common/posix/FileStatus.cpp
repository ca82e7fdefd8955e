/*
 * Answers the file status queries with stat, statvfs and a trial open, reporting failures as errno
 * values.
 */
#include "common/FileStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/posix/UniqueFd.h"

namespace flopdex {

std::optional<FileStatus> QueryFileStatus(const std::filesystem::path& path, int& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = errno;
    return std::nullopt;
  }
  error = 0;
  FileStatus status;
  status.regular = S_ISREG(st.st_mode);
  status.blockDevice = S_ISBLK(st.st_mode);
  status.size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
  status.device = st.st_dev;
  status.inode = st.st_ino;
  // st_rdev is the number of the device that the node stands for, unlike st_dev, the device
  // holding the node.
  status.deviceNumber = status.blockDevice ? st.st_rdev : 0;
  status.modifiedSeconds = st.st_mtim.tv_sec;
  status.modifiedNanoseconds = st.st_mtim.tv_nsec;
  return status;
}

bool OnReadOnlyFileSystem(const std::filesystem::path& path) {
  struct statvfs fs {};
  // A failed query counts as not read-only.
  return ::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

bool OpensForWriting(const std::filesystem::path& path, int& error) {
  // Without O_CREAT or O_TRUNC the probe neither creates a file nor changes its contents. The
  // descriptor closes on return, after errno has been read.
  UniqueFd probe(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  error = probe ? 0 : errno;
  return static_cast<bool>(probe);
}

std::string SystemErrorText(int error) { return std::strerror(error); }

}  // namespace flopdex
