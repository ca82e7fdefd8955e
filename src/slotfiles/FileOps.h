#pragma once
// The file calls of the slot files: open an existing file, set the position,
// read, write, flush to the device, close. One small seam, so that tests can
// make any one of these calls fail.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace flopdex {

class IFile {
 public:
  virtual ~IFile() = default;
  // Sets the position from the start of the file; returns the resulting
  // position, or -1 on failure.
  virtual std::int64_t Seek(std::int64_t offset) = 0;
  // Returns the number of bytes transferred (fewer than asked at the end of the
  // file or on failure), or -1 on failure.
  virtual std::int64_t Read(void* buffer, std::size_t length) = 0;
  virtual std::int64_t Write(const void* buffer, std::size_t length) = 0;
  // Makes the written bytes durable on the device.
  virtual bool Flush() = 0;
  // Closes the file; false when closing reported an error. Destruction closes
  // a file that was not closed.
  virtual bool Close() = 0;
};

enum class OpenMode {
  ReadOnly,   // existing file, read only
  ReadWrite,  // existing file, read and write; never created, never truncated
};

class IFileSystem {
 public:
  virtual ~IFileSystem() = default;
  // No value when the file cannot be opened (also when it does not exist).
  virtual std::unique_ptr<IFile> Open(const std::filesystem::path& path, OpenMode mode) = 0;
};

// The real file system, once per system: slotfiles/posix (open, lseek, read,
// write, fsync, close) and slotfiles/windows (the C run time's _wopen,
// _lseeki64, _read, _write, _commit, _close on the path's UTF-16 form).
IFileSystem& SystemFileSystem();

}  // namespace flopdex
