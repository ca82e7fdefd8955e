/*
 * Finds where a file in a FAT volume's root folder begins, reading the raw volume instead of going
 * through the system's file calls. The name is first brought into the form a folder record stores,
 * and the boot sector then gives the layout. FAT12 and FAT16 have a root folder of fixed size that
 * is read in one piece, while on FAT32 it is a chain of clusters followed through the FAT. Both
 * ways share one record scan, whose three outcomes tell the caller whether to go on.
 */
#include "slotfiles/RootFileCluster.h"

#include <algorithm>
#include <array>
#include <vector>

#include "fat/BootSector.h"

namespace flopdex {
namespace {

constexpr std::size_t kRecord = 32;
// A root folder holds at most 65,536 records; so many are looked at, no more.
constexpr std::uint64_t kMostRootBytes = 65536 * kRecord;

// Changes ASCII letters only, whatever the locale; bytes above 0x7F pass unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "SELECTOR.ADF" as a record stores it: "SELECTORADF"; empty when the name
// is no 8.3 name.
std::string ShortName(std::string_view name) {
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return {};
  // Blanks fill the unused places, and the extension starts at index 8: "HXCSDFE.CFG" becomes
  // "HXCSDFE CFG".
  std::string stored(11, ' ');
  std::transform(base.begin(), base.end(), stored.begin(), Upper);
  std::transform(ext.begin(), ext.end(), stored.begin() + 8, Upper);
  return stored;
}

enum class Scan { Found, Ended, Going };

// Looks through the records of `data`: the file's first cluster, or where the
// folder ended.
Scan ScanRecords(std::span<const std::uint8_t> data, const std::string& name, bool lowHalfOnly,
                 std::uint32_t& cluster) {
  for (std::size_t at = 0; at + kRecord <= data.size(); at += kRecord) {
    const std::uint8_t* r = data.data() + at;
    // A first byte of 0 means that neither this record nor a later one is in use.
    if (r[0] == 0) return Scan::Ended;
    const std::uint8_t attributes = r[11];
    // Passes over deleted records (0xE5), parts of long names (0x0F), and volume labels (0x08) or
    // folders (0x10).
    if (r[0] == 0xE5 || (attributes & 0x3F) == 0x0F || (attributes & 0x18) != 0) continue;
    if (!std::equal(name.begin(), name.end(), r, [](char a, std::uint8_t b) { return a == Upper(static_cast<char>(b)); })) {
      continue;
    }
    // Little-endian: the bytes 34 12 give 0x1234. An empty file has 0 here, which callers cannot
    // tell from a file that was not found.
    cluster = std::uint32_t(r[26]) | (std::uint32_t(r[27]) << 8);
    if (!lowHalfOnly) cluster |= (std::uint32_t(r[20]) << 16) | (std::uint32_t(r[21]) << 24);
    return Scan::Found;
  }
  return Scan::Going;
}

bool ReadBytes(IByteSource& volume, std::uint64_t offset, std::vector<std::uint8_t>& into) {
  int error = 0;
  return volume.ReadAt(offset, into.data(), into.size(), error) == ReadStatus::Ok;
}

}  // namespace

std::uint32_t RootFileFirstCluster(IByteSource& volume, std::span<const std::uint8_t> bootSector,
                                   std::string_view fileName) {
  const std::string name = ShortName(fileName);
  if (name.empty() || bootSector.size() < kBootSectorBytes) return 0;
  const std::uint32_t bytesPerSector = std::uint32_t(bootSector[11]) | (std::uint32_t(bootSector[12]) << 8);
  const BootSectorCheck check = CheckBootSector(bootSector, bytesPerSector);
  if (check.verdict != BootVerdict::Fat) return 0;
  const FatLayout& l = check.layout;
  std::uint32_t cluster = 0;
  if (l.type != FatType::Fat32) {
    std::vector<std::uint8_t> root(std::size_t(l.rootSectors) * l.bytesPerSector);
    if (!ReadBytes(volume, l.rootStart * l.bytesPerSector, root)) return 0;
    return ScanRecords(root, name, true, cluster) == Scan::Found ? cluster : 0;
  }
  // FAT32: the root folder's chain, cluster by cluster, through the first FAT.
  std::vector<std::uint8_t> data(l.ClusterSize());
  std::vector<std::uint8_t> link(4);
  std::uint32_t at = l.rootCluster;
  // Clusters are numbered from 2, so 0, 1 and the end-of-chain marks leave the loop. The byte
  // limit of 2 MiB ends a chain that runs in a circle: with 4096-byte clusters, after 512 rounds.
  for (std::uint64_t read = 0; read < kMostRootBytes && at >= 2 && at < l.clusterCount + 2; read += data.size()) {
    if (!ReadBytes(volume, (l.dataStart + std::uint64_t(at - 2) * l.sectorsPerCluster) * l.bytesPerSector, data)) {
      return 0;
    }
    switch (ScanRecords(data, name, false, cluster)) {
      case Scan::Found:
        return cluster;
      case Scan::Ended:
        return 0;
      case Scan::Going:
        break;
    }
    // Each link takes 4 bytes, so that of cluster 5 starts 20 bytes into the FAT.
    if (!ReadBytes(volume, std::uint64_t(l.reservedSectors) * l.bytesPerSector + std::uint64_t(at) * 4, link)) return 0;
    // The top four bits of a FAT32 link are reserved and not part of the cluster number.
    at = (std::uint32_t(link[0]) | (std::uint32_t(link[1]) << 8) | (std::uint32_t(link[2]) << 16) |
          (std::uint32_t(link[3]) << 24)) &
         0x0FFFFFFF;
  }
  return 0;
}

}  // namespace flopdex
