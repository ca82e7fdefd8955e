#pragma once
// Raw, read-only access to the FAT32 volume of a drive letter.
//
// There is one device per process. SetDriveLetter names the drive; the first
// GetInstance opens its volume (flush, boot sector, first FAT) and later calls
// return the same device until ReleaseInstance closes it. Everything above the
// byte source is plain arithmetic over the boot sector and the FAT, so the
// device works the same over a block device and a volume image file. Nothing is
// ever written to the volume.
//
// Only FAT32 is read. A volume whose boot sector does not describe a sound
// FAT32 layout is refused when it is opened, as a volume that cannot be opened.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/DriveTable.h"
#include "volume/ByteSource.h"

namespace flopdex {

// Where the volume of a drive letter comes from.
struct VolumeSource {
  // Opens the raw volume read-only; null with an errno value on failure.
  std::function<std::unique_ptr<IByteSource>(int& error)> open;
  // The folder where the volume is mounted: its file system is flushed before
  // the raw reads. Empty when the volume is not mounted.
  std::filesystem::path mountRoot;
};

// The volume of `letter` in `drives`, opened through the table's raw opener.
// The table is copied: the source stays valid when the table goes.
VolumeSource VolumeSourceFor(char16_t letter, const DriveTable& drives);

// A volume image file or block device named by its path (never mounted).
VolumeSource VolumeSourceForPath(const std::string& path, std::filesystem::path mountRoot = {});

// The texts thrown while a volume is opened (caught by GetInstance).
class VolumeOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CDriveDevice {
 public:
  static constexpr std::size_t kBootSectorSize = 90;
  static constexpr std::uint32_t kEndOfChain = 0x0FFFFFFF;
  static constexpr std::uint32_t kClusterMask = 0x0FFFFFFF;

  // Names the drive that the next opening reads. An open device is not touched:
  // it keeps serving its drive until ReleaseInstance.
  static void SetDriveLetter(std::u16string letter, const DriveTable& drives);
  static void SetDriveLetter(std::u16string letter, VolumeSource source);
  // The open device, or a newly opened one for the current drive letter; null
  // when the volume cannot be opened or is refused (the next call tries again).
  static CDriveDevice* GetInstance();
  // Closes and destroys the device, then forgets the drive letter.
  static void ReleaseInstance();
  // The text thrown by the last failed opening; empty after a successful one.
  static const std::string& LastOpenFailure();

  // Open: opens the source, DismountAndLock, ReadVolumeInfo. Throws
  // VolumeOpenError after printing why.
  CDriveDevice(const std::u16string& letter, const VolumeSource& source);
  ~CDriveDevice();
  CDriveDevice(const CDriveDevice&) = delete;
  CDriveDevice& operator=(const CDriveDevice&) = delete;

  // Linux cannot lock a mounted volume and must keep it mounted; instead the
  // mounted file system is flushed (syncfs) so that the raw view is current.
  bool DismountAndLock();

  // Relative sector n (counted from the end of the reserved area) lies at byte
  // (reserved sectors + n) x sector size.
  bool ReadSectors(void* buffer, std::size_t length, std::uint32_t sector);
  std::uint32_t ClusterToSector(std::uint32_t cluster) const;
  bool ReadCluster(void* buffer, std::size_t length, std::uint32_t cluster);

  // Without a buffer: sets `size` to the chain's length in bytes (clusters x
  // cluster size), or to 0 when the chain is empty or broken (a free, bad or
  // out-of-range entry, or a loop); always true. With a buffer: `size` is the
  // buffer's length on entry; reads the chain's clusters in order into the
  // buffer as long as whole clusters fit (consecutive clusters in one read),
  // sets `size` to the bytes filled, and returns false when a read fails or the
  // chain is broken (also past the part that fit).
  bool ReadClusterChain(std::uint32_t first, void* buffer, std::uint32_t& size);

  std::uint32_t GetRootCluster() const;
  void Close();

  std::uint32_t SectorSize() const { return m_sectorSize; }
  std::uint32_t ClusterSize() const { return m_clusterSize; }
  std::uint32_t ClusterCount() const { return m_clusterCount; }
  const std::array<std::uint8_t, kBootSectorSize>& BootSector() const { return m_bootSector; }
  // FAT entry of a cluster as stored (all 32 bits); 0 outside the table held.
  std::uint32_t FatEntry(std::uint32_t cluster) const;
  // errno value of the last failed read.
  int LastError() const { return m_lastError; }

 private:
  enum class ChainEnd { End, Free, Broken, Stopped };
  // Calls visit(cluster) for each cluster of the chain until it returns false.
  template <typename Visit>
  ChainEnd WalkChain(std::uint32_t first, Visit&& visit) const;

  void ReadVolumeInfo();
  bool ReadBootSector();
  bool CheckLayout();
  bool ReadFAT();

  std::unique_ptr<IByteSource> m_hVolume;
  std::filesystem::path m_mountRoot;
  std::uint32_t m_sectorSize = 0;
  std::array<std::uint8_t, kBootSectorSize> m_bootSector{};
  std::uint32_t m_clusterSize = 0;
  std::vector<std::uint32_t> m_fat;

  std::uint32_t m_clusterCount = 0;  // data clusters: numbers 2 .. count + 1
  int m_lastError = 0;
};

}  // namespace flopdex
