// flopdex-iofloor: the least reading that finds every folder of a FAT32
// volume, and the least work that prints the ADF list's rows from it.
//
//   flopdex-iofloor IMAGE
//
// Reads the boot sector, the whole first FAT in one read and every directory
// cluster (each run of consecutive clusters of a folder's chain in one read),
// decodes the long names straight to UTF-8 and prints the rows that
// `flopdex-cli scan IMAGE` prints (INDEX, NAME, FOLDER PATH, FIRST CLUSTER,
// TABs between them; a folder's subfolders first, then its own .adf files),
// on standard output. The totals go to standard error:
//   reads=N bytes=N folders=N
// The benchmark sets a full scan against this floor. It trusts the volume (a
// reference image of the benchmark, names without control characters); it is
// no tool for damaged volumes.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Floor {
  int fd = -1;
  std::uint64_t reads = 0;
  std::uint64_t bytes = 0;

  bool Read(std::uint64_t offset, void* buffer, std::size_t length) {
    ++reads;
    bytes += length;
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
};

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

// Writes code point c as UTF-8 at out; the end.
char* PutUtf8(char* out, std::uint32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The name of the short record at r, with its long-name pieces (first on disk
// at `pieces`, `count` of them) when it has them, in UTF-8 at out (room for
// 20 pieces of 13 units, 4 bytes each); the end.
char* PutName(char* out, const std::uint8_t* r, const std::uint8_t* pieces, std::size_t count) {
  static constexpr std::uint8_t kUnits[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  if (count == 0) {
    std::size_t base = 0;
    while (base < 8 && r[base] != ' ' && r[base] != 0) ++base;
    std::size_t ext = 0;
    while (ext < 3 && r[8 + ext] != ' ' && r[8 + ext] != 0) ++ext;
    for (std::size_t i = 0; i < base; ++i) out = PutUtf8(out, r[i]);  // the Latin-1 part of Windows-1252
    if (!(r[11] & 0x10) || ext != 0) {
      *out++ = '.';
      for (std::size_t i = 0; i < ext; ++i) out = PutUtf8(out, r[8 + i]);
    }
    return out;
  }
  std::uint32_t high = 0;
  for (std::size_t p = count; p-- > 0;) {
    const std::uint8_t* piece = pieces + p * 32;
    for (std::uint8_t at : kUnits) {
      const std::uint32_t unit = Le16(piece + at);
      if (unit < 0x80) {
        if (unit == 0) return out;
        *out++ = static_cast<char>(unit);
      } else if (unit >= 0xD800 && unit < 0xDC00) {
        high = unit;
      } else if (unit >= 0xDC00 && unit < 0xE000 && high != 0) {
        out = PutUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        high = 0;
      } else {
        out = PutUtf8(out, unit);
      }
    }
  }
  return out;
}

bool IsAdf(std::string_view name) {
  if (name.size() < 4) return false;
  const char* e = name.data() + name.size() - 4;
  return e[0] == '.' && (e[1] | 0x20) == 'a' && (e[2] | 0x20) == 'd' && (e[3] | 0x20) == 'f';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: flopdex-iofloor IMAGE\n");
    return 2;
  }
  Floor floor;
  floor.fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (floor.fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::uint8_t boot[512];
  if (!floor.Read(0, boot, sizeof boot)) return 1;
  const std::uint32_t sector = Le16(boot + 11);
  const std::uint32_t perCluster = boot[13];
  const std::uint32_t reserved = Le16(boot + 14);
  const std::uint32_t fats = boot[16];
  const std::uint32_t fatSectors = Le32(boot + 36);
  const std::uint64_t total = Le16(boot + 19) ? Le16(boot + 19) : Le32(boot + 32);
  const std::uint64_t dataStart = std::uint64_t(reserved) + std::uint64_t(fats) * fatSectors;
  const std::uint64_t clusters = (total - dataStart) / perCluster;
  const std::uint64_t clusterBytes = std::uint64_t(perCluster) * sector;

  const std::size_t fatBytes = ((clusters + 2) * 4 + sector - 1) / sector * sector;
  // In 2 MiB pages, as the scan takes its FAT: a fault per 4 KiB page costs
  // more than the rest of a small volume's work on some machines.
  void* fatMemory = ::mmap(nullptr, fatBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (fatMemory == MAP_FAILED) return 1;
  ::madvise(fatMemory, fatBytes, MADV_HUGEPAGE);
  auto* fat = static_cast<std::uint32_t*>(fatMemory);
  if (!floor.Read(std::uint64_t(reserved) * sector, fat, fatBytes)) return 1;
  auto next = [&](std::uint32_t c) { return fat[c] & 0x0FFFFFFF; };
  auto isLink = [&](std::uint32_t c) { return c >= 2 && c < clusters + 2; };

  std::vector<std::uint8_t> data;  // one folder's chain, for each folder in turn
  std::uint64_t folders = 0;
  std::uint64_t index = 0;
  std::string rows;
  auto flush = [&rows]() {
    std::fwrite(rows.data(), 1, rows.size(), stdout);
    rows.clear();
  };
  // One folder: read, then its subfolders (depth first), then its own files.
  struct File {
    std::string name;
    std::uint32_t cluster;
  };
  auto visit = [&](auto&& self, std::uint32_t first, const std::string& path) -> bool {
    ++folders;
    std::size_t count = 0;
    for (std::uint32_t c = first; isLink(c) && count <= clusters; c = next(c)) ++count;
    data.resize(count * clusterBytes);
    std::size_t filled = 0;
    std::uint32_t c = first;
    while (filled < data.size()) {
      std::uint32_t run = 1;
      while (filled + run * clusterBytes < data.size() && next(c + run - 1) == c + run) ++run;
      const std::uint64_t offset = (dataStart + std::uint64_t(c - 2) * perCluster) * sector;
      if (!floor.Read(offset, data.data() + filled, run * clusterBytes)) return false;
      filled += run * clusterBytes;
      c = next(c + run - 1);
    }
    std::vector<File> subfolders;
    std::vector<File> files;
    const std::uint8_t* pieces = nullptr;
    std::size_t pieceCount = 0;
    for (std::size_t at = 0; at + 32 <= data.size() && data[at] != 0; at += 32) {
      const std::uint8_t* r = data.data() + at;
      if (r[0] == 0xE5) {
        pieceCount = 0;
        continue;
      }
      if ((r[11] & 0x3F) == 0x0F) {
        if (r[0] & 0x40) {
          pieces = r;
          pieceCount = r[0] & 0x3F;
        }
        continue;
      }
      const bool folder = (r[11] & 0x10) != 0;
      if ((r[11] & 0x08) || (folder && r[0] == '.')) {
        pieceCount = 0;
        continue;
      }
      char name[20 * 13 * 4];
      File entry{std::string(name, PutName(name, r, pieces, std::min<std::size_t>(pieceCount, 20))),
                 (Le16(r + 20) << 16) | Le16(r + 26)};
      pieceCount = 0;
      if (folder) {
        if (isLink(entry.cluster)) subfolders.push_back(std::move(entry));
      } else if (IsAdf(entry.name)) {
        files.push_back(std::move(entry));
      }
    }
    for (const File& sub : subfolders) {
      if (!self(self, sub.cluster, path + sub.name + '\\')) return false;
    }
    char number[24];
    for (const File& file : files) {
      ++index;
      const int n = std::snprintf(number, sizeof number, "%03llu\t", static_cast<unsigned long long>(index));
      rows.append(number, static_cast<std::size_t>(n));
      rows += file.name;
      rows += '\t';
      rows += path;
      rows += '\t';
      rows += std::to_string(file.cluster);
      rows += '\n';
      if (rows.size() >= 64 * 1024) flush();
    }
    return true;
  };
  if (!visit(visit, Le32(boot + 44), "ROOT\\")) return 1;
  flush();
  std::fprintf(stderr, "reads=%llu bytes=%llu folders=%llu\n", static_cast<unsigned long long>(floor.reads),
              static_cast<unsigned long long>(floor.bytes), static_cast<unsigned long long>(folders));
  ::close(floor.fd);
  return 0;
}
