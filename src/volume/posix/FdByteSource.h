#pragma once
// A read-only descriptor of a regular file or a block device. Block devices
// answer the sector size (BLKSSZGET) and their size (BLKGETSIZE64); regular
// files their size. Before raw reads the mounted file system is flushed
// (syncfs): Linux cannot lock a mounted volume and keeps it mounted.

#include "common/posix/UniqueFd.h"
#include "volume/ByteSource.h"

namespace flopdex {

class FdByteSource final : public IByteSource {
 public:
  explicit FdByteSource(UniqueFd fd);

  ReadStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) override;
  std::optional<std::uint32_t> LogicalSectorSize(int& error) override;
  std::optional<std::uint64_t> Size() const override { return m_size; }
  bool PrepareForRawReads(const std::filesystem::path& mountRoot, int& error) override;

  bool IsBlockDevice() const { return m_blockDevice; }
  int Descriptor() const { return m_fd.Get(); }

 private:
  UniqueFd m_fd;
  bool m_blockDevice = false;
  std::optional<std::uint64_t> m_size;
};

}  // namespace flopdex
