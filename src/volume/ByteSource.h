#pragma once
// The one primitive below the volume logic: read a number of bytes at a 64-bit
// byte offset. Each system has its own sources (volume/posix: a read-only
// descriptor of a block device or image file; volume/windows: a volume or file
// handle); tests wrap a source to make a chosen read fail or come up short.
// No system header reaches this one.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace flopdex {

enum class ReadStatus {
  Ok,          // every byte asked for was read
  SeekFailed,  // the offset cannot be reached
  ReadFailed,  // the read failed or came up short (the buffer may be partly filled)
};

class IByteSource {
 public:
  virtual ~IByteSource() = default;

  // Reads exactly `length` bytes at `offset`. Anything but Ok sets `error` to
  // the system's error code (SystemErrorCode(VolumeFault::EndOfData) for data
  // that ends before `length` bytes).
  virtual ReadStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) = 0;

  // The device's logical sector size. No value with error 0: the source has no
  // geometry (an image file); no value with an error: the query failed.
  virtual std::optional<std::uint32_t> LogicalSectorSize(int& error) {
    error = 0;
    return std::nullopt;
  }

  // Total size in bytes, when the source knows it.
  virtual std::optional<std::uint64_t> Size() const { return std::nullopt; }

  // Makes the raw reads that follow see what the file system mounted at
  // `mountRoot` (empty: none) has written. Linux keeps the volume mounted and
  // flushes its file system; Windows locks and dismounts the volume, which
  // holds until the source is destroyed. False, with the system's error code,
  // when that fails. A source that is no mounted volume has nothing to do.
  virtual bool PrepareForRawReads(const std::filesystem::path& mountRoot, int& error) {
    (void)mountRoot;
    error = 0;
    return true;
  }
};

// A source that hands every call on to another one: the base of sources that
// watch or change some calls only (counting reads, holding or failing them).
class ForwardingByteSource : public IByteSource {
 public:
  explicit ForwardingByteSource(std::unique_ptr<IByteSource> inner) : m_inner(std::move(inner)) {}

  ReadStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) override {
    return m_inner->ReadAt(offset, buffer, length, error);
  }
  std::optional<std::uint32_t> LogicalSectorSize(int& error) override { return m_inner->LogicalSectorSize(error); }
  std::optional<std::uint64_t> Size() const override { return m_inner->Size(); }
  bool PrepareForRawReads(const std::filesystem::path& mountRoot, int& error) override {
    return m_inner->PrepareForRawReads(mountRoot, error);
  }

 private:
  std::unique_ptr<IByteSource> m_inner;
};

// What the volume logic finds wrong by itself, without a failed system call.
enum class VolumeFault {
  EndOfData,        // the source ends before the data asked for
  InvalidArgument,  // a cluster number outside the volume
  NoSource,         // no source is open
  NoDevice,         // no volume could be opened for the drive
  NotFound,         // the drive has no source to open
  BrokenChain,      // a cluster chain that runs into a free or bad cluster, or in a circle
};

// The system's error code for `fault`, so that every code the volume logic
// reports reads as one of the system's own: errno values on POSIX systems
// (EIO, EINVAL, EBADF, ENODEV, ENOENT, EIO), GetLastError values on Windows
// (ERROR_HANDLE_EOF, ERROR_INVALID_PARAMETER, ERROR_INVALID_HANDLE,
// ERROR_NOT_READY, ERROR_FILE_NOT_FOUND, ERROR_FILE_CORRUPT).
int SystemErrorCode(VolumeFault fault);

// What a failed opening of a raw volume means for the user.
enum class OpenFailure {
  Other,
  Refused,    // the system (or its administrator) does not let this user read the volume
  Cancelled,  // the user cancelled the system's request for permission
};

// POSIX systems: EACCES and EPERM refuse, ECANCELED cancels. Windows:
// ERROR_ACCESS_DENIED and ERROR_PRIVILEGE_NOT_HELD refuse, ERROR_CANCELLED
// cancels.
OpenFailure ClassifyOpenError(int error);

// Opens a raw volume (a block device, a Windows volume path such as \\.\E:)
// or a volume image file read-only, as this system reads it; `source` is UTF-8.
// Null, with the system's error code in `error`, on failure.
std::unique_ptr<IByteSource> OpenByteSource(const std::string& source, int& error);

}  // namespace flopdex
