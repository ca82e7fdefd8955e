// flopdex-iofloor: the least reading that finds every folder of a FAT32 volume.
//
//   flopdex-iofloor IMAGE
//
// Reads the boot sector, the whole first FAT in one read and every directory
// cluster (each run of consecutive clusters of a folder's chain in one read),
// and looks at a record only as far as it names a subfolder. Nothing is kept,
// decoded or printed but the totals on standard output:
//   reads=N bytes=N folders=N
// The benchmark sets a full scan against this floor. It trusts the volume (a
// reference image of the benchmark); it is no tool for damaged volumes.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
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
  auto fat = std::make_unique_for_overwrite<std::uint32_t[]>(fatBytes / 4);
  if (!floor.Read(std::uint64_t(reserved) * sector, fat.get(), fatBytes)) return 1;
  auto next = [&](std::uint32_t c) { return fat[c] & 0x0FFFFFFF; };
  auto isLink = [&](std::uint32_t c) { return c >= 2 && c < clusters + 2; };

  std::vector<std::uint32_t> pending{Le32(boot + 44)};
  std::vector<std::uint8_t> data;
  std::uint64_t folders = 0;
  while (!pending.empty()) {
    const std::uint32_t first = pending.back();
    pending.pop_back();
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
      if (!floor.Read(offset, data.data() + filled, run * clusterBytes)) return 1;
      filled += run * clusterBytes;
      c = next(c + run - 1);
    }
    for (std::size_t at = 0; at + 32 <= data.size() && data[at] != 0; at += 32) {
      const std::uint8_t* r = data.data() + at;
      if (r[0] == 0xE5 || r[0] == '.' || (r[11] & 0x3F) == 0x0F || !(r[11] & 0x10)) continue;
      const std::uint32_t start = (Le16(r + 20) << 16) | Le16(r + 26);
      if (isLink(start)) pending.push_back(start);
    }
  }
  std::printf("reads=%llu bytes=%llu folders=%llu\n", static_cast<unsigned long long>(floor.reads),
              static_cast<unsigned long long>(floor.bytes), static_cast<unsigned long long>(folders));
  ::close(floor.fd);
  return 0;
}
