#pragma once
// The one primitive below the volume logic: read a number of bytes at a 64-bit
// byte offset. FdByteSource reads a block device (e.g. /dev/sdb1) or a volume
// image file through a read-only descriptor; tests wrap a source to make a
// chosen read fail or come up short.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/UniqueFd.h"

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
  // an errno value (EIO for data that ends before `length` bytes).
  virtual ReadStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) = 0;

  // The device's logical sector size. No value with error 0: the source has no
  // geometry (an image file); no value with an error: the query failed.
  virtual std::optional<std::uint32_t> LogicalSectorSize(int& error) {
    error = 0;
    return std::nullopt;
  }

  // Total size in bytes, when the source knows it.
  virtual std::optional<std::uint64_t> Size() const { return std::nullopt; }
};

// A read-only descriptor of a regular file or a block device. Block devices
// answer the sector size (BLKSSZGET) and their size (BLKGETSIZE64); regular
// files their size.
class FdByteSource final : public IByteSource {
 public:
  explicit FdByteSource(UniqueFd fd);

  ReadStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) override;
  std::optional<std::uint32_t> LogicalSectorSize(int& error) override;
  std::optional<std::uint64_t> Size() const override { return m_size; }

  bool IsBlockDevice() const { return m_blockDevice; }

 private:
  UniqueFd m_fd;
  bool m_blockDevice = false;
  std::optional<std::uint64_t> m_size;
};

}  // namespace flopdex
