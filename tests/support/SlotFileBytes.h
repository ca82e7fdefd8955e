#pragma once
// Slot files as bytes, for tests: SELECTOR.ADF images and
// HXCSDFE.CFG files with a known table, every other byte a fixed pattern so
// that a test can tell which bytes a save touched.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flopdex::test {

using Bytes = std::vector<unsigned char>;

inline constexpr std::size_t kAdfImageSize = 901120;
inline constexpr std::size_t kSelectorHeader = 168982;
inline constexpr std::size_t kSelectorRecords = 170112;
inline constexpr std::size_t kHxcHeader = 22;
inline constexpr std::size_t kHxcRecords = 1152;

struct Disk {
  std::string name;
  std::uint32_t cluster = 0;
  std::uint32_t size = 0;
  // The long name (SELECTOR.ADF) or description (HXCSDFE.CFG) written; empty:
  // the name.
  std::string text{};
  const std::string& Text() const { return text.empty() ? name : text; }
};

inline Bytes Pattern(std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>((i * 7 + 3) & 0xFF);
  return b;
}

inline void Put16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}

inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

inline unsigned Get16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

inline std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
         (std::uint32_t(b[at + 3]) << 24);
}

inline void PutText(Bytes& b, std::size_t at, std::size_t width, std::string_view text) {
  std::memset(&b[at], 0, width);
  std::memcpy(&b[at], text.data(), std::min(width, text.size()));
}

// The text of a field up to its first zero byte.
inline std::string GetText(const Bytes& b, std::size_t at, std::size_t width) {
  std::size_t n = 0;
  while (n < width && b[at + n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(&b[at]), n);
}

// A SELECTOR.ADF image with these entries (entry 1 first); the stored slot
// count is entries + 1 unless given.
inline Bytes SelectorImage(const std::vector<Disk>& entries, unsigned lastUsed, unsigned usage,
                           std::optional<unsigned> slotCount = std::nullopt) {
  Bytes b = Pattern(kAdfImageSize);
  Put16(b, kSelectorHeader, slotCount.value_or(static_cast<unsigned>(entries.size()) + 1));
  Put16(b, kSelectorHeader + 2, lastUsed);
  Put16(b, kSelectorHeader + 4, usage);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const std::size_t at = kSelectorRecords + 128 * k;
    std::memset(&b[at], 0, 128);
    PutText(b, at, 12, entries[k].name);
    Put32(b, at + 13, entries[k].cluster);
    Put32(b, at + 17, entries[k].size);
    PutText(b, at + 21, 40, entries[k].Text());
  }
  return b;
}

inline Disk SelectorEntry(const Bytes& b, std::size_t k) {
  const std::size_t at = kSelectorRecords + 128 * k;
  return Disk{GetText(b, at + 21, 40), Get32(b, at + 13), Get32(b, at + 17)};
}

struct Slot {
  Disk a;
  std::optional<Disk> b;
};

// The first 64 bytes of an HXCSDFE.CFG as the firmware writes them: the
// signature, then settings (pattern bytes; index mode at 31 off).
inline void PutHxcSignature(Bytes& b, char version) {
  const std::string signature = std::string("HXCFECFGV") + version + ".0";
  std::memset(&b[0], 0, 16);
  std::memcpy(&b[0], signature.data(), signature.size());
  b[31] = 0;
}

// An HXCSDFE.CFG of version 1 with these slots (slot 1 first) and `spare` more
// record pairs of pattern bytes after them.
inline Bytes HxcFile(const std::vector<Slot>& table, unsigned lastUsed, unsigned usage, std::size_t spare = 2) {
  Bytes b = Pattern(kHxcRecords + 128 * (table.size() + spare));
  PutHxcSignature(b, '1');
  b[kHxcHeader] = static_cast<unsigned char>(table.size() + 1);
  b[kHxcHeader + 1] = static_cast<unsigned char>(lastUsed);
  Put16(b, kHxcHeader + 2, usage);
  for (std::size_t k = 0; k < table.size(); ++k) {
    for (int half = 0; half < 2; ++half) {
      const std::size_t at = kHxcRecords + 128 * k + 64 * static_cast<std::size_t>(half);
      std::memset(&b[at], 0, 64);
      const std::optional<Disk> disk = half == 0 ? std::optional<Disk>(table[k].a) : table[k].b;
      if (!disk) continue;
      PutText(b, at, 12, disk->name);
      Put32(b, at + 13, disk->cluster);
      Put32(b, at + 17, disk->size);
      PutText(b, at + 21, 17, disk->Text());
    }
  }
  return b;
}

// The file's 8.3 name as its directory record stores it: "GAME    ADF" for
// "GAME.ADF" (names that are 8.3 already; tests of long names take the record's).
inline std::string ShortName11(const std::string& dotted) {
  const auto dot = dotted.rfind('.');
  std::string base = dotted.substr(0, dot), ext = dot == std::string::npos ? "" : dotted.substr(dot + 1);
  base.resize(8, ' ');
  ext.resize(3, ' ');
  return base + ext;
}

// An HXCSDFE.CFG of version 2: the map at sector 2, `maxSlots` slots from
// sector 4, `drives` disks per slot; these slots (slot 1 first) valid. Disk
// records: type "adf", cluster, size, the name.
struct HxcV2Layout {
  std::uint32_t mapSector = 2;
  std::uint32_t maxSlots = 1000;
  std::uint32_t slotsSector = 4;
  std::uint32_t drives = 2;
};
inline Bytes HxcV2File(const std::vector<Slot>& table, unsigned curSlot, unsigned usage, const HxcV2Layout& l = {}) {
  Bytes b = Pattern(l.slotsSector * 512 + std::size_t(l.maxSlots) * 64 * l.drives);
  PutHxcSignature(b, '2');
  Put16(b, 24, usage);
  Put32(b, 64, l.mapSector);
  Put32(b, 68, l.maxSlots);
  Put32(b, 72, l.slotsSector);
  Put32(b, 76, l.drives);
  Put32(b, 80, curSlot);
  std::memset(&b[l.mapSector * 512], 0, (l.maxSlots + 7) / 8);
  for (std::size_t k = 0; k <= table.size(); ++k) b[l.mapSector * 512 + k / 8] |= static_cast<unsigned char>(0x80 >> (k % 8));
  for (std::size_t k = 1; k <= table.size(); ++k) {
    for (std::uint32_t disk = 0; disk < l.drives; ++disk) {
      const std::size_t at = l.slotsSector * 512 + k * 64 * l.drives + 64 * disk;
      std::memset(&b[at], 0, 64);
      const std::optional<Disk> d = disk == 0 ? std::optional<Disk>(table[k - 1].a) : table[k - 1].b;
      if (!d) continue;
      PutText(b, at, 3, "adf");
      Put32(b, at + 4, d->cluster);
      Put32(b, at + 8, d->size);
      PutText(b, at + 12, 52, d->name);
    }
  }
  return b;
}

// Disk A (half 0) or Disk B (half 1) of slot k (0 = slot 1); description in `desc`.
inline Disk HxcDisk(const Bytes& b, std::size_t k, int half, std::string* desc = nullptr) {
  const std::size_t at = kHxcRecords + 128 * k + 64 * static_cast<std::size_t>(half);
  if (desc != nullptr) *desc = GetText(b, at + 21, 17);
  return Disk{GetText(b, at, 12), Get32(b, at + 13), Get32(b, at + 17)};
}

}  // namespace flopdex::test
