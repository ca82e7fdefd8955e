#pragma once
// How the drive's firmware reads HXCSDFE.CFG, for tests: the signature and
// version, then every slot the firmware would offer, each disk with the type
// it takes, the cluster and size it opens, and whether it accepts the image.
// Written from the file format's public facts, not from our reader, so that a
// test can check what a save wrote as the drive will see it.
//
//   V1: slot count at 22, last used at 23; slot k (k >= 1) at 1024 + 128 k,
//       Disk A then Disk B; type = name bytes 8-10, cluster at 13, size at 17.
//   V2: u32 at 64 map sector, 68 max slots, 72 slots sector, 76 drives per
//       slot, 80 current slot; slot k valid when bit 0x80 >> k % 8 of map byte
//       k / 8 is set (slot 0 always), up to the highest valid slot; slot k at
//       slots sector * 512 + k * 64 * drives; type at 0, cluster at 4, size at 8.
//   An ADF is accepted when its type is "adf" (any case) and its size a
//   non-zero multiple of 11,264 bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace flopdex::test {

struct FirmwareDisk {
  std::string type;  // lower-cased
  std::uint32_t cluster = 0;
  std::uint32_t size = 0;
  std::string shown;  // the name the drive shows
  bool accepted = false;
};

struct FirmwareSlot {
  unsigned number = 0;
  FirmwareDisk a;
  std::optional<FirmwareDisk> b;  // when the record has a name or a cluster
};

struct FirmwareView {
  bool refused = false;  // signature or version
  int version = 0;
  unsigned lastUsed = 0;
  std::vector<FirmwareSlot> offered;  // the slots offered, slot 1 first
  std::vector<unsigned> validSlots;  // V2: every slot the map marks, slot 0 included
};

inline std::uint32_t FwLe32(const std::vector<unsigned char>& b, std::size_t at) {
  return std::uint32_t(b.at(at)) | (std::uint32_t(b.at(at + 1)) << 8) | (std::uint32_t(b.at(at + 2)) << 16) |
         (std::uint32_t(b.at(at + 3)) << 24);
}

inline std::string FwText(const std::vector<unsigned char>& b, std::size_t at, std::size_t width) {
  std::string text;
  for (std::size_t i = 0; i < width && b.at(at + i) != 0; ++i) text += static_cast<char>(b[at + i]);
  return text;
}

inline std::string FwLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

inline bool FwAcceptsAdf(const FirmwareDisk& d) {
  return d.type == "adf" && d.cluster != 0 && d.size != 0 && d.size % 11264 == 0;
}

// One disk record: its type, cluster, size and shown name at these offsets.
struct FwFields {
  std::size_t type, cluster, size, shown, shownWidth;
};

inline FirmwareDisk FwDisk(const std::vector<unsigned char>& file, std::size_t at, const FwFields& f) {
  FirmwareDisk d;
  d.type = FwLower(FwText(file, at + f.type, 3));
  d.cluster = FwLe32(file, at + f.cluster);
  d.size = FwLe32(file, at + f.size);
  d.shown = FwText(file, at + f.shown, f.shownWidth);
  d.accepted = FwAcceptsAdf(d);
  return d;
}

inline FirmwareView ReadAsFirmware(const std::vector<unsigned char>& file) {
  FirmwareView view;
  if (file.size() < 84 || std::string(file.begin(), file.begin() + 9) != "HXCFECFGV" ||
      (file[9] != '1' && file[9] != '2')) {
    view.refused = true;
    return view;
  }
  view.version = file[9] - '0';
  if (view.version == 1) {
    const unsigned count = file[22];
    view.lastUsed = file[23];
    for (unsigned k = 1; k < count; ++k) {
      FirmwareSlot slot;
      slot.number = k;
      for (int half = 0; half < 2; ++half) {
        const std::size_t at = 1024 + 128 * std::size_t(k) + 64 * std::size_t(half);
        const FirmwareDisk d = FwDisk(file, at, {8, 13, 17, 21, 17});
        if (half == 0) {
          slot.a = d;
        } else if (file[at] != 0 || d.cluster != 0) {
          slot.b = d;
        }
      }
      view.offered.push_back(slot);
    }
    return view;
  }
  const std::uint32_t mapSector = FwLe32(file, 64), maxSlots = FwLe32(file, 68), slotsSector = FwLe32(file, 72),
                      drives = FwLe32(file, 76);
  view.lastUsed = FwLe32(file, 80);
  unsigned highest = 0;
  for (unsigned k = 0; k < maxSlots; ++k) {
    const bool valid = k == 0 || (file.at(mapSector * 512 + k / 8) & (0x80 >> (k % 8))) != 0;
    if (!valid) continue;
    view.validSlots.push_back(k);
    highest = k;
  }
  for (unsigned k = 1; k <= highest; ++k) {
    FirmwareSlot slot;
    slot.number = k;
    for (std::uint32_t disk = 0; disk < drives; ++disk) {
      const std::size_t at = std::size_t(slotsSector) * 512 + std::size_t(k) * 64 * drives + 64 * disk;
      const FirmwareDisk d = FwDisk(file, at, {0, 4, 8, 12, 52});
      if (disk == 0) {
        slot.a = d;
      } else if (file[at + 12] != 0 || d.cluster != 0) {
        slot.b = d;
      }
    }
    view.offered.push_back(slot);
  }
  return view;
}

}  // namespace flopdex::test
