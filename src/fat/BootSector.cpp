/*
 * Decides from a volume's first sector whether it holds a FAT file system and works out where its
 * regions lie. CheckBootSector reads the fields in order and stops at the first that contradicts
 * the rules, returning a verdict and a sentence that names the field, its offset and its value.
 * When all hold, it returns the layout, counted in sectors from the start of the volume. The
 * serial number and label readers use the same check to learn which of two field positions
 * applies, but still try to answer for a sector that fails it.
 */
#include "fat/BootSector.h"

#include <bit>
#include <string_view>

namespace flopdex {
namespace {

// Cluster counts from which a volume is FAT16, and FAT32 (the FAT standard's rule).
constexpr std::uint64_t kMinFat16Clusters = 4085;
// The first count of the next type: 4084 clusters are still FAT12 and 4085 are FAT16; 65524 are
// FAT16 and 65525 are FAT32.
constexpr std::uint64_t kMinFat32Clusters = 65525;
// Cluster numbers start at 2, so this count ends at number 0x0FFFFFF6, just below the mark for a
// bad cluster, 0x0FFFFFF7.
constexpr std::uint64_t kMaxFat32Clusters = 0x0FFFFFF5;

// Fields are stored low byte first, so the loop runs from the last byte down: 55 AA becomes 0xAA,
// then 0xAA55. Going byte by byte works at odd offsets too. The caller must have checked that the
// sector is long enough.
std::uint32_t Read(std::span<const std::uint8_t> sector, BootField field) {
  std::uint32_t value = 0;
  for (std::size_t i = field.width; i-- > 0;) value = (value << 8) | sector[field.offset + i];
  return value;
}

// The whole field with its padding, as a view into the sector; it must not outlive the sector's
// bytes.
std::string_view Text(std::span<const std::uint8_t> sector, BootField field) {
  return {reinterpret_cast<const char*>(sector.data() + field.offset), field.width};
}

std::string Num(std::uint64_t value) { return std::to_string(value); }

// "the number of FATs (offset 16) is 3"
std::string Is(BootField field, std::uint64_t value) {
  return std::string(field.name) + " (offset " + Num(field.offset) + ") is " + Num(value);
}

// "the 16-bit FAT size (offset 22) and the 32-bit FAT size (offset 36) are both 0"
std::string BothZero(BootField narrow, BootField wide) {
  return std::string(narrow.name) + " (offset " + Num(narrow.offset) + ") and " + wide.name + " (offset " +
         Num(wide.offset) + ") are both 0";
}

// The layout keeps its initial values, so callers may use it only when the verdict is Fat.
BootSectorCheck Refuse(BootVerdict verdict, std::string problem) {
  BootSectorCheck check;
  check.verdict = verdict;
  check.problem = std::move(problem);
  return check;
}

}  // namespace

const char* FatTypeName(FatType type) {
  switch (type) {
    case FatType::Fat12:
      return "FAT12";
    case FatType::Fat16:
      return "FAT16";
    case FatType::Fat32:
      return "FAT32";
  }
  return "FAT";
}

// The two extra entries are the reserved ones before cluster 2. A FAT12 entry takes 12 bits,
// rounded up to whole bytes: 3 clusters make 5 entries, (15 + 1) / 2 = 8 bytes.
std::uint64_t FatLayout::FatBytesInUse() const {
  const std::uint64_t entries = std::uint64_t(clusterCount) + 2;
  switch (type) {
    case FatType::Fat12:
      return (entries * 3 + 1) / 2;
    case FatType::Fat16:
      return entries * 2;
    case FatType::Fat32:
      break;
  }
  return entries * 4;
}

// The order of the checks decides the verdict. Until the sector size is accepted a failure means
// that this is no FAT volume, or not one for this device; after that it means a damaged one, and
// LooksLikeFatBootSector depends on this difference.
BootSectorCheck CheckBootSector(std::span<const std::uint8_t> sector, std::uint32_t deviceSectorSize) {
  using namespace boot;
  if (sector.size() < kBootSectorBytes) {
    return Refuse(BootVerdict::NoFat, "the first sector holds only " + Num(sector.size()) + " bytes");
  }
  // exFAT and NTFS name themselves where FAT keeps its OEM name.
  if (Text(sector, kOemName) == "EXFAT   ") return Refuse(BootVerdict::ExFat, "the volume is exFAT");
  if (Text(sector, kOemName) == "NTFS    ") return Refuse(BootVerdict::Ntfs, "the volume is NTFS");

  const std::uint32_t signature = Read(sector, kBootSignature);
  if (signature != 0xAA55) {
    return Refuse(BootVerdict::NoFat, Is(kBootSignature, signature) + ", not 0xAA55 (55 AA)");
  }
  const std::uint32_t bytesPerSector = Read(sector, kBytesPerSector);
  if (bytesPerSector < 512 || bytesPerSector > 4096 || !std::has_single_bit(bytesPerSector)) {
    return Refuse(BootVerdict::NoFat, Is(kBytesPerSector, bytesPerSector) + ", not a power of two from 512 to 4096");
  }
  // Every offset is counted in the device's sectors: a boot sector that counts
  // in other sectors would be read at the wrong places.
  if (deviceSectorSize != 0 && bytesPerSector != deviceSectorSize) {
    return Refuse(BootVerdict::SectorSize, Is(kBytesPerSector, bytesPerSector) + ", but the device's sectors hold " +
                                               Num(deviceSectorSize) + " bytes");
  }
  const std::uint32_t perCluster = Read(sector, kSectorsPerCluster);
  if (perCluster == 0 || !std::has_single_bit(perCluster)) {
    return Refuse(BootVerdict::Damaged, Is(kSectorsPerCluster, perCluster) + ", not a power of two from 1 to 128");
  }
  const std::uint32_t reserved = Read(sector, kReservedSectors);
  if (reserved == 0) return Refuse(BootVerdict::Damaged, Is(kReservedSectors, 0) + ", not at least 1");
  const std::uint32_t fatCount = Read(sector, kFatCount);
  if (fatCount != 1 && fatCount != 2) {
    return Refuse(BootVerdict::Damaged, Is(kFatCount, fatCount) + ", not 1 or 2");
  }
  const std::uint32_t total16 = Read(sector, kTotalSectors16);
  // The 32-bit field counts only when the 16-bit one is 0; the FAT size below follows the same
  // rule.
  const std::uint64_t total = total16 != 0 ? total16 : Read(sector, kTotalSectors32);
  if (total == 0) {
    return Refuse(BootVerdict::Damaged, BothZero(kTotalSectors16, kTotalSectors32));
  }
  const std::uint32_t fatSize16 = Read(sector, kFatSize16);
  const std::uint32_t fatSize = fatSize16 != 0 ? fatSize16 : Read(sector, kFatSize32);
  if (fatSize == 0) return Refuse(BootVerdict::Damaged, BothZero(kFatSize16, kFatSize32));
  // A 16-bit FAT size marks the FAT12/16 form, with its fixed root region.
  const std::uint32_t rootEntries = Read(sector, kRootEntries);
  if (fatSize16 == 0 && rootEntries != 0) {
    return Refuse(BootVerdict::Damaged, Is(kRootEntries, rootEntries) +
                                            ", not 0 as on FAT32 (the 16-bit FAT size at offset 22 is 0)");
  }
  if (fatSize16 != 0 && rootEntries == 0) {
    return Refuse(BootVerdict::Damaged,
                  Is(kRootEntries, 0) + ", but FAT12 and FAT16 (a 16-bit FAT size at offset 22) need a root region");
  }
  FatLayout layout;
  layout.bytesPerSector = bytesPerSector;
  layout.sectorsPerCluster = perCluster;
  layout.reservedSectors = reserved;
  layout.fatCount = fatCount;
  layout.fatSectors = fatSize;
  layout.totalSectors = total;
  layout.rootEntries = rootEntries;
  // Rounded up to whole sectors of 32-byte entries: 512 entries in 512-byte sectors give (16384 +
  // 511) / 512 = 32. On FAT32, with 0 entries, the result is 0.
  layout.rootSectors = static_cast<std::uint32_t>((std::uint64_t(rootEntries) * 32 + bytesPerSector - 1) / bytesPerSector);
  // Widened to 64 bits before multiplying, as two large FATs can exceed 32 bits. With 1 reserved
  // sector and 2 FATs of 250 sectors the root region starts at 501; 32 root sectors put the data
  // at 533.
  layout.rootStart = std::uint64_t(reserved) + std::uint64_t(fatCount) * fatSize;
  layout.dataStart = layout.rootStart + layout.rootSectors;
  // This must come before the cluster count: `total - dataStart` is unsigned and would wrap to a
  // huge number.
  if (layout.dataStart >= total) {
    return Refuse(BootVerdict::Damaged, "the FATs" + std::string(rootEntries != 0 ? " and the root region" : "") +
                                            " end at sector " + Num(layout.dataStart) + ", past the volume's " +
                                            Num(total) + " sectors (offset " +
                                            Num(total16 != 0 ? kTotalSectors16.offset : kTotalSectors32.offset) + ")");
  }
  // Sectors that fill no whole cluster are dropped: with 128000 sectors, data from 533 and 4
  // sectors per cluster, 127467 / 4 gives 31866 clusters, a FAT16 volume, and 3 sectors are left
  // over.
  const std::uint64_t clusters = (total - layout.dataStart) / perCluster;
  if (clusters == 0) {
    return Refuse(BootVerdict::Damaged, "the volume's " + Num(total - layout.dataStart) +
                                            " sectors after its FATs hold no whole cluster of " + Num(perCluster) +
                                            " sectors (offset 13)");
  }
  // The count alone decides the type. The type text in the sector is not consulted, but the checks
  // that follow require the FAT size to be in the field that this type uses.
  layout.type = clusters < kMinFat16Clusters ? FatType::Fat12
                : clusters < kMinFat32Clusters ? FatType::Fat16
                                               : FatType::Fat32;
  const std::string made = Num(clusters) + " clusters make a " + FatTypeName(layout.type) + " volume";
  if (layout.type == FatType::Fat32 && fatSize16 != 0) {
    return Refuse(BootVerdict::Damaged, Is(kFatSize16, fatSize16) + ", but " + made + ", which keeps it at offset 36");
  }
  if (layout.type != FatType::Fat32 && fatSize16 == 0) {
    return Refuse(BootVerdict::Damaged, Is(kFatSize16, 0) + ", but " + made + ", which keeps its FAT size there");
  }
  if (clusters > kMaxFat32Clusters) {
    return Refuse(BootVerdict::Damaged, Num(clusters) + " clusters are more than FAT32 can number");
  }
  layout.clusterCount = static_cast<std::uint32_t>(clusters);
  const std::uint64_t fatBytes = std::uint64_t(fatSize) * bytesPerSector;
  // A FAT larger than needed is accepted. The 31866 clusters of the example need 31868 * 2 = 63736
  // bytes, and 250 sectors of 512 bytes hold 128000.
  if (fatBytes < layout.FatBytesInUse()) {
    const BootField sizeField = fatSize16 != 0 ? kFatSize16 : kFatSize32;
    return Refuse(BootVerdict::Damaged, Is(sizeField, fatSize) + " sectors, fewer than the " +
                                            Num(layout.FatBytesInUse()) + " bytes that the entries of " +
                                            Num(clusters) + " clusters take on " + FatTypeName(layout.type));
  }
  if (layout.type == FatType::Fat32) {
    const std::uint32_t root = Read(sector, kRootCluster);
    // The last cluster is `clusters + 1`, as numbering starts at 2: 70000 clusters allow 2 to
    // 70001.
    if (root < 2 || root >= clusters + 2) {
      return Refuse(BootVerdict::Damaged, Is(kRootCluster, root) + ", outside clusters 2 to " + Num(clusters + 1));
    }
    layout.rootCluster = root;
  }
  BootSectorCheck check;
  check.verdict = BootVerdict::Fat;
  check.layout = layout;
  return check;
}

// Damaged counts as FAT here, so a volume with a faulty field is still recognised. Passing 0 rules
// out the verdict about the device's sector size.
bool LooksLikeFatBootSector(const std::array<unsigned char, kBootSectorBytes>& sector) {
  const BootVerdict verdict = CheckBootSector(sector, 0).verdict;
  return verdict == BootVerdict::Fat || verdict == BootVerdict::Damaged;
}

namespace {

// Whether the extended fields follow the FAT32 ones.
bool ExtendedFieldsOf32(std::span<const std::uint8_t> sector) {
  // A sector that passes the check is judged by its cluster count. For any other there is no
  // layout, so the type text at the FAT32 position decides, and a damaged volume can still show
  // its serial number and label.
  const BootSectorCheck check = CheckBootSector(sector, 0);
  return check.verdict == BootVerdict::Fat ? check.layout.type == FatType::Fat32
                                           : Text(sector, boot::kTypeText32).substr(0, 5) == "FAT32";
}

}  // namespace

std::uint32_t BootSectorSerial(std::span<const std::uint8_t> sector) {
  using namespace boot;
  if (sector.size() < kBootSectorBytes) return 0;
  const bool fat32 = ExtendedFieldsOf32(sector);
  // Without 0x29 in the signature field the serial number is not taken as present. The result 0
  // therefore stands for a missing number as well as for a stored 0.
  if (Read(sector, fat32 ? kSignature32 : kSignature16) != 0x29) return 0;
  return static_cast<std::uint32_t>(Read(sector, fat32 ? kSerial32 : kSerial16));
}

std::string BootSectorLabel(std::span<const std::uint8_t> sector) {
  using namespace boot;
  if (sector.size() < kBootSectorBytes) return {};
  const bool fat32 = ExtendedFieldsOf32(sector);
  if (Read(sector, fat32 ? kSignature32 : kSignature16) != 0x29) return {};
  std::string label(Text(sector, fat32 ? kLabel32 : kLabel16));
  while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
  for (char& c : label) {
    // Control characters would disturb a line of text. The cast matters where char is signed:
    // bytes from 0x80 up would be negative and be replaced too.
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  // "NO NAME" is what formatting tools write when there is no label. The comparison works because
  // the padding has been removed above.
  return label == "NO NAME" ? std::string() : label;
}

}  // namespace flopdex
