// The boot-sector parser on sectors built byte by byte: what each kind of
// first sector is taken for, the type from the cluster count whatever the
// type text says, and the label field of each type. Volumes made by mkfs.fat
// are checked through the volume code (tests/volume, tests/reliability).

#include "fat/BootSector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace flopdex {
namespace {

using Sector = std::array<unsigned char, kBootSectorBytes>;

// Stores the low width bytes of value at offset at, lowest byte first, as boot sector fields are
// laid out: 0xAA55 at 510 puts 55 at 510 and AA at 511. value has 32 bits, so width must not
// exceed 4.
void Put(Sector& s, std::size_t at, std::uint32_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) s[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A FAT12/16 boot sector as mkfs.fat writes one: 512-byte sectors, two FATs,
// 512 root records (32 sectors).
Sector SmallFat(std::uint32_t totalSectors, std::uint32_t perCluster, std::uint32_t fatSectors) {
  // Starts from zeros, so fields not set below, the type text and the label among them, stay zero
  // until a test fills them in.
  Sector s{};
  s[0] = 0xEB;
  Put(s, 11, 512, 2);
  s[13] = static_cast<unsigned char>(perCluster);
  Put(s, 14, 1, 2);
  s[16] = 2;
  Put(s, 17, 512, 2);
  // The 16-bit count at offset 19 holds at most 65535 sectors. A larger total goes to the 32-bit
  // field at 32 and leaves offset 19 zero. The 65524-cluster case needs this: 1 + 512 + 32 +
  // 262096 = 262641 sectors.
  if (totalSectors < 0x10000) {
    Put(s, 19, totalSectors, 2);
  } else {
    Put(s, 32, totalSectors, 4);
  }
  Put(s, 22, fatSectors, 2);
  Put(s, 510, 0xAA55, 2);
  return s;
}

// The counts sit on the limits between the types: 4084 is the last FAT12 count, 4085 the first
// FAT16 one and 65524 the last FAT16 one. Each type text names a different type than the one
// expected, so a parser that trusted the text would fail every case.
TEST(BootSector, TypeComesFromTheClusterCountAlone) {
  struct Case {
    const char* name;
    std::uint32_t total;
    std::uint32_t perCluster;
    std::uint32_t fatSectors;
    const char* typeText;
    FatType type;
    std::uint32_t clusters;
  };
  // Data start: 1 reserved + 2 FATs + 32 root sectors.
  const Case cases[] = {
      {"4084 clusters: FAT12", 1 + 2 * 12 + 32 + 4084, 1, 12, "FAT16   ", FatType::Fat12, 4084},
      {"4085 clusters: FAT16", 1 + 2 * 16 + 32 + 4085, 1, 16, "FAT12   ", FatType::Fat16, 4085},
      {"65524 clusters: FAT16", 1 + 2 * 256 + 32 + 65524 * 4, 4, 256, "FAT32   ", FatType::Fat16, 65524},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sector s = SmallFat(c.total, c.perCluster, c.fatSectors);
    // FAT12 and FAT16 keep the type text at offset 54, eight bytes padded with blanks and without
    // a terminating zero.
    std::copy_n(c.typeText, 8, s.begin() + 54);
    const BootSectorCheck check = CheckBootSector(s, 512);
    ASSERT_EQ(check.verdict, BootVerdict::Fat) << check.problem;
    EXPECT_EQ(check.layout.type, c.type);
    EXPECT_EQ(check.layout.clusterCount, c.clusters);
    // For the first case the root directory starts at 1 + 2 * 12 = 25 and the data at 25 + 32 =
    // 57.
    EXPECT_EQ(check.layout.rootStart, 1u + 2 * c.fatSectors);
    EXPECT_EQ(check.layout.dataStart, 1u + 2 * c.fatSectors + 32);
  }
}

TEST(BootSector, EachKindOfFirstSectorIsToldApart) {
  Sector exfat{};
  // The literal is split because E is a hex digit: joined, \x90E would be read as one escape. The
  // 11 bytes are a 3-byte jump and the 8-byte name.
  std::copy_n("\xEB\x76\x90" "EXFAT   ", 11, exfat.begin());
  Put(exfat, 510, 0xAA55, 2);
  Sector ntfs{};
  std::copy_n("\xEB\x52\x90" "NTFS    ", 11, ntfs.begin());
  Put(ntfs, 510, 0xAA55, 2);
  Sector blank{};
  Sector mbr{};  // a partition table: the signature, no BPB
  Put(mbr, 510, 0xAA55, 2);
  Sector fat16 = SmallFat(1 + 2 * 32 + 32 + 8000, 1, 32);
  // Differs from the sound sector in one byte, so the verdict can come only from the FAT count.
  Sector tooManyFats = fat16;
  tooManyFats[16] = 3;
  struct Case {
    const char* name;
    // A reference, so the sectors above must outlive the table.
    const Sector& sector;
    std::uint32_t deviceSectorSize;
    BootVerdict verdict;
    std::string problem;
  };
  const Case cases[] = {
      {"exFAT", exfat, 512, BootVerdict::ExFat, "the volume is exFAT"},
      {"NTFS", ntfs, 512, BootVerdict::Ntfs, "the volume is NTFS"},
      {"blank sector", blank, 512, BootVerdict::NoFat, "the boot signature (offset 510) is 0, not 0xAA55 (55 AA)"},
      {"partition table", mbr, 512, BootVerdict::NoFat,
       "the bytes per sector (offset 11) is 0, not a power of two from 512 to 4096"},
      {"4096-byte device", fat16, 4096, BootVerdict::SectorSize,
       "the bytes per sector (offset 11) is 512, but the device's sectors hold 4096 bytes"},
      {"image file (no device size)", fat16, 0, BootVerdict::Fat, ""},
      {"three FATs", tooManyFats, 512, BootVerdict::Damaged, "the number of FATs (offset 16) is 3, not 1 or 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BootSectorCheck check = CheckBootSector(c.sector, c.deviceSectorSize);
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.problem, c.problem);
  }
  // One byte short: the sector that passes as FAT at full length is refused when the signature's
  // last byte is cut off.
  EXPECT_EQ(CheckBootSector(std::span<const std::uint8_t>(fat16.data(), 511), 512).verdict, BootVerdict::NoFat);
  // This looser test accepts the damaged sector too, but neither exFAT nor a bare partition table.
  EXPECT_TRUE(LooksLikeFatBootSector(fat16));
  EXPECT_TRUE(LooksLikeFatBootSector(tooManyFats));
  EXPECT_FALSE(LooksLikeFatBootSector(exfat));
  EXPECT_FALSE(LooksLikeFatBootSector(mbr));
}

TEST(BootSector, LabelField) {
  struct Case {
    const char* name;
    bool fat32;
    unsigned char signature;
    std::string field;
    std::string label;
  };
  const Case cases[] = {
      {"FAT32", true, 0x29, "GOTEK      ", "GOTEK"},
      {"FAT32 inner blank kept", true, 0x29, "MY STICK   ", "MY STICK"},
      {"FAT32 without a label", true, 0x29, "NO NAME    ", ""},
      {"FAT32 without the extended signature", true, 0x00, "GOTEK      ", ""},
      {"FAT16 field at offset 43", false, 0x29, "HXC        ", "HXC"},
      {"blank", true, 0x29, "           ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sector sector{};
    // These sectors have no valid layout, so the type text at offset 82 is what marks the FAT32
    // cases.
    if (c.fat32) std::copy_n("FAT32   ", 8, sector.begin() + 82);
    // The extended signature and the label sit at 66 and 71 on FAT32, at 38 and 43 on FAT12/16.
    // Without 0x29 the label field is ignored.
    sector[c.fat32 ? 66 : 38] = c.signature;
    std::copy(c.field.begin(), c.field.end(), sector.begin() + (c.fat32 ? 71 : 43));
    EXPECT_EQ(BootSectorLabel(sector), c.label);
  }
  EXPECT_EQ(BootSectorLabel({}), "");
  // A sound FAT16 layout is read at offset 43 whatever its type text says.
  Sector fat16 = SmallFat(1 + 2 * 32 + 32 + 8000, 1, 32);
  std::copy_n("FAT32   ", 8, fat16.begin() + 82);
  // Only offset 38 gets the signature. Offsets 66 and 71 stay zero, so reading this sector as
  // FAT32 would not yield SMALL.
  fat16[38] = 0x29;
  std::copy_n("SMALL      ", 11, fat16.begin() + 43);
  EXPECT_EQ(BootSectorLabel(fat16), "SMALL");
}

}  // namespace
}  // namespace flopdex
