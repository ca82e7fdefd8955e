#pragma once
// A volume (\\.\E:) or a file opened read-only through a Windows handle.
// Volume handles take reads only at whole sectors: a read at any other offset
// or length goes through a buffer of the sectors around it. The volume is
// locked and dismounted before the raw reads and stays so until the source
// goes (closing the handle ends the lock; the system mounts the volume again
// on its next use).

#include <vector>

#include "volume/ByteSource.h"

namespace flopdex {

class HandleByteSource final : public IByteSource {
 public:
  // `handle` is a HANDLE, owned from here on; `volume` when it names a volume.
  HandleByteSource(void* handle, bool volume);
  ~HandleByteSource() override;
  HandleByteSource(const HandleByteSource&) = delete;
  HandleByteSource& operator=(const HandleByteSource&) = delete;

  ReadStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) override;
  std::optional<std::uint32_t> LogicalSectorSize(int& error) override;
  std::optional<std::uint64_t> Size() const override { return m_size; }
  bool PrepareForRawReads(const std::filesystem::path& mountRoot, int& error) override;

  // Reads that had to go through the sector buffer (unaligned offset or length).
  std::uint64_t UnalignedReads() const { return m_unalignedReads; }
  // The system's error code of a refused dismount (0: dismounted, or not a volume).
  int DismountError() const { return m_dismountError; }

 private:
  ReadStatus ReadExactly(std::uint64_t offset, void* buffer, std::size_t length, int& error);

  void* m_handle;
  bool m_volume;
  bool m_locked = false;
  std::uint32_t m_alignment = 1;  // 1 for a file; the sector size for a volume once known
  std::optional<std::uint64_t> m_size;
  std::uint64_t m_unalignedReads = 0;
  int m_dismountError = 0;
};

// Whether `source` names a volume by its device path: \\.\E: (any letter case).
bool IsVolumePath(const std::u16string& source);

}  // namespace flopdex
