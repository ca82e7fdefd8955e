#include "volume/DriveDevice.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "common/Diagnostics.h"
#include "common/Text.h"

namespace flopdex {
namespace {

constexpr std::uint32_t kFirstEndMark = 0x0FFFFFF8;
constexpr std::uint32_t kBadCluster = 0x0FFFFFF7;

constexpr char kNotReadable[] = "The volume cannot be read";
constexpr char kVolumeInfoFailed[] = "Error reading the volume information";

struct DeviceState {
  std::unique_ptr<CDriveDevice> instance;
  std::u16string letter;
  VolumeSource source;
  std::string lastOpenFailure;
  VolumeRefusal lastRefusal;
};

// The device of the threads that have no scope of their own (the window's
// thread, the command line), and the one of the current thread's
// CDriveDevice::ThreadScope. The thread's pointer is all that is
// thread_local: a thread_local with a destructor is run at a thread's end by
// mingw-w64's run time on storage it may have freed already, so the state of
// a load's thread lives in its scope and goes with it.
DeviceState& ProcessState() {
  static DeviceState state;
  return state;
}
thread_local DeviceState* t_state = nullptr;

DeviceState& State() { return t_state != nullptr ? *t_state : ProcessState(); }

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

// --- the thread's device ---------------------------------------------------

struct CDriveDevice::ThreadScope::Owned {
  DeviceState state;
  DeviceState* outer = nullptr;
};

CDriveDevice::ThreadScope::ThreadScope() : m_owned(std::make_unique<Owned>()) {
  m_owned->outer = t_state;
  t_state = &m_owned->state;
}

CDriveDevice::ThreadScope::~ThreadScope() {
  ReleaseInstance();
  t_state = m_owned->outer;
}

// Only stores the values. An instance that is already open keeps its old source until
// ReleaseInstance.
void CDriveDevice::SetDriveLetter(std::u16string letter, VolumeSource source) {
  DeviceState& state = State();
  state.letter = std::move(letter);
  state.source = std::move(source);
}

CDriveDevice* CDriveDevice::GetInstance() {
  DeviceState& state = State();
  if (state.instance) return state.instance.get();
  state.lastRefusal = VolumeRefusal{};
  try {
    state.instance = std::make_unique<CDriveDevice>(state.letter, state.source);
    state.lastOpenFailure.clear();
  } catch (const VolumeOpenError& e) {
    state.lastOpenFailure = e.what();
    state.lastRefusal = e.Refusal();
  } catch (const std::exception& e) {
    state.lastOpenFailure = e.what();
  } catch (...) {
    state.lastOpenFailure = "Error Creating accessing the volume";
  }
  return state.instance.get();
}

// Forgets the letter and source as well, so GetInstance returns null until SetDriveLetter supplies
// a new source. The last failure text is kept.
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

std::u16string CDriveDevice::LastRefusal() { return State().lastRefusal.Text(); }
VolumeRefusal CDriveDevice::LastVolumeRefusal() { return State().lastRefusal; }

std::u16string VolumeRefusal::Text() const {
  if (pattern.empty()) return {};
  return FormatText(Tr(pattern), {first, second});
}

// --- opening ---------------------------------------------------------------

CDriveDevice::CDriveDevice(const std::u16string& letter, const VolumeSource& source) : m_mountRoot(source.mountRoot) {
  // Preset so that a source without an opener still reports an error code.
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
  bool fromBootSector = false;
  if (!sectorSize && error == 0) {
    // The first 512 bytes (no sector is smaller) hold the field, and are the
    // boot sector itself when the sectors are that large: one read for both.
    m_firstBytes.resize(512);
    if (m_hVolume->ReadAt(0, m_firstBytes.data(), m_firstBytes.size(), error) != ReadStatus::Ok) {
      m_firstBytes.clear();
      error = 0;
    }
    std::uint8_t field[2] = {};
    if (!m_firstBytes.empty()) {
      sectorSize = static_cast<std::uint32_t>(m_firstBytes[11] | (m_firstBytes[12] << 8));
      fromBootSector = true;
    } else if (m_hVolume->ReadAt(11, field, sizeof field, error) == ReadStatus::Ok) {
      sectorSize = static_cast<std::uint32_t>(field[0] | (field[1] << 8));
      fromBootSector = true;
    }
  }
  if (!sectorSize) {
    m_lastError = error;
    DiagPrintf("Error querying the sector size (Error=0x%X)\n", Hex(error));
    throw VolumeOpenError(kVolumeInfoFailed);
  }
  m_sectorSize = *sectorSize;
  DiagPrintf("Sector size is %d bytes\n", static_cast<int>(m_sectorSize));
  const bool sane = m_sectorSize >= 512 && m_sectorSize <= 4096 && std::has_single_bit(m_sectorSize);
  if (!sane && fromBootSector) {
    // No sector size to be had: the first sector tells what the image holds
    // (exFAT, NTFS, no FAT volume), checked without a device's size.
    std::vector<std::uint8_t> sector;
    m_sectorSize = kBootSectorBytes;
    if (!ReadBootSector(sector)) throw VolumeOpenError(kVolumeInfoFailed);
    m_sectorSize = 0;
    CheckLayout(sector);
  }
  if (!sane) {
    DiagPrintf("%s: the device's sector size is %u bytes, not a power of two from 512 to 4096\n", kNotReadable,
               m_sectorSize);
    throw VolumeOpenError(kNotReadable);
  }
  std::vector<std::uint8_t> sector;
  if (!ReadBootSector(sector)) throw VolumeOpenError(kVolumeInfoFailed);
  CheckLayout(sector);
  if (!ReadFAT()) throw VolumeOpenError(kVolumeInfoFailed);
  m_clusterSize = m_layout.ClusterSize();
}

bool CDriveDevice::ReadBootSector(std::vector<std::uint8_t>& sector) {
  DiagPrintf("Boot sector size = %d Bytes\n", static_cast<int>(kBootSectorSize));
  sector.assign(std::max<std::size_t>(m_sectorSize, kBootSectorBytes), 0);
  int error = 0;
  if (m_firstBytes.size() >= sector.size()) {
    std::copy_n(m_firstBytes.begin(), sector.size(), sector.begin());
    std::copy_n(m_firstBytes.begin(), kBootSectorSize, m_bootSector.begin());
    return true;
  }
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

// The rules FAT drivers mount by (fat/BootSector): a FAT12, FAT16 or FAT32
// layout whose FATs and root folder lie inside the volume.
void CDriveDevice::CheckLayout(std::span<const std::uint8_t> sector) {
  const BootSectorCheck check = CheckBootSector(sector, m_sectorSize);
  VolumeRefusal refusal;
  switch (check.verdict) {
    case BootVerdict::Fat:
      m_layout = check.layout;
      m_clusterCount = m_layout.clusterCount;
      return;
    case BootVerdict::ExFat:
    case BootVerdict::Ntfs:
      refusal.pattern = kForeignVolume;
      refusal.first = check.verdict == BootVerdict::ExFat ? u"exFAT" : u"NTFS";
      break;
    case BootVerdict::NoFat:
      refusal.pattern = kNoFatVolume;
      break;
    case BootVerdict::SectorSize:
      refusal.pattern = kSectorSizeVolume;
      refusal.first = Utf8ToWide(std::to_string(sector[11] | (sector[12] << 8)));
      refusal.second = Utf8ToWide(std::to_string(m_sectorSize));
      break;
    case BootVerdict::Damaged:
      refusal.pattern = kDamagedVolume;
      refusal.first = Utf8ToWide(check.problem);
      break;
  }
  DiagPrintf("%s: %s\n", kNotReadable, check.problem.c_str());
  throw VolumeOpenError(WideToUtf8(FormatText(refusal.pattern, {refusal.first, refusal.second})), refusal);
}

// The first FAT, as far as it numbers clusters of the volume (the entries for
// clusters 0 and 1 and one per data cluster, to the end of their last sector):
// FAT12 and FAT16 in one read, FAT32 its first piece (the rest as chains need
// it, HoldFatEntry).
bool CDriveDevice::ReadFAT() {
  DiagPrintf("Reading FATs Data...");
  const std::uint64_t length = (m_layout.FatBytesInUse() + m_sectorSize - 1) / m_sectorSize * m_sectorSize;
  const std::uint64_t offset = std::uint64_t(m_layout.reservedSectors) * m_sectorSize;
  const bool wide = m_layout.type == FatType::Fat32;
  bool ok = false;
  const std::optional<std::uint64_t> sourceSize = m_hVolume->Size();
  if (sourceSize && (offset > *sourceSize || length > *sourceSize - offset)) {
    // The source ends inside the FAT: the read would come up short.
    m_lastError = SystemErrorCode(VolumeFault::EndOfData);
    DiagPrintf("Error reading from the device, Code: 0x%X\n", Hex(m_lastError));
  } else if (wide) {
    // Fresh pages of the system's, zero already: the FAT is megabytes on a
    // large volume, and this memory costs few page faults.
    m_fatMemory = PageBlock(static_cast<std::size_t>(length));
    m_fat = std::span<std::uint32_t>(reinterpret_cast<std::uint32_t*>(m_fatMemory.Data()),
                                     static_cast<std::size_t>(length / 4));
    m_fatLength = length;
    const std::size_t pieces = static_cast<std::size_t>((length + kFatPieceBytes - 1) / kFatPieceBytes);
    m_fatPieces.state.assign(pieces, Piece::Unread);
    m_fatPieces.errors.assign(pieces, 0);
    ok = ReadFatPieces(0, 1);
  } else {
    // At most 96 KiB (FAT12) or 128 KiB (FAT16), widened once into the table.
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(length));
    ok = ReadSectors(stored.data(), stored.size(), 0);
    if (ok) WidenFat(stored);
  }
  DiagPrintf("DONE!\n");
  if (!ok) {
    m_fat = {};
    m_fatMemory = PageBlock();
    m_fatPieces = FatPieces();
    return false;
  }
  return true;
}

bool CDriveDevice::ReadFatPieces(std::size_t first, std::size_t count) const {
  auto bytesOf = [this](std::size_t piece, std::size_t n) {
    const std::uint64_t begin = std::uint64_t(piece) * kFatPieceBytes;
    return static_cast<std::size_t>(std::min<std::uint64_t>(m_fatLength, begin + std::uint64_t(n) * kFatPieceBytes) -
                                    begin);
  };
  auto at = [this](std::size_t piece) { return reinterpret_cast<std::uint8_t*>(m_fat.data()) + piece * kFatPieceBytes; };
  auto sectorOf = [this](std::size_t piece) {
    return static_cast<std::uint32_t>(std::uint64_t(piece) * kFatPieceBytes / m_sectorSize);
  };
  auto held = [this](std::size_t piece, std::size_t n) {
    for (std::size_t p = piece; p < piece + n; ++p) {
      m_fatPieces.state[p] = Piece::Held;
      if constexpr (std::endian::native == std::endian::big) {
        auto* entries = m_fat.data() + p * (kFatPieceBytes / 4);
        const std::size_t end = std::min(m_fat.size(), (p + 1) * (kFatPieceBytes / 4)) - p * (kFatPieceBytes / 4);
        for (std::size_t i = 0; i < end; ++i) entries[i] = __builtin_bswap32(entries[i]);
      }
    }
    m_fatPieces.held += n;
  };
  // Several pieces in one read; when that fails, the first by itself, so that
  // a failure is reported (and kept) for the piece that is needed, and the
  // others are read when they are.
  if (count > 1 && m_hVolume) {
    int error = 0;
    const std::uint64_t offset = (std::uint64_t(m_layout.reservedSectors) + sectorOf(first)) * m_sectorSize;
    if (m_hVolume->ReadAt(offset, at(first), bytesOf(first, count), error) == ReadStatus::Ok) {
      held(first, count);
      return true;
    }
  }
  if (!ReadSectors(at(first), bytesOf(first, 1), sectorOf(first))) {
    m_fatPieces.state[first] = Piece::Failed;
    m_fatPieces.errors[first] = m_lastError;
    return false;
  }
  held(first, 1);
  return true;
}

bool CDriveDevice::HoldFatEntry(std::uint32_t cluster) const {
  if (m_fatPieces.state.empty()) return true;
  const std::size_t piece = std::size_t(cluster) * 4 / kFatPieceBytes;
  if (m_fatPieces.state[piece] == Piece::Unread) {
    std::size_t count = 1;
    const std::size_t most = std::clamp<std::size_t>(m_fatPieces.held, 1, kFatPiecesPerRead);
    while (count < most && piece + count < m_fatPieces.state.size() &&
           m_fatPieces.state[piece + count] == Piece::Unread) {
      ++count;
    }
    ReadFatPieces(piece, count);
  }
  if (m_fatPieces.state[piece] == Piece::Held) return true;
  m_lastError = m_fatPieces.errors[piece];
  m_fatPieces.failedInWalk = true;
  return false;
}

void CDriveDevice::WidenFat(std::span<const std::uint8_t> stored) {
  const std::size_t entries = std::size_t(m_clusterCount) + 2;
  m_fatMemory = PageBlock(entries * 4);
  m_fat = std::span<std::uint32_t>(reinterpret_cast<std::uint32_t*>(m_fatMemory.Data()), entries);
  const bool twelve = m_layout.type == FatType::Fat12;
  // End marks and the bad mark take their FAT32 values; every other value is a
  // cluster number as it stands (those past the last cluster stay broken links).
  const std::uint32_t firstEnd = twelve ? 0xFF8 : 0xFFF8;
  const std::uint32_t bad = twelve ? 0xFF7 : 0xFFF7;
  for (std::size_t n = 0; n < entries; ++n) {
    std::uint32_t value = 0;
    if (twelve) {
      // Two entries in three bytes: entry n at byte n + n/2, the low 12 bits
      // of that 16-bit value for even n, the high 12 for odd n.
      const std::size_t at = n + n / 2;
      const std::uint32_t pair = stored[at] | (std::uint32_t(stored[at + 1]) << 8);
      value = (n % 2 == 0) ? (pair & 0xFFF) : (pair >> 4);
    } else {
      value = stored[2 * n] | (std::uint32_t(stored[2 * n + 1]) << 8);
    }
    if (value >= firstEnd) {
      value = kEndOfChain;
    } else if (value == bad) {
      value = kBadCluster;
    }
    m_fat[n] = value;
  }
}

// --- reads -----------------------------------------------------------------

bool CDriveDevice::ReadSectors(void* buffer, std::size_t length, std::uint32_t sector) const {
  int error = SystemErrorCode(VolumeFault::NoSource);
  ReadStatus status = ReadStatus::SeekFailed;
  if (m_hVolume) {
    const std::uint64_t offset = (std::uint64_t(m_layout.reservedSectors) + sector) * m_sectorSize;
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
  return static_cast<std::uint32_t>(m_layout.dataStart - m_layout.reservedSectors) +
         (cluster - 2) * m_layout.sectorsPerCluster;
}

bool CDriveDevice::ReadCluster(void* buffer, std::size_t length, std::uint32_t cluster) {
  // Clusters 0 and 1 would map to places before the data area. With 65525 clusters the last valid
  // number is 65526.
  if (cluster < 2 || std::uint64_t(cluster) >= std::uint64_t(m_clusterCount) + 2) {
    m_lastError = SystemErrorCode(VolumeFault::InvalidArgument);
    DiagPrintf("Failed accesing sector number %d - SetPointer FAILED! 0x%X\n",
               static_cast<int>(ClusterToSector(cluster)), Hex(m_lastError));
    return false;
  }
  return ReadSectors(buffer, length, ClusterToSector(cluster));
}

std::uint32_t CDriveDevice::NextCluster(std::uint32_t cluster) const {
  if (cluster >= m_fat.size()) return 0;
  if (!HoldFatEntry(cluster)) return kBadCluster;
  return m_fat[cluster] & kClusterMask;
}

template <typename Visit>
CDriveDevice::ChainEnd CDriveDevice::WalkChain(std::uint32_t first, Visit&& visit) const {
  const std::uint64_t limit = std::min<std::uint64_t>(std::uint64_t(m_clusterCount) + 2, FatEntries());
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
    cluster = NextCluster(cluster);
  }
}

bool CDriveDevice::ReadClusterChain(std::uint32_t first, void* buffer, std::uint32_t& size) {
  if (m_clusterSize == 0) {
    size = 0;
    return buffer == nullptr;
  }
  m_fatPieces.failedInWalk = false;
  if (buffer == nullptr) {
    std::uint64_t count = 0;
    const ChainEnd end = WalkChain(first, [&count](std::uint32_t) {
      ++count;
      return true;
    });
    if (m_fatPieces.failedInWalk) {
      size = 0;
      return false;
    }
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
    // A piece of the FAT that cannot be read keeps the error of its read.
    if (!m_fatPieces.failedInWalk) m_lastError = SystemErrorCode(VolumeFault::BrokenChain);
    return false;
  }
  return flush();
}

// --- read-ahead windows -----------------------------------------------------

std::uint64_t CDriveDevice::ClusterOffset(std::uint32_t cluster) const {
  return (std::uint64_t(m_layout.reservedSectors) + ClusterToSector(cluster)) * m_sectorSize;
}

bool CDriveDevice::ReadRun(std::uint32_t first, std::uint32_t count, std::uint8_t* out) {
  const std::size_t bytes = std::size_t(count) * m_clusterSize;
  if (bytes >= kReadAheadBytes) {
    int error = 0;
    if (m_hVolume && m_hVolume->ReadAt(ClusterOffset(first), out, bytes, error) == ReadStatus::Ok) return true;
    return ReadClustersOneByOne(first, count, out);
  }
  if (CopyThroughWindows(ClusterOffset(first), static_cast<std::uint32_t>(bytes), out)) return true;
  return ReadClustersOneByOne(first, count, out);
}

bool CDriveDevice::CopyThroughWindows(std::uint64_t offset, std::uint32_t length, std::uint8_t* out) {
  while (length > 0) {
    Window* window = FindWindow(offset);
    if (window == nullptr) window = FillWindow(offset, length);
    if (window == nullptr) return false;
    window->lastUse = ++m_windowUses;
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, window->offset + window->length - offset));
    std::memcpy(out, window->data + (offset - window->offset), n);
    out += n;
    offset += n;
    length -= n;
  }
  return true;
}

// Stops at the first cluster that fails, whose code is then in m_lastError; the clusters before it
// are already in `out`.
bool CDriveDevice::ReadClustersOneByOne(std::uint32_t first, std::uint32_t count, std::uint8_t* out) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!ReadCluster(out + std::size_t(i) * m_clusterSize, m_clusterSize, first + i)) return false;
  }
  return true;
}

CDriveDevice::Window* CDriveDevice::FindWindow(std::uint64_t offset) {
  for (Window& window : m_windows) {
    if (window.length != 0 && offset >= window.offset && offset - window.offset < window.length) return &window;
  }
  return nullptr;
}

CDriveDevice::Window* CDriveDevice::FillWindow(std::uint64_t offset, std::uint32_t needed) {
  if (!m_hVolume || needed == 0 || needed > kReadAheadBytes) return nullptr;
  std::uint64_t end = PlanWindowEnd(offset, offset + needed);
  // Never past the end of the source: a short read there would fail the window.
  if (const std::optional<std::uint64_t> size = m_hVolume->Size()) end = std::max(offset + needed, std::min(end, *size));
  Window* window = &m_windows[0];
  for (Window& candidate : m_windows) {
    if (candidate.lastUse < window->lastUse) window = &candidate;
  }
  if (!m_windowMemory.Data()) {
    m_windowMemory = PageBlock(kReadAheadWindows * kReadAheadBytes);
    for (std::size_t i = 0; i < kReadAheadWindows; ++i) {
      m_windows[i].data = reinterpret_cast<std::uint8_t*>(m_windowMemory.Data()) + i * kReadAheadBytes;
    }
  }
  window->length = 0;
  const auto length = static_cast<std::uint32_t>(end - offset);
  int error = 0;
  if (m_hVolume->ReadAt(offset, window->data, length, error) != ReadStatus::Ok) return nullptr;
  window->offset = offset;
  window->length = length;
  return window;
}

std::uint32_t CDriveDevice::GetRootCluster() const { return m_layout.rootCluster; }

std::uint32_t CDriveDevice::RootRegionSize() const { return m_layout.rootSectors * m_sectorSize; }

bool CDriveDevice::ReadRootRegion(void* buffer) {
  return ReadSectors(buffer, RootRegionSize(),
                     static_cast<std::uint32_t>(m_layout.rootStart - m_layout.reservedSectors));
}

// Also ends any lock the source holds on the volume. The loaded FAT stays in memory, but
// ReadSectors fails from here on.
void CDriveDevice::Close() { m_hVolume.reset(); }

}  // namespace flopdex
