#include "volume/DriveDevice.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "common/Diagnostics.h"
#include "common/Text.h"

namespace flopdex {
namespace {

// Cluster counts that make a FAT32 volume (fewer is FAT12 or FAT16).
constexpr std::uint64_t kMinFat32Clusters = 65525;
constexpr std::uint64_t kMaxFat32Clusters = 0x0FFFFFF5;
constexpr std::uint32_t kFirstEndMark = 0x0FFFFFF8;
constexpr std::uint32_t kBadCluster = 0x0FFFFFF7;

constexpr char kNotFat32[] = "The volume is not FAT32";
constexpr char kVolumeInfoFailed[] = "Error reading the volume information";

struct DeviceState {
  std::unique_ptr<CDriveDevice> instance;
  std::u16string letter;
  VolumeSource source;
  std::string lastOpenFailure;
};

DeviceState& State() {
  static DeviceState state;
  return state;
}

unsigned Hex(int error) { return static_cast<unsigned>(error); }

}  // namespace

VolumeSource VolumeSourceForPath(const std::string& path, std::filesystem::path mountRoot) {
  VolumeSource source;
  source.mountRoot = std::move(mountRoot);
  source.open = [path](int& error) -> std::unique_ptr<IByteSource> {
    return OpenByteSource(path, error);
  };
  return source;
}

// --- process-wide device ---------------------------------------------------

void CDriveDevice::SetDriveLetter(std::u16string letter, VolumeSource source) {
  DeviceState& state = State();
  state.letter = std::move(letter);
  state.source = std::move(source);
}

CDriveDevice* CDriveDevice::GetInstance() {
  DeviceState& state = State();
  if (state.instance) return state.instance.get();
  try {
    state.instance = std::make_unique<CDriveDevice>(state.letter, state.source);
    state.lastOpenFailure.clear();
  } catch (const std::exception& e) {
    state.lastOpenFailure = e.what();
  } catch (...) {
    state.lastOpenFailure = "Error Creating accessing the volume";
  }
  return state.instance.get();
}

void CDriveDevice::ReleaseInstance() {
  DeviceState& state = State();
  if (state.instance) {
    state.instance->Close();
    state.instance.reset();
  }
  state.letter.clear();
  state.source = VolumeSource{};
}

const std::string& CDriveDevice::LastOpenFailure() { return State().lastOpenFailure; }

// --- opening ---------------------------------------------------------------

CDriveDevice::CDriveDevice(const std::u16string& letter, const VolumeSource& source) : m_mountRoot(source.mountRoot) {
  int error = SystemErrorCode(VolumeFault::NotFound);
  if (source.open) m_hVolume = source.open(error);
  if (!m_hVolume) {
    m_lastError = error;
    DiagPrintf("Error opening connection to drive [%s:]\n", WideToUtf8(letter).c_str());
    throw VolumeOpenError("Error Creating accessing the volume");
  }
  if (!DismountAndLock()) {
    Close();
    throw VolumeOpenError("Error locking/dismounting the device");
  }
  ReadVolumeInfo();
}

CDriveDevice::~CDriveDevice() = default;

bool CDriveDevice::DismountAndLock() {
  // The source does what its system needs (volume/posix: the mounted file
  // system is flushed and the volume stays mounted; volume/windows: the volume
  // is locked and dismounted until it is closed). Linux without a mount has
  // nothing to do.
  const bool mounted = !m_mountRoot.empty();
  if (mounted) DiagPrintf("Flushing the mounted file system...");
  int error = 0;
  if (!m_hVolume->PrepareForRawReads(m_mountRoot, error)) {
    m_lastError = error;
    DiagPrintf("Error flushing the mounted file system (Error=0x%X)\n", Hex(m_lastError));
    return false;
  }
  if (mounted) DiagPrintf("Done!\n");
  return true;
}

void CDriveDevice::ReadVolumeInfo() {
  // The device's logical sector size; an image file has no geometry, so its
  // boot sector's own bytes-per-sector field (offset 11) stands in.
  int error = 0;
  std::optional<std::uint32_t> sectorSize = m_hVolume->LogicalSectorSize(error);
  if (!sectorSize && error == 0) {
    std::uint8_t field[2] = {};
    if (m_hVolume->ReadAt(11, field, sizeof field, error) == ReadStatus::Ok) {
      sectorSize = static_cast<std::uint32_t>(field[0] | (field[1] << 8));
    }
  }
  if (!sectorSize) {
    m_lastError = error;
    DiagPrintf("Error querying the sector size (Error=0x%X)\n", Hex(error));
    throw VolumeOpenError(kVolumeInfoFailed);
  }
  m_sectorSize = *sectorSize;
  DiagPrintf("Sector size is %d bytes\n", static_cast<int>(m_sectorSize));
  if (m_sectorSize < 512 || m_sectorSize > 4096 || !std::has_single_bit(m_sectorSize)) {
    DiagPrintf("%s: the sector size is %u bytes, not a power of two from 512 to 4096\n", kNotFat32, m_sectorSize);
    throw VolumeOpenError(kNotFat32);
  }
  if (!ReadBootSector()) throw VolumeOpenError(kVolumeInfoFailed);
  if (!CheckLayout()) throw VolumeOpenError(kNotFat32);
  if (!ReadFAT()) throw VolumeOpenError(kVolumeInfoFailed);
  m_clusterSize = m_bootSector[13] * m_sectorSize;
}

namespace {

std::uint32_t Le16(const std::array<std::uint8_t, CDriveDevice::kBootSectorSize>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t Le32(const std::array<std::uint8_t, CDriveDevice::kBootSectorSize>& b, std::size_t at) {
  return Le16(b, at) | (Le16(b, at + 2) << 16);
}

}  // namespace

bool CDriveDevice::ReadBootSector() {
  DiagPrintf("Boot sector size = %d Bytes\n", static_cast<int>(kBootSectorSize));
  std::vector<std::uint8_t> sector(m_sectorSize);
  int error = 0;
  switch (m_hVolume->ReadAt(0, sector.data(), sector.size(), error)) {
    case ReadStatus::Ok:
      break;
    case ReadStatus::SeekFailed:
      m_lastError = error;
      DiagPrintf("SetPointer FAILED! 0x%X\n", Hex(error));
      return false;
    case ReadStatus::ReadFailed:
      m_lastError = error;
      DiagPrintf("Error reading from the file 0x%X\n", Hex(error));
      return false;
  }
  std::copy_n(sector.begin(), kBootSectorSize, m_bootSector.begin());
  return true;
}

// The rules FAT drivers mount by: a FAT32 layout whose FAT and root folder lie
// inside the volume and whose cluster count makes it FAT32.
bool CDriveDevice::CheckLayout() {
  const std::uint32_t perCluster = m_bootSector[13];
  const std::uint32_t reserved = Le16(m_bootSector, 14);
  const std::uint32_t fatCount = m_bootSector[16];
  const std::uint32_t fatSize16 = Le16(m_bootSector, 22);
  const std::uint32_t fatSize = Le32(m_bootSector, 36);
  const std::uint32_t total16 = Le16(m_bootSector, 19);
  const std::uint64_t total = total16 != 0 ? total16 : Le32(m_bootSector, 32);
  const std::uint32_t root = Le32(m_bootSector, 44);
  const std::uint32_t bytesPerSector = Le16(m_bootSector, 11);

  // Every offset is counted in the device's sectors: a boot sector that counts
  // in other sectors would be read at the wrong places.
  if (bytesPerSector != m_sectorSize) {
    DiagPrintf("%s: the bytes per sector (offset 11) are %u, but the device's sectors hold %u bytes\n", kNotFat32,
               bytesPerSector, m_sectorSize);
    return false;
  }
  if (perCluster == 0 || !std::has_single_bit(perCluster)) {
    DiagPrintf("%s: sectors per cluster (offset 13) is %u, not a power of two from 1 to 128\n", kNotFat32, perCluster);
    return false;
  }
  if (reserved == 0) {
    DiagPrintf("%s: the reserved sector count (offset 14) is 0\n", kNotFat32);
    return false;
  }
  if (fatCount != 1 && fatCount != 2) {
    DiagPrintf("%s: the number of FATs (offset 16) is %u, not 1 or 2\n", kNotFat32, fatCount);
    return false;
  }
  if (fatSize16 != 0) {
    DiagPrintf("%s: the 16-bit FAT size (offset 22) is %u, as on FAT12 and FAT16\n", kNotFat32, fatSize16);
    return false;
  }
  if (fatSize == 0) {
    DiagPrintf("%s: the FAT size (offset 36) is 0\n", kNotFat32);
    return false;
  }
  const std::uint64_t dataStart = std::uint64_t(reserved) + std::uint64_t(fatCount) * fatSize;
  if (dataStart >= total) {
    DiagPrintf("%s: the FATs end at sector %llu, past the volume's %llu sectors\n", kNotFat32,
               static_cast<unsigned long long>(dataStart), static_cast<unsigned long long>(total));
    return false;
  }
  const std::uint64_t clusters = (total - dataStart) / perCluster;
  if (clusters < kMinFat32Clusters) {
    DiagPrintf("%s: %llu clusters make a FAT12 or FAT16 volume (FAT32 has at least 65525)\n", kNotFat32,
               static_cast<unsigned long long>(clusters));
    return false;
  }
  if (clusters > kMaxFat32Clusters) {
    DiagPrintf("%s: %llu clusters are more than FAT32 can number\n", kNotFat32,
               static_cast<unsigned long long>(clusters));
    return false;
  }
  const std::uint64_t fatEntries = std::uint64_t(fatSize) * m_sectorSize / 4;
  if (fatEntries < clusters + 2) {
    DiagPrintf("%s: the FAT has room for %llu entries, fewer than the %llu that %llu clusters need\n", kNotFat32,
               static_cast<unsigned long long>(fatEntries), static_cast<unsigned long long>(clusters + 2),
               static_cast<unsigned long long>(clusters));
    return false;
  }
  if (root < 2 || root >= clusters + 2) {
    DiagPrintf("%s: the root folder's cluster (offset 44) is %u, outside clusters 2 to %llu\n", kNotFat32, root,
               static_cast<unsigned long long>(clusters + 1));
    return false;
  }
  m_clusterCount = static_cast<std::uint32_t>(clusters);
  return true;
}

// The first FAT, as far as it numbers clusters of the volume (the entries for
// clusters 0 and 1 and one per data cluster, to the end of their last sector),
// in one read.
bool CDriveDevice::ReadFAT() {
  DiagPrintf("Reading FATs Data...");
  const std::uint64_t entryBytes = (std::uint64_t(m_clusterCount) + 2) * 4;
  const std::uint64_t length = (entryBytes + m_sectorSize - 1) / m_sectorSize * m_sectorSize;
  const std::uint64_t offset = std::uint64_t(Le16(m_bootSector, 14)) * m_sectorSize;
  bool ok = false;
  const std::optional<std::uint64_t> sourceSize = m_hVolume->Size();
  if (sourceSize && (offset > *sourceSize || length > *sourceSize - offset)) {
    // The source ends inside the FAT: the read would come up short.
    m_lastError = SystemErrorCode(VolumeFault::EndOfData);
    DiagPrintf("Error reading from the device, Code: 0x%X\n", Hex(m_lastError));
  } else {
    // Fresh pages of the system's, zero already: the FAT is megabytes on a
    // large volume, and this memory costs few page faults.
    m_fatMemory = PageBlock(static_cast<std::size_t>(length));
    m_fat = std::span<std::uint32_t>(reinterpret_cast<std::uint32_t*>(m_fatMemory.Data()),
                                     static_cast<std::size_t>(length / 4));
    ok = ReadSectors(m_fat.data(), static_cast<std::size_t>(length), 0);
  }
  DiagPrintf("DONE!\n");
  if (!ok) {
    m_fat = {};
    m_fatMemory = PageBlock();
    return false;
  }
  if constexpr (std::endian::native == std::endian::big) {
    for (auto& entry : m_fat) entry = __builtin_bswap32(entry);
  }
  return true;
}

// --- reads -----------------------------------------------------------------

bool CDriveDevice::ReadSectors(void* buffer, std::size_t length, std::uint32_t sector) {
  int error = SystemErrorCode(VolumeFault::NoSource);
  ReadStatus status = ReadStatus::SeekFailed;
  if (m_hVolume) {
    const std::uint64_t offset = (std::uint64_t(Le16(m_bootSector, 14)) + sector) * m_sectorSize;
    status = m_hVolume->ReadAt(offset, buffer, length, error);
  }
  switch (status) {
    case ReadStatus::Ok:
      return true;
    case ReadStatus::SeekFailed:
      m_lastError = error;
      DiagPrintf("Failed accesing sector number %d - SetPointer FAILED! 0x%X\n", static_cast<int>(sector), Hex(error));
      return false;
    case ReadStatus::ReadFailed:
      m_lastError = error;
      DiagPrintf("Error reading from the device, Code: 0x%X\n", Hex(error));
      return false;
  }
  return false;
}

std::uint32_t CDriveDevice::ClusterToSector(std::uint32_t cluster) const {
  return m_bootSector[16] * Le32(m_bootSector, 36) + (cluster - 2) * m_bootSector[13];
}

bool CDriveDevice::ReadCluster(void* buffer, std::size_t length, std::uint32_t cluster) {
  if (cluster < 2 || std::uint64_t(cluster) >= std::uint64_t(m_clusterCount) + 2) {
    m_lastError = SystemErrorCode(VolumeFault::InvalidArgument);
    DiagPrintf("Failed accesing sector number %d - SetPointer FAILED! 0x%X\n",
               static_cast<int>(ClusterToSector(cluster)), Hex(m_lastError));
    return false;
  }
  return ReadSectors(buffer, length, ClusterToSector(cluster));
}

std::uint32_t CDriveDevice::FatEntry(std::uint32_t cluster) const {
  return cluster < m_fat.size() ? m_fat[cluster] : 0;
}

template <typename Visit>
CDriveDevice::ChainEnd CDriveDevice::WalkChain(std::uint32_t first, Visit&& visit) const {
  const std::uint64_t limit = std::min<std::uint64_t>(std::uint64_t(m_clusterCount) + 2, m_fat.size());
  std::uint32_t cluster = first;
  // Loop check (Brent): `mark` is a cluster seen before; reaching it again
  // means the chain runs in a circle. The step bound is a second guard.
  std::uint32_t mark = 0;
  std::uint64_t power = 1;
  std::uint64_t sinceMark = 0;
  for (std::uint64_t steps = 0;; ++steps) {
    if (cluster == 0) return ChainEnd::Free;
    if (cluster >= kFirstEndMark && cluster <= kEndOfChain) return ChainEnd::End;
    if (cluster < 2 || cluster >= limit) return ChainEnd::Broken;  // 1, bad mark, past the last cluster
    if (cluster == mark || steps >= m_clusterCount) return ChainEnd::Broken;
    if (!visit(cluster)) return ChainEnd::Stopped;
    if (++sinceMark == power) {
      mark = cluster;
      power *= 2;
      sinceMark = 0;
    }
    cluster = m_fat[cluster] & kClusterMask;
  }
}

bool CDriveDevice::ReadClusterChain(std::uint32_t first, void* buffer, std::uint32_t& size) {
  if (m_clusterSize == 0) {
    size = 0;
    return buffer == nullptr;
  }
  if (buffer == nullptr) {
    std::uint64_t count = 0;
    const ChainEnd end = WalkChain(first, [&count](std::uint32_t) {
      ++count;
      return true;
    });
    if (end != ChainEnd::End) {
      size = 0;
      return true;
    }
    const std::uint64_t most = std::numeric_limits<std::uint32_t>::max() / m_clusterSize * m_clusterSize;
    size = static_cast<std::uint32_t>(std::min(count * m_clusterSize, most));
    return true;
  }

  // The chain as runs of consecutive clusters, each read by ReadRun.
  auto* out = static_cast<std::uint8_t*>(buffer);
  const std::uint64_t capacity = size / m_clusterSize;
  size = 0;
  std::uint64_t taken = 0;
  std::uint32_t runStart = 0;
  std::uint32_t runLength = 0;
  auto flush = [&]() {
    if (runLength == 0) return true;
    std::uint8_t* at = out + std::size_t(taken - runLength) * m_clusterSize;
    const std::uint32_t start = runStart;
    const std::uint32_t length = runLength;
    runLength = 0;
    if (!ReadRun(start, length, at)) return false;
    size += static_cast<std::uint32_t>(std::size_t(length) * m_clusterSize);
    return true;
  };
  bool failed = false;
  const ChainEnd end = WalkChain(first, [&](std::uint32_t cluster) {
    if (taken == capacity) return true;  // full: the rest of the chain is only checked
    if (runLength != 0 && cluster == runStart + runLength) {
      ++runLength;
    } else {
      if (!flush()) {
        failed = true;
        return false;
      }
      runStart = cluster;
      runLength = 1;
    }
    ++taken;
    return true;
  });
  if (failed) return false;
  if (end == ChainEnd::Free || end == ChainEnd::Broken) {
    m_lastError = SystemErrorCode(VolumeFault::BrokenChain);
    return false;
  }
  return flush();
}

std::span<const std::uint8_t> CDriveDevice::ViewClusterChain(std::uint32_t first, std::uint32_t size) {
  if (m_clusterSize == 0 || size == 0 || size % m_clusterSize != 0 || size >= kReadAheadBytes) return {};
  const std::uint32_t clusters = size / m_clusterSize;
  std::uint32_t seen = 0;
  const ChainEnd end = WalkChain(first, [&](std::uint32_t cluster) { return cluster == first + seen++; });
  if (end != ChainEnd::End || seen != clusters) return {};
  Window* window = FindWindow(first);
  if (window == nullptr || first - window->first + clusters > window->count) window = FillWindow(first, clusters);
  if (window == nullptr || first - window->first + clusters > window->count) return {};
  window->lastUse = ++m_windowUses;
  window->used = std::max(window->used, first - window->first + clusters);
  return {window->data + std::size_t(first - window->first) * m_clusterSize, size};
}

// --- read-ahead windows -----------------------------------------------------

std::uint64_t CDriveDevice::ClusterOffset(std::uint32_t cluster) const {
  return (std::uint64_t(Le16(m_bootSector, 14)) + ClusterToSector(cluster)) * m_sectorSize;
}

bool CDriveDevice::ReadRun(std::uint32_t first, std::uint32_t count, std::uint8_t* out) {
  const std::size_t clusterBytes = m_clusterSize;
  if (std::size_t(count) * clusterBytes >= kReadAheadBytes) {
    int error = 0;
    if (m_hVolume && m_hVolume->ReadAt(ClusterOffset(first), out, std::size_t(count) * clusterBytes, error) ==
                         ReadStatus::Ok) {
      return true;
    }
    return ReadClustersOneByOne(first, count, out);
  }
  while (count > 0) {
    Window* window = FindWindow(first);
    if (window == nullptr) window = FillWindow(first, count);
    if (window == nullptr) return ReadClustersOneByOne(first, count, out);
    window->lastUse = ++m_windowUses;
    const std::uint32_t n = std::min(count, window->first + window->count - first);
    window->used = std::max(window->used, first - window->first + n);
    std::memcpy(out, window->data + std::size_t(first - window->first) * clusterBytes, n * clusterBytes);
    out += n * clusterBytes;
    first += n;
    count -= n;
  }
  return true;
}

bool CDriveDevice::ReadClustersOneByOne(std::uint32_t first, std::uint32_t count, std::uint8_t* out) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!ReadCluster(out + std::size_t(i) * m_clusterSize, m_clusterSize, first + i)) return false;
  }
  return true;
}

CDriveDevice::Window* CDriveDevice::FindWindow(std::uint32_t cluster) {
  for (Window& window : m_windows) {
    if (window.count != 0 && cluster >= window.first && cluster - window.first < window.count) return &window;
  }
  return nullptr;
}

bool CDriveDevice::WorthReadingAhead(std::uint32_t cluster) const {
  if (std::uint64_t(cluster) >= std::uint64_t(m_clusterCount) + 2 || cluster >= m_fat.size()) return false;
  const std::uint32_t entry = m_fat[cluster] & kClusterMask;
  return entry != 0 && entry != kBadCluster;
}

CDriveDevice::Window* CDriveDevice::FillWindow(std::uint32_t first, std::uint32_t needed) {
  if (!m_hVolume) return nullptr;
  const std::size_t clusterBytes = m_clusterSize;
  if (clusterBytes > kReadAheadBytes) return nullptr;  // ReadRun reads such clusters by themselves
  const auto most = static_cast<std::uint32_t>(kReadAheadBytes / clusterBytes);
  // As far ahead as the windows held prove worth: while at most half of what
  // they read has been handed out, the distance halves; otherwise it doubles.
  std::uint64_t read = 0;
  std::uint64_t used = 0;
  for (const Window& w : m_windows) {
    read += w.count;
    used += w.used;
  }
  if (read == 0) {
    m_aheadClusters = std::max<std::uint32_t>(1, most / 4);  // a quarter window to begin with
  } else if (used * 2 <= read) {
    m_aheadClusters = std::max<std::uint32_t>(1, m_aheadClusters / 2);
  } else {
    m_aheadClusters = std::min(most, m_aheadClusters * 2);
  }
  const std::uint32_t reach = std::min(most, std::max(needed, m_aheadClusters));
  Window* window = &m_windows[0];
  for (Window& candidate : m_windows) {
    if (candidate.lastUse < window->lastUse) window = &candidate;
  }
  std::uint32_t count = 1;
  while (count < reach && WorthReadingAhead(first + count)) ++count;
  // Never past the end of the source: a short read there would fail the window.
  if (const std::optional<std::uint64_t> end = m_hVolume->Size()) {
    const std::uint64_t offset = ClusterOffset(first);
    while (count > 1 && offset + std::uint64_t(count) * clusterBytes > *end) --count;
  }
  if (!m_windowMemory.Data()) {
    m_windowMemory = PageBlock(kReadAheadWindows * kReadAheadBytes);
    for (std::size_t i = 0; i < kReadAheadWindows; ++i) {
      m_windows[i].data = reinterpret_cast<std::uint8_t*>(m_windowMemory.Data()) + i * kReadAheadBytes;
    }
  }
  window->count = 0;
  window->used = 0;
  int error = 0;
  if (m_hVolume->ReadAt(ClusterOffset(first), window->data, count * clusterBytes, error) != ReadStatus::Ok) {
    return nullptr;
  }
  window->first = first;
  window->count = count;
  return window;
}

std::uint32_t CDriveDevice::GetRootCluster() const { return Le32(m_bootSector, 44); }

void CDriveDevice::Close() { m_hVolume.reset(); }

}  // namespace flopdex
