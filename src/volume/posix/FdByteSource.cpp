/*
 * Reads a volume through a POSIX descriptor and reports failures as errno values. OpenByteSource
 * opens the path read-only and hands the descriptor to an FdByteSource, whose constructor settles
 * once whether it is a block device and how large it is. Reads then pass their own offset to
 * pread, so the descriptor's file position is neither used nor moved.
 */
#include "volume/posix/FdByteSource.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace flopdex {

int SystemErrorCode(VolumeFault fault) {
  switch (fault) {
    case VolumeFault::EndOfData:
      return EIO;
    case VolumeFault::InvalidArgument:
      return EINVAL;
    case VolumeFault::NoSource:
      return EBADF;
    case VolumeFault::NoDevice:
      return ENODEV;
    case VolumeFault::NotFound:
      return ENOENT;
    case VolumeFault::BrokenChain:
      return EIO;
  }
  return EIO;
}

OpenFailure ClassifyOpenError(int error) {
  if (error == EACCES || error == EPERM) return OpenFailure::Refused;
  if (error == ECANCELED) return OpenFailure::Cancelled;
  return OpenFailure::Other;
}

// When fstat or the size ioctl fails, m_size stays without a value: the size is unknown, not zero.
FdByteSource::FdByteSource(UniqueFd fd) : m_fd(std::move(fd)) {
  struct stat st {};
  if (m_fd && ::fstat(m_fd.Get(), &st) == 0) {
    if (S_ISBLK(st.st_mode)) {
      m_blockDevice = true;
      std::uint64_t bytes = 0;
      if (::ioctl(m_fd.Get(), BLKGETSIZE64, &bytes) == 0) m_size = bytes;
    } else if (S_ISREG(st.st_mode)) {
      m_size = static_cast<std::uint64_t>(st.st_size);
    }
  }
}

ReadStatus FdByteSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) {
  constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  // Subtracting keeps the test from wrapping: at offset kMaxOffset - 10, a length of 11 is
  // refused, while offset + length could overflow.
  if (offset > kMaxOffset || length > kMaxOffset - offset) {
    error = EOVERFLOW;
    return ReadStatus::SeekFailed;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  // pread may return fewer bytes than asked, so the loop continues behind what has arrived; after
  // a failure the buffer may be partly filled.
  while (done < length) {
    const ssize_t n = ::pread(m_fd.Get(), out + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return ReadStatus::ReadFailed;
    }
    // Zero means the end of the data and sets no errno; without this exit the loop would never
    // finish.
    if (n == 0) {
      error = SystemErrorCode(VolumeFault::EndOfData);
      return ReadStatus::ReadFailed;
    }
    done += static_cast<std::size_t>(n);
  }
  return ReadStatus::Ok;
}

std::optional<std::uint32_t> FdByteSource::LogicalSectorSize(int& error) {
  error = 0;
  // No value with error 0 means a source without a sector size; a failed query leaves error
  // nonzero.
  if (!m_blockDevice) return std::nullopt;
  int size = 0;
  if (::ioctl(m_fd.Get(), BLKSSZGET, &size) != 0) {
    error = errno;
    return std::nullopt;
  }
  if (size <= 0) {
    error = EINVAL;
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(size);
}

bool FdByteSource::PrepareForRawReads(const std::filesystem::path& mountRoot, int& error) {
  error = 0;
  if (mountRoot.empty()) return true;
  UniqueFd root(::open(mountRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // syncfs flushes the file system that contains the open folder, so any descriptor inside the
  // mount will do.
  if (!root || ::syncfs(root.Get()) != 0) {
    error = errno;
    return false;
  }
  return true;
}

std::unique_ptr<IByteSource> OpenByteSource(const std::string& source, int& error) {
  UniqueFd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    error = errno;
    return nullptr;
  }
  error = 0;
  return std::make_unique<FdByteSource>(std::move(fd));
}

}  // namespace flopdex
