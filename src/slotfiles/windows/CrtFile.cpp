#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include "slotfiles/FileOps.h"

namespace flopdex {
namespace {

// A file of the C run time opened in raw byte mode (no text translation).
class CrtFile final : public IFile {
 public:
  explicit CrtFile(int fd) : m_fd(fd) {}
  ~CrtFile() override {
    if (m_fd >= 0) ::_close(m_fd);
  }
  CrtFile(const CrtFile&) = delete;
  CrtFile& operator=(const CrtFile&) = delete;

  std::int64_t Seek(std::int64_t offset) override {
    const long long result = ::_lseeki64(m_fd, offset, SEEK_SET);
    return result < 0 ? -1 : static_cast<std::int64_t>(result);
  }

  std::int64_t Read(void* buffer, std::size_t length) override {
    return Transfer(length, [&](std::size_t done, unsigned n) {
      return ::_read(m_fd, static_cast<char*>(buffer) + done, n);
    });
  }

  std::int64_t Write(const void* buffer, std::size_t length) override {
    return Transfer(length, [&](std::size_t done, unsigned n) {
      return ::_write(m_fd, static_cast<const char*>(buffer) + done, n);
    });
  }

  // Hands the written bytes to the device (FlushFileBuffers underneath).
  bool Flush() override { return ::_commit(m_fd) == 0; }

  bool Close() override {
    if (m_fd < 0) return true;
    const int fd = m_fd;
    m_fd = -1;
    return ::_close(fd) == 0;
  }

 private:
  // Repeats a partial transfer until it is complete, at the end of the file,
  // or failed; each call moves at most INT_MAX bytes.
  template <typename Step>
  std::int64_t Transfer(std::size_t length, Step step) {
    std::size_t done = 0;
    while (done < length) {
      const std::size_t left = length - done;
      const unsigned n = static_cast<unsigned>(left > INT_MAX ? INT_MAX : left);
      const int got = step(done, n);
      if (got < 0) return done > 0 ? static_cast<std::int64_t>(done) : -1;
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
  }

  int m_fd;
};

class CrtFileSystem final : public IFileSystem {
 public:
  std::unique_ptr<IFile> Open(const std::filesystem::path& path, OpenMode mode) override {
    const int flags = (mode == OpenMode::ReadWrite ? _O_RDWR : _O_RDONLY) | _O_BINARY | _O_NOINHERIT;
    const int fd = ::_wopen(path.wstring().c_str(), flags);
    if (fd < 0) return nullptr;
    return std::make_unique<CrtFile>(fd);
  }
};

}  // namespace

IFileSystem& SystemFileSystem() {
  static CrtFileSystem fs;
  return fs;
}

}  // namespace flopdex
