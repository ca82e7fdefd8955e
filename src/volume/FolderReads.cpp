// Folder reads of the raw volume: which folder data a read-ahead window takes
// in, and a folder read that stops at the folder's end record.
//
// On a USB stick every read command costs about a millisecond and the data
// flows at about 30 MB/s, so a command costs as much as some 30 KB of data.
// A window therefore reads on from its own data over the folder data known to
// lie ahead (the folders found so far and not yet read), through gaps shorter
// than kJoinGapBytes, and never over anything else: on a stick filled folder
// by folder the clusters after a folder are files' data.

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "volume/DriveDevice.h"
#include "volume/Entry.h"

namespace flopdex {
namespace {

// FAT links as NextCluster gives them.
constexpr std::uint32_t kBadClusterMark = 0x0FFFFFF7;
constexpr std::uint32_t kEndOfChainMark = 0x0FFFFFF8;

// Whether the records in [from, to) of `data` (`from` at a record's start)
// hold an end record: one whose byte 0 is 0.
bool HoldsEndRecord(const std::uint8_t* data, std::size_t from, std::size_t to) {
  for (std::size_t at = from; at + kRecordSize <= to; at += kRecordSize) {
    if (data[at] == 0) return true;
  }
  return false;
}

}  // namespace

void CDriveDevice::ExpectFolder(std::uint32_t first) {
  const std::uint64_t limit = std::uint64_t(m_clusterCount) + 2;
  if (m_clusterSize == 0 || first < 2 || first >= limit) return;
  if (m_folderData.empty()) m_folderData.assign(static_cast<std::size_t>(limit), false);
  if (m_clusterSize > kFolderPrefixBytes) {
    m_folderData[first] = true;  // its first sectors: where the records of most folders end
    return;
  }
  // Every cluster of the chain, as far as the chain is sound (the folder's own
  // read checks it again); at most a folder's largest size.
  std::uint32_t cluster = first;
  for (std::uint64_t n = 0; n < limit && n * m_clusterSize < 65536ull * kRecordSize; ++n) {
    if (m_folderData[cluster]) return;  // known already (or a loop)
    m_folderData[cluster] = true;
    cluster = NextCluster(cluster);
    if (cluster < 2 || cluster >= limit) return;
  }
}

void CDriveDevice::ForgetFolderData(std::uint32_t cluster) {
  if (cluster < m_folderData.size()) m_folderData[cluster] = false;
}

std::uint64_t CDriveDevice::PlanWindowEnd(std::uint64_t start, std::uint64_t end) const {
  if (m_folderData.empty() || m_clusterSize == 0) return end;
  const std::uint64_t dataStart = ClusterOffset(2);
  if (end < dataStart) return end;
  const std::uint32_t known = std::min(m_clusterSize, kFolderPrefixBytes);
  // From the first cluster that starts at or after `end`, in disk order.
  std::uint64_t cluster = 2 + (end - dataStart + m_clusterSize - 1) / m_clusterSize;
  for (; cluster < m_folderData.size(); ++cluster) {
    const std::uint64_t at = ClusterOffset(static_cast<std::uint32_t>(cluster));
    if (at - end >= kJoinGapBytes) break;  // the gap would cost more than a command
    if (!m_folderData[cluster]) continue;
    if (at + known - start > kReadAheadBytes) break;
    end = at + known;
  }
  return end;
}

bool CDriveDevice::ReadPieceByClusters(std::uint32_t cluster, std::uint32_t offset, std::uint32_t length,
                                       std::uint8_t* data, std::size_t& filled, bool& ended) {
  while (length > 0) {
    cluster += offset / m_clusterSize;
    offset %= m_clusterSize;
    const std::uint32_t n = std::min(length, m_clusterSize - offset);
    if (!ReadSectors(data + filled, n, ClusterToSector(cluster) + offset / m_sectorSize)) return false;
    filled += n;
    if (HoldsEndRecord(data, filled - n, filled)) {
      ended = true;
      return true;
    }
    length -= n;
    offset += n;
  }
  return true;
}

std::uint32_t CDriveDevice::SoundChainBytes(std::uint32_t first, std::uint32_t most) const {
  const std::uint64_t limit = std::uint64_t(m_clusterCount) + 2;
  if (m_clusterSize == 0 || first < 2 || first >= limit) return 0;
  // At most `most` bytes of clusters are walked, so the clusters met are few
  // (a folder's largest size over the cluster size), whatever the volume's size.
  std::unordered_set<std::uint32_t> seen;
  std::uint64_t bytes = 0;
  std::uint32_t cluster = first;
  while (cluster >= 2 && cluster < limit && !seen.contains(cluster) && bytes + m_clusterSize <= most) {
    const std::uint32_t link = NextCluster(cluster);
    if (link == 0 || link == 1 || link == kBadClusterMark) break;  // not in use: its data is no folder's
    seen.insert(cluster);
    bytes += m_clusterSize;
    if (link >= kEndOfChainMark) break;
    cluster = link;
  }
  return static_cast<std::uint32_t>(bytes);
}

CDriveDevice::FolderData CDriveDevice::ReadFolder(std::uint32_t first, std::uint32_t size, PageBlock& scratch) {
  if (m_clusterSize == 0 || size == 0 || !m_hVolume) return {{}, false};
  // The chain's runs of consecutive clusters, as far as `size` goes; the size
  // query found the chain sound.
  struct Run {
    std::uint32_t first;
    std::uint32_t count;
  };
  std::vector<Run> runs;
  const std::uint32_t clusters = (size + m_clusterSize - 1) / m_clusterSize;
  std::uint32_t cluster = first;
  for (std::uint32_t i = 0; i < clusters; ++i) {
    if (!runs.empty() && runs.back().first + runs.back().count == cluster) {
      ++runs.back().count;
    } else {
      runs.push_back({cluster, 1});
    }
    ForgetFolderData(cluster);
    cluster = NextCluster(cluster);
  }

  std::uint8_t* data = nullptr;  // in scratch, once a piece is copied there
  std::size_t filled = 0;
  bool ended = false;
  for (const Run& run : runs) {
    if (ended) break;
    const std::uint64_t runBytes = std::min<std::uint64_t>(std::uint64_t(run.count) * m_clusterSize, size - filled);
    std::uint64_t inRun = 0;
    while (inRun < runBytes) {
      // A large first cluster is read from its first kFolderPrefixBytes on, then
      // in pieces of twice what is in hand up to its end, as far as records go.
      std::uint64_t piece = runBytes - inRun;
      if (filled < m_clusterSize && m_clusterSize > kFolderPrefixBytes) {
        piece = std::min<std::uint64_t>(piece, filled == 0 ? kFolderPrefixBytes : m_clusterSize - filled);
        piece = std::min<std::uint64_t>(piece, std::max<std::uint64_t>(kFolderPrefixBytes, 2 * filled));
      }
      const std::uint64_t offset = ClusterOffset(run.first) + inRun;
      const auto length = static_cast<std::uint32_t>(piece);
      bool windowFailed = false;
      if (filled == 0 && length <= kReadAheadBytes) {
        // The first piece is looked at where its window holds it.
        Window* window = FindWindow(offset);
        if (window == nullptr || offset + length > window->offset + window->length) window = FillWindow(offset, length);
        windowFailed = window == nullptr;
        if (window != nullptr) {
          window->lastUse = ++m_windowUses;
          const std::uint8_t* view = window->data + (offset - window->offset);
          if (length == size || HoldsEndRecord(view, 0, length)) return {std::span<const std::uint8_t>(view, length), true};
        }
      }
      if (data == nullptr) {
        if (scratch.Size() < size) scratch = PageBlock(size);
        data = reinterpret_cast<std::uint8_t*>(scratch.Data());
      }
      bool read = false;
      if (windowFailed) {
        read = false;
      } else if (length >= kReadAheadBytes) {
        int error = 0;
        read = m_hVolume->ReadAt(offset, data + filled, length, error) == ReadStatus::Ok;
      } else {
        read = CopyThroughWindows(offset, length, data + filled);
      }
      if (read) {
        ended = HoldsEndRecord(data, filled, filled + length);
        filled += length;
      } else if (!ReadPieceByClusters(run.first, static_cast<std::uint32_t>(inRun), length, data, filled, ended)) {
        // Cluster by cluster: a failure is reported for its cluster, and
        // nothing past the end record is read. What came before it stays.
        return {std::span<const std::uint8_t>(data, filled), false};
      }
      inRun += length;
      if (ended) break;
    }
  }
  return {std::span<const std::uint8_t>(data, filled), true};
}

}  // namespace flopdex
