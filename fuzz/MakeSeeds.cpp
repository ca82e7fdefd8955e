// Writes the seed corpora of the fuzz targets into a folder:
//   make_seeds OUTDIR   ->  OUTDIR/volume/*, OUTDIR/folder/*, OUTDIR/slotfile/*, OUTDIR/slotlist/*
// Volumes come from the test fixtures (mkfs.fat and mtools images of FAT12,
// FAT16 and FAT32), cut small into the volume format of FuzzHarness.h: the
// boot sector, the FAT up to its last used entry, and what follows the FATs
// (the root region on FAT12/16, then the data area) up to the end of the last
// folder's data.
// Folder seeds are the data of each folder of those images. Slot-file seeds
// are small tables written byte by byte.

#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FatImage.h"
#include "SampleStick.h"

namespace fs = std::filesystem;
using flopdex::test::FatImage;

namespace {

using Bytes = std::vector<std::uint8_t>;

void Write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void Append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// The volume cut small, and each folder's data on its own.
void CutImage(const FatImage& image, const std::vector<std::string>& folders, const fs::path& out,
              const std::string& name) {
  const auto g = image.Geometry();
  std::uint32_t lastFolderCluster = 2;
  for (const auto& folder : folders) {
    const auto chain = image.Chain(folder);
    Bytes data;
    if (folder.empty() && g.fatBits != 32) data = image.ReadBytes(g.RootOffset(), std::size_t(g.rootEntries) * 32);
    for (std::uint32_t c : chain) {
      Append(data, image.ReadBytes(g.ClusterOffset(c), g.ClusterSize()));
      lastFolderCluster = std::max(lastFolderCluster, c);
    }
    std::string file = folder.empty() ? "root" : folder;
    for (char& ch : file) {
      if (ch == '/' || ch == ' ' || ch == '.') ch = '_';
    }
    Write(out / "folder" / (name + "-" + file), data);
  }

  // The FAT up to its last used entry (at most 65,535 bytes); the bytes past
  // it read as zero anyway.
  const std::uint64_t entries = std::uint64_t(g.ClusterCount()) + 2;
  const std::uint64_t fatBytes = (entries * g.fatBits + 7) / 8;
  const Bytes fat = image.ReadBytes(g.FatOffset(), static_cast<std::size_t>(std::min<std::uint64_t>(fatBytes, 65535)));
  std::size_t used = fat.size();
  while (used > 0 && fat[used - 1] == 0) --used;

  Bytes volume = image.ReadBytes(0, 512);
  volume.push_back(static_cast<std::uint8_t>(used & 0xFF));
  volume.push_back(static_cast<std::uint8_t>(used >> 8));
  volume.insert(volume.end(), fat.begin(), fat.begin() + static_cast<std::ptrdiff_t>(used));
  Append(volume, image.ReadBytes(g.RootOffset(), std::size_t(g.RootSectors()) * g.bytesPerSector +
                                                    std::size_t(lastFolderCluster - 1) * g.ClusterSize()));
  Write(out / "volume" / name, volume);
}

void PutLe(Bytes& b, std::size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutText(Bytes& b, std::size_t at, const std::string& text, std::size_t width) {
  for (std::size_t i = 0; i < text.size() && i < width; ++i) b[at + i] = static_cast<std::uint8_t>(text[i]);
}

struct Disk {
  std::string name;
  std::uint32_t cluster;
  std::uint32_t size;
};

// HXCSDFE.CFG: header at 22, pairs of 64-byte records (Disk A, Disk B) at 1152.
Bytes HxcFile(const std::vector<std::pair<Disk, Disk>>& slots, unsigned slotCount, std::size_t length) {
  Bytes b(std::max<std::size_t>(length, 1152 + 128 * slots.size()), 0);
  b[0] = 0;  // even: HXCSDFE.CFG
  b[22] = static_cast<std::uint8_t>(slotCount);
  b[23] = 1;
  PutLe(b, 24, 7, 2);
  for (std::size_t k = 0; k < slots.size(); ++k) {
    const Disk* disks[] = {&slots[k].first, &slots[k].second};
    for (std::size_t d = 0; d < 2; ++d) {
      const std::size_t at = 1152 + 128 * k + 64 * d;
      PutText(b, at, disks[d]->name, 12);
      PutLe(b, at + 13, disks[d]->cluster, 4);
      PutLe(b, at + 17, disks[d]->size, 4);
      PutText(b, at + 21, disks[d]->name, 17);
    }
  }
  b.resize(length);
  return b;
}

// SELECTOR.ADF from its table's base: header at 22, 128-byte records at 1152.
Bytes SelectorTable(const std::vector<Disk>& entries, unsigned slotCount, std::size_t length) {
  Bytes b(std::max<std::size_t>(length, 1152 + 128 * entries.size()), 0);
  b[0] = 1;  // odd: SELECTOR.ADF
  PutLe(b, 22, slotCount, 2);
  PutLe(b, 24, 2, 2);
  PutLe(b, 26, 0xFFFE, 2);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const std::size_t at = 1152 + 128 * k;
    PutText(b, at, entries[k].name, 12);
    PutLe(b, at + 13, entries[k].cluster, 4);
    PutLe(b, at + 17, entries[k].size, 4);
    PutText(b, at + 21, entries[k].name, 40);
  }
  b.resize(length);
  return b;
}

void SlotFileSeeds(const fs::path& out) {
  const fs::path dir = out / "slotfile";
  Write(dir / "hxc-three-slots",
        HxcFile({{{"Lemmings.adf", 1234, 901120}, {"Lem2.adf", 0x80000001u, 901120}},
                 {{"A.adf", 7, 100}, {"", 0, 0}},
                 {{"Caf\xE9.adf", 8, 1}, {"", 0, 0}}},
                4, 1152 + 128 * 3));
  Write(dir / "hxc-empty", HxcFile({}, 1, 1152));
  {
    // Version 1 with its signature and 8.3 names.
    Bytes v1 = HxcFile({{{"LEMMINGSADF", 1234, 901120}, {"", 0, 0}}}, 2, 1152 + 128);
    std::memcpy(v1.data(), "HXCFECFGV1.0", 12);
    Write(dir / "hxc-v1-signed", v1);
    // Version 2: map at sector 1, 40 slots of two disks from sector 2, slots 1 and 2 valid.
    Bytes v2(2 * 512 + 40 * 128, 0);
    std::memcpy(v2.data(), "HXCFECFGV2.0", 12);
    PutLe(v2, 64, 1, 4);
    PutLe(v2, 68, 40, 4);
    PutLe(v2, 72, 2, 4);
    PutLe(v2, 76, 2, 4);
    PutLe(v2, 80, 1, 4);
    v2[512] = 0xE0;
    for (std::size_t k = 1; k <= 2; ++k) {
      const std::size_t at = 1024 + 128 * k;
      PutText(v2, at, "adf", 3);
      PutLe(v2, at + 4, 10 + static_cast<std::uint32_t>(k), 4);
      PutLe(v2, at + 8, 11264, 4);
      PutText(v2, at + 12, k == 1 ? "Lemmings.adf" : "Caf\xE9.adf", 52);
    }
    Write(dir / "hxc-v2", v2);
  }
  Write(dir / "hxc-cut-in-records", HxcFile({{{"A.adf", 7, 100}, {"B.adf", 8, 200}}}, 3, 1152 + 128 + 50));
  Write(dir / "selector-three-entries",
        SelectorTable({{"A game with a very long name that goes past forty bytes.adf", 0x00011234, 901120},
                       {"b.adf", 3, 5},
                       {"\x81\x8D\x8F\x90\x9D.adf", 0xFFFFFFFFu, 0x7FFFFFFF}},
                      4, 1152 + 128 * 3));
  Write(dir / "selector-count-zero", SelectorTable({}, 0, 1152));
  Write(dir / "selector-cut-in-header", SelectorTable({}, 5, 25));
}

// Slot lists: byte 0 picks the table (even SELECTOR.ADF, odd HXCSDFE.CFG).
void SlotListSeeds(const fs::path& out) {
  const fs::path dir = out / "slotlist";
  auto list = [&](const char* name, char kind, const std::string& text) {
    Bytes bytes{static_cast<std::uint8_t>(kind)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    Write(dir / name, bytes);
  };
  list("selector-export", 0, "# Flopdex slot list\n# last-used: 1\n# usage: 3\nA.adf\n?999:GONE.ADF\n");
  list("selector-edited", 0, "# last-used: 2\r\nGAMES/A.adf\r\n\r\n\\#x/\\x1B[2J long*\nempty.ADF\nA.adf\n");
  list("hxc-export", 1, "# last-used: 1\nA.adf\tGAMES/b\\/c.adf\n?999:GONE.ADF\n");
  list("hxc-edited", 1, "GAMES/b\\/c.adf\tA.adf\nGAMES/Empty.adf\t\nA.adf\tGAMES/A.adf\n# last-used: 3\n");
}

struct Scratch {
  fs::path path;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "flopdex-seeds-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void VolumeSeeds(const fs::path& out) {
  Scratch scratch;

  {  // The sample stick of the tests: long names, deleted entries, a label, deep folders.
    flopdex::test::SampleStick stick(scratch.path / "sample.img");
    CutImage(stick.image,
             {"", "Games", "Games/RPG", "Games/RPG/Deep", "Games/RPG/Deep/Deeper", "Games/RPG/Deep/Deeper/Deepest",
              "Demos", "old.adf", "Disks.Adf", "Trash"},
             out, "sample");
  }
  {  // A few files and one folder.
    FatImage img(scratch.path / "plain.img");
    img.MakeDirs({"GAMES"});
    img.AddFiles("", {{"A.ADF", "a"}, {"Quiet Harbour.adf", "q"}, {"readme.txt", "r"}});
    img.AddFiles("GAMES", {{"Long Name With Many Characters Over Four Pieces.adf", "l"}, {"lower.adf", "x"}});
    CutImage(img, {"", "GAMES"}, out, "plain");
  }
  {  // 4096-byte sectors.
    FatImage::Options options;
    options.sizeBytes = 300ull << 20;
    options.sectorSize = 4096;
    FatImage img(scratch.path / "big-sectors.img", options);
    img.MakeDirs({"DISKS"});
    img.AddFiles("", {{"ONE.ADF", "1"}, {"Two Disk.adf", "2"}});
    img.AddFiles("DISKS", {{"THREE.ADF", "3"}});
    CutImage(img, {"", "DISKS"}, out, "sectors4096");
  }
  {  // Two sectors per cluster, one FAT, a folder whose chain is not contiguous.
    FatImage::Options options;
    options.sizeBytes = 128ull << 20;
    options.sectorsPerCluster = 2;
    options.fatCount = 1;
    FatImage img(scratch.path / "frag.img", options);
    img.MakeDirs({"F"});
    std::vector<std::pair<std::string, std::string>> first, second;
    for (int i = 0; i < 10; ++i) first.push_back({"A" + std::to_string(i) + ".ADF", "a"});
    for (int i = 0; i < 30; ++i) second.push_back({"B" + std::to_string(i) + ".ADF", "b"});
    img.AddFiles("F", first);
    img.AddFiles("", {{"BETWEEN.BIN", std::string(3000, 'x')}});
    img.AddFiles("F", second);
    CutImage(img, {"", "F"}, out, "fragmented");
  }
  {  // FAT16 and FAT12 with 512-byte clusters and a small root region: the
     // sample stick, as small sticks and SD cards carry it.
    for (const unsigned bits : {16u, 12u}) {
      FatImage::Options options;
      options.fatBits = bits;
      options.sizeBytes = bits == 16 ? 16ull << 20 : 2ull << 20;
      options.rootEntries = 64;
      options.label = flopdex::test::kSampleLabel;
      FatImage img(scratch.path / "small.img", options);
      flopdex::test::BuildSampleStick(img);
      CutImage(img, {"", "Games", "Games/RPG", "Demos", "old.adf", "Disks.Adf", "Trash"}, out,
               "sample-fat" + std::to_string(bits));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds OUTDIR\n");
    return 2;
  }
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  setenv("LANG", "C.UTF-8", 1);
  try {
    const fs::path out = argv[1];
    fs::remove_all(out);
    VolumeSeeds(out);
    SlotFileSeeds(out);
    SlotListSeeds(out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
