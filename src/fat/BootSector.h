#pragma once
// The boot sector of a FAT12, FAT16 or FAT32 volume, read once into a named
// structure. The fields and their offsets are listed here and nowhere else;
// CheckBootSector applies one rule per field, as FAT drivers mount by, and
// gives either the volume's layout or the first rule broken, in words that
// name the field, its offset, its value and the rule.
//
// The type follows from the count of data clusters alone (below 4,085
// FAT12, below 65,525 FAT16, else FAT32); the type text at offset 54 or 82 is
// only a label. FAT12 and FAT16 keep their root folder in a fixed region
// right after the FATs; FAT32 keeps it in a cluster chain.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace flopdex {

// A field of the boot sector: little-endian, `width` bytes at `offset`.
struct BootField {
  const char* name;
  std::uint16_t offset;
  std::uint8_t width;
};

namespace boot {
inline constexpr BootField kBytesPerSector{"the bytes per sector", 11, 2};
inline constexpr BootField kSectorsPerCluster{"the sectors per cluster", 13, 1};
inline constexpr BootField kReservedSectors{"the reserved sector count", 14, 2};
inline constexpr BootField kFatCount{"the number of FATs", 16, 1};
inline constexpr BootField kRootEntries{"the root entry count", 17, 2};
inline constexpr BootField kTotalSectors16{"the 16-bit sector count", 19, 2};
inline constexpr BootField kFatSize16{"the 16-bit FAT size", 22, 2};
inline constexpr BootField kTotalSectors32{"the 32-bit sector count", 32, 4};
inline constexpr BootField kFatSize32{"the 32-bit FAT size", 36, 4};
inline constexpr BootField kRootCluster{"the root folder's cluster", 44, 4};
// The extended fields: after the BPB on FAT12/16, after the FAT32 fields on FAT32.
inline constexpr BootField kSignature16{"the extended boot signature", 38, 1};
inline constexpr BootField kSerial16{"the volume serial number", 39, 4};
inline constexpr BootField kLabel16{"the volume label", 43, 11};
inline constexpr BootField kTypeText16{"the file-system type", 54, 8};
inline constexpr BootField kSignature32{"the extended boot signature", 66, 1};
inline constexpr BootField kSerial32{"the volume serial number", 67, 4};
inline constexpr BootField kLabel32{"the volume label", 71, 11};
inline constexpr BootField kTypeText32{"the file-system type", 82, 8};
// The OEM name, where exFAT and NTFS write their own names.
inline constexpr BootField kOemName{"the OEM name", 3, 8};
inline constexpr BootField kBootSignature{"the boot signature", 510, 2};
}  // namespace boot

// The bytes of the first sector that the checks read.
inline constexpr std::size_t kBootSectorBytes = 512;

enum class FatType : std::uint8_t { Fat12, Fat16, Fat32 };

// "FAT12", "FAT16", "FAT32".
const char* FatTypeName(FatType type);

// The volume as its boot sector describes it. Sector numbers are absolute
// (sector 0 is the boot sector).
struct FatLayout {
  FatType type = FatType::Fat32;
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t reservedSectors = 0;  // the first FAT starts here
  std::uint32_t fatCount = 0;
  std::uint32_t fatSectors = 0;  // of one FAT
  std::uint64_t totalSectors = 0;
  std::uint32_t rootEntries = 0;   // FAT12/16: records of the fixed root region; 0 on FAT32
  std::uint32_t rootSectors = 0;   // FAT12/16: sectors of the root region, rounded up; 0 on FAT32
  std::uint64_t rootStart = 0;     // FAT12/16: first sector of the root region
  std::uint32_t rootCluster = 0;   // FAT32: first cluster of the root folder; 0 on FAT12/16
  std::uint64_t dataStart = 0;     // first sector of cluster 2
  std::uint32_t clusterCount = 0;  // data clusters: numbers 2 .. count + 1

  std::uint32_t ClusterSize() const { return sectorsPerCluster * bytesPerSector; }
  // Bytes that the FAT entries of clusters 0 .. count + 1 take in one FAT.
  std::uint64_t FatBytesInUse() const;
};

// What the first sector holds.
enum class BootVerdict : std::uint8_t {
  Fat,         // a FAT volume whose layout keeps every rule
  ExFat,       // exFAT ("EXFAT   " at offset 3)
  Ntfs,        // NTFS ("NTFS    " at offset 3)
  NoFat,       // no FAT boot sector (no 55 AA, no sensible sector size)
  SectorSize,  // a FAT boot sector counting in sectors of another size than the device's
  Damaged,     // a FAT boot sector that breaks a rule
};

struct BootSectorCheck {
  BootVerdict verdict = BootVerdict::NoFat;
  FatLayout layout;     // when verdict is Fat
  std::string problem;  // otherwise: "the number of FATs (offset 16) is 3, not 1 or 2"
};

// Checks the first sector of a volume (at least kBootSectorBytes; fewer is
// NoFat). `deviceSectorSize` is the device's logical sector size; 0 takes
// the boot sector's own (an image file has no geometry).
BootSectorCheck CheckBootSector(std::span<const std::uint8_t> sector, std::uint32_t deviceSectorSize);

// Whether the first sector of a file looks like a FAT boot sector, enough to
// offer an image file as a drive: CheckBootSector finds a FAT volume there, or
// one damaged in a rule past the sector size (the volume code then says which).
bool LooksLikeFatBootSector(const std::array<unsigned char, kBootSectorBytes>& sector);

// The volume label of the extended boot record (offset 43, or 71 on FAT32),
// trailing spaces and zeros dropped, control bytes as '?'; empty without the
// extended signature 0x29 or for "NO NAME". The type comes from the cluster
// count; a sector whose layout cannot be read falls back to the type text.
std::string BootSectorLabel(std::span<const std::uint8_t> sector);
// The volume serial number of the extended fields; 0 when there are none.
std::uint32_t BootSectorSerial(std::span<const std::uint8_t> sector);

}  // namespace flopdex
