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

// An HXCSDFE.CFG with these slots (slot 1 first) and `spare` more record pairs
// of pattern bytes after them.
inline Bytes HxcFile(const std::vector<Slot>& table, unsigned lastUsed, unsigned usage, std::size_t spare = 2) {
  Bytes b = Pattern(kHxcRecords + 128 * (table.size() + spare));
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

// Disk A (half 0) or Disk B (half 1) of slot k (0 = slot 1); description in `desc`.
inline Disk HxcDisk(const Bytes& b, std::size_t k, int half, std::string* desc = nullptr) {
  const std::size_t at = kHxcRecords + 128 * k + 64 * static_cast<std::size_t>(half);
  if (desc != nullptr) *desc = GetText(b, at + 21, 17);
  return Disk{GetText(b, at, 12), Get32(b, at + 13), Get32(b, at + 17)};
}

}  // namespace flopdex::test
