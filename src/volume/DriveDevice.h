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
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "volume/BulkMemory.h"
#include "volume/ByteSource.h"

namespace flopdex {

// Where the volume of a drive letter comes from.
struct VolumeSource {
  // Opens the raw volume read-only; null with the system's error code on failure.
  std::function<std::unique_ptr<IByteSource>(int& error)> open;
  // The folder where the volume is mounted: its file system is flushed before
  // the raw reads. Empty when the volume is not mounted.
  std::filesystem::path mountRoot;
};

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

  // Makes the raw view current through the source's platform hook: Linux
  // cannot lock a mounted volume and keeps it mounted, flushing its file
  // system (syncfs); Windows locks and dismounts the volume until it is closed.
  bool DismountAndLock();

  // Relative sector n (counted from the end of the reserved area) lies at byte
  // (reserved sectors + n) x sector size.
  bool ReadSectors(void* buffer, std::size_t length, std::uint32_t sector);
  std::uint32_t ClusterToSector(std::uint32_t cluster) const;
  // Byte offset of a cluster in the volume.
  std::uint64_t ClusterOffset(std::uint32_t cluster) const;
  bool ReadCluster(void* buffer, std::size_t length, std::uint32_t cluster);

  // Without a buffer: sets `size` to the chain's length in bytes (clusters x
  // cluster size), or to 0 when the chain is empty or broken (a free, bad or
  // out-of-range entry, or a loop); always true. With a buffer: `size` is the
  // buffer's length on entry; reads the chain's clusters in order into the
  // buffer as long as whole clusters fit, sets `size` to the bytes filled, and
  // returns false when a read fails or the chain is broken (also past the part
  // that fit).
  //
  // Chains are read for folders, and folders of one volume tend to lie close
  // together, so a run of consecutive clusters shorter than kReadAheadBytes is
  // read through a read-ahead window: one read from the run's first cluster on,
  // up to kReadAheadBytes and no further than the clusters in use, kept for
  // the next chains (the device keeps kReadAheadWindows of them). How far a
  // window reads ahead follows how much of the windows held has been used: it
  // starts at a quarter of kReadAheadBytes, halves down to the run itself while
  // most of what was read goes unused (as where folders lie between the data
  // of large files) and doubles up to kReadAheadBytes while it is used. A longer run is read by itself, in one read. A window or run
  // read that fails is not reported: the run is then read again cluster by
  // cluster, so that the failure is reported, and the chain read fails, for
  // the cluster that cannot be read.
  bool ReadClusterChain(std::uint32_t first, void* buffer, std::uint32_t& size);

  // The data of a chain of `size` bytes without a copy, when the chain is one
  // run of consecutive clusters that a read-ahead window holds (or takes in
  // with one read): valid until the next read through the device. Empty when
  // the chain is not such a run or the window read fails; nothing is reported
  // then (ReadClusterChain reads and reports as usual).
  std::span<const std::uint8_t> ViewClusterChain(std::uint32_t first, std::uint32_t size);

  static constexpr std::size_t kReadAheadBytes = 128 * 1024;
  static constexpr std::size_t kReadAheadWindows = 4;

  std::uint32_t GetRootCluster() const;
  void Close();

  std::uint32_t SectorSize() const { return m_sectorSize; }
  std::uint32_t ClusterSize() const { return m_clusterSize; }
  std::uint32_t ClusterCount() const { return m_clusterCount; }
  const std::array<std::uint8_t, kBootSectorSize>& BootSector() const { return m_bootSector; }
  // FAT entry of a cluster as stored (all 32 bits); 0 outside the table held.
  std::uint32_t FatEntry(std::uint32_t cluster) const;
  // FAT entries held (those of clusters 0 and 1 and of every data cluster, to
  // the end of their last sector).
  std::size_t FatEntries() const { return m_fat.size(); }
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

  // Clusters read ahead: [first, first + count) of the data area.
  struct Window {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint32_t used = 0;  // clusters from `first` up to the last one handed out
    std::uint64_t lastUse = 0;
    std::uint8_t* data = nullptr;  // in m_windowMemory
  };
  // Reads `count` consecutive clusters of a chain from `first` on into `out`.
  bool ReadRun(std::uint32_t first, std::uint32_t count, std::uint8_t* out);
  // The same, one ReadCluster per cluster (each failure reported).
  bool ReadClustersOneByOne(std::uint32_t first, std::uint32_t count, std::uint8_t* out);
  // The window holding `cluster`, or null.
  Window* FindWindow(std::uint32_t cluster);
  // Reads a window from `first` on, at least `needed` clusters, into the least
  // recently used place; null (and nothing reported) when the read fails.
  Window* FillWindow(std::uint32_t first, std::uint32_t needed);
  // Whether a read ahead may take this cluster: inside the volume, in use by
  // some chain and not marked bad.
  bool WorthReadingAhead(std::uint32_t cluster) const;

  std::unique_ptr<IByteSource> m_hVolume;
  std::filesystem::path m_mountRoot;
  std::uint32_t m_sectorSize = 0;
  std::array<std::uint8_t, kBootSectorSize> m_bootSector{};
  std::uint32_t m_clusterSize = 0;
  PageBlock m_fatMemory;
  std::span<std::uint32_t> m_fat;  // in m_fatMemory
  std::array<Window, kReadAheadWindows> m_windows;
  PageBlock m_windowMemory;
  std::uint32_t m_aheadClusters = 0;  // how far the next window reads; 0 before the first
  std::uint64_t m_windowUses = 0;

  std::uint32_t m_clusterCount = 0;  // data clusters: numbers 2 .. count + 1
  int m_lastError = 0;
};

}  // namespace flopdex
