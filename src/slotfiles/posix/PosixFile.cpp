/*
 * Implements the file interfaces on POSIX system calls: SystemFileSystem hands out one shared file
 * system object, whose Open turns a path into a PosixFile that owns the descriptor. Reads and
 * writes both run through Transfer and start where the last Seek or transfer left the file
 * position. A failed system call comes back as -1, false or a null pointer.
 */
#include "slotfiles/FileOps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/posix/UniqueFd.h"

namespace flopdex {
namespace {

class PosixFile final : public IFile {
 public:
  explicit PosixFile(UniqueFd fd) : m_fd(std::move(fd)) {}

  std::int64_t Seek(std::int64_t offset) override {
    const off_t result = ::lseek(m_fd.Get(), static_cast<off_t>(offset), SEEK_SET);
    return result < 0 ? -1 : static_cast<std::int64_t>(result);
  }

  std::int64_t Read(void* buffer, std::size_t length) override {
    return Transfer(length, [&](std::size_t done) {
      return ::read(m_fd.Get(), static_cast<char*>(buffer) + done, length - done);
    });
  }

  std::int64_t Write(const void* buffer, std::size_t length) override {
    return Transfer(length, [&](std::size_t done) {
      return ::write(m_fd.Get(), static_cast<const char*>(buffer) + done, length - done);
    });
  }

  bool Flush() override { return ::fsync(m_fd.Get()) == 0; }

  bool Close() override { return m_fd.Close(); }

 private:
  // Repeats a partial transfer until it is complete, at the end of the file,
  // or failed; interrupted calls are retried.
  template <typename Step>
  std::int64_t Transfer(std::size_t length, Step step) {
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = step(done);
      // The interrupted call moved no bytes, so the same step runs again at the same offset; this
      // test has to precede the general failure test.
      if (n < 0 && errno == EINTR) continue;
      // Bytes already moved outrank the failure: an error after 4096 bytes returns 4096, so
      // callers compare the result with length.
      if (n < 0) return done > 0 ? static_cast<std::int64_t>(done) : -1;
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
  }

  UniqueFd m_fd;
};

class RealFileSystem final : public IFileSystem {
 public:
  std::unique_ptr<IFile> Open(const std::filesystem::path& path, OpenMode mode) override {
    // Without O_CREAT a missing file fails to open instead of appearing empty.
    const int flags = (mode == OpenMode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    UniqueFd fd(::open(path.c_str(), flags));
    if (!fd) return nullptr;
    return std::make_unique<PosixFile>(std::move(fd));
  }
};

}  // namespace

IFileSystem& SystemFileSystem() {
  static RealFileSystem fs;
  return fs;
}

}  // namespace flopdex
