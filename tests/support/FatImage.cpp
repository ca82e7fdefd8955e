/*
 * Makes FAT images in ordinary files for tests, looks into them and changes them. Formatting and
 * normal file work go through mkfs.fat and the mtools programs, where a non-zero exit code becomes
 * an exception. Raw edits go to the image file directly: Geometry decodes the boot sector, Chain
 * asks mshowfat for a file's clusters, and FatGeometry turns cluster numbers into byte offsets.
 * The boot sector is read anew for each such call, so earlier edits are seen. Raw edits change
 * just the bytes named, and keeping the volume consistent is up to the caller.
 */
#include "FatImage.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace flopdex::test {
namespace {

// Serves the error texts only. The programs get their arguments as a list, so these quotes play no
// part in the call.
std::string Quoted(const std::vector<std::string>& argv) {
  std::string text;
  for (const auto& a : argv) {
    if (!text.empty()) text += ' ';
    text += '\'' + a + '\'';
  }
  return text;
}

// UTF-8 names as paths, read as UTF-8 on every system (an 8-bit path on
// Windows would be read in the ANSI code page), and back.
std::filesystem::path Utf8Path(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }
std::string Utf8Text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Reads a little-endian number by starting at its highest byte: 00 02 gives 0x0200 = 512. `width`
// is at most 4 to fit the result, and at() throws if the field runs past the buffer.
std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t offset, int width) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | b.at(offset + static_cast<std::size_t>(i));
  return v;
}

// The first setting makes mtools skip most of its own checks of the image, and the UTF-8 locale
// makes the tools read file names the way Utf8Path wrote them.
const std::vector<std::string> kToolEnv = {"MTOOLS_SKIP_CHECK=1", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};

}  // namespace

// The FAT copies follow the reserved sectors one after another. With 32 reserved sectors, 1000
// sectors per FAT and 512-byte sectors, copy 1 starts at (32 + 1000) * 512 = 528384. The sum is
// made in 64 bits, as byte offsets can pass 4 GiB.
std::uint64_t FatGeometry::FatOffset(unsigned copy) const {
  return (std::uint64_t(reservedSectors) + std::uint64_t(copy) * sectorsPerFat) * bytesPerSector;
}

// Data clusters are numbered from 2, so cluster 2 lies right behind the FATs and the root region.
// `cluster` must be at least 2: the subtraction is unsigned, and 0 or 1 would wrap to a huge
// offset.
std::uint64_t FatGeometry::ClusterOffset(std::uint32_t cluster) const {
  return (std::uint64_t(reservedSectors) + std::uint64_t(fatCount) * sectorsPerFat + RootSectors() +
          std::uint64_t(cluster - 2) * sectorsPerCluster) *
         bytesPerSector;
}

// Counts whole clusters and drops sectors left over at the end. The comparison keeps the unsigned
// subtraction from wrapping when the areas before the data fill the volume.
std::uint32_t FatGeometry::ClusterCount() const {
  const std::uint64_t data =
      std::uint64_t(reservedSectors) + std::uint64_t(fatCount) * sectorsPerFat + RootSectors();
  return totalSectors > data ? static_cast<std::uint32_t>((totalSectors - data) / sectorsPerCluster) : 0;
}

FatImage::FatImage(std::filesystem::path path) : FatImage(std::move(path), Options{}) {}

FatImage::FatImage(std::filesystem::path path, const Options& options) : m_path(std::move(path)) {
  m_scratch = m_path;
  // The scratch folder stands beside the image under a name made from the image's, so images with
  // different paths do not share one.
  m_scratch += ".files";
  std::error_code ec;
  // An old image has to go because truncate only sets the size and would keep its content. The
  // error is ignored, since usually there is no old file.
  std::filesystem::remove(m_path, ec);
  Run({"truncate", "-s", std::to_string(options.sizeBytes), ToolPath(m_path)});
  // With --invariant the volume number and times are constants, so the same options give the same
  // image. Zero or empty options below are left out, and mkfs.fat chooses the value itself.
  std::vector<std::string> mkfs = {"mkfs.fat", "--invariant", "-F", std::to_string(options.fatBits),
                                   "-S", std::to_string(options.sectorSize), "-f", std::to_string(options.fatCount)};
  if (options.sectorsPerCluster != 0) {
    mkfs.push_back("-s");
    mkfs.push_back(std::to_string(options.sectorsPerCluster));
  }
  if (options.rootEntries != 0) {
    mkfs.push_back("-r");
    mkfs.push_back(std::to_string(options.rootEntries));
  }
  if (!options.label.empty()) {
    mkfs.push_back("-n");
    mkfs.push_back(options.label);
  }
  mkfs.push_back(ToolPath(m_path));
  Run(mkfs);
}

void FatImage::Run(const std::vector<std::string>& argv) const {
  const ProgramResult r = RunProgram(argv, kToolEnv);
  if (r.exitCode != 0) {
    throw std::runtime_error(Quoted(argv) + " failed (" + std::to_string(r.exitCode) + "): " + r.err + r.out);
  }
}

std::vector<std::string> FatImage::Mtools(const std::string& tool) const { return {tool, "-i", ToolPath(m_path)}; }

// mtools writes a path in the image as "::/" and the rest. "/GAMES/a.adf" becomes
// "::/GAMES/a.adf", and both "" and "/" become the root "::/".
std::string FatImage::DosPath(const std::string& path) const {
  std::string p = path;
  while (!p.empty() && p.front() == '/') p.erase(p.begin());
  return "::/" + p;
}

// One mmd call makes all folders in the given order, so a parent has to stand before its children.
void FatImage::MakeDirs(const std::vector<std::string>& dosPaths) {
  if (dosPaths.empty()) return;
  auto argv = Mtools("mmd");
  for (const auto& p : dosPaths) argv.push_back(DosPath(p));
  Run(argv);
}

// Writes each content to a scratch file with the wanted name and copies them all with a single
// mcopy. The folder `dosDir` must already exist in the image.
void FatImage::AddFiles(const std::string& dosDir,
                        const std::vector<std::pair<std::string, std::string>>& nameAndContent) {
  if (nameAndContent.empty()) return;
  std::error_code ec;
  // Removes files left behind when an earlier call threw before its own clean-up.
  std::filesystem::remove_all(m_scratch, ec);
  std::filesystem::create_directories(m_scratch);
  auto argv = Mtools("mcopy");
  argv.push_back("-D");
  argv.push_back("o");  // replace an existing file instead of asking
  for (const auto& [name, content] : nameAndContent) {
    const auto host = m_scratch / Utf8Path(name);
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing before the test brings out errors that only show when the buffer is written.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + Utf8Text(host));
    argv.push_back(ToolPath(host));
  }
  std::string target = DosPath(dosDir);
  // The slash at the end makes the target a folder, even for a single file.
  if (target.back() != '/') target += '/';
  argv.push_back(target);
  Run(argv);
  std::filesystem::remove_all(m_scratch, ec);
}

// Splits at the last slash: "GAMES/a.adf" goes to folder "GAMES" as "a.adf", and a path without a
// slash goes to the root.
void FatImage::AddFile(const std::string& dosPath, const std::string& content) {
  const auto slash = dosPath.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : dosPath.substr(0, slash);
  const std::string name = slash == std::string::npos ? dosPath : dosPath.substr(slash + 1);
  AddFiles(dir, {{name, content}});
}

void FatImage::CopyTree(const std::filesystem::path& hostDir, const std::string& dosDir) {
  auto argv = Mtools("mcopy");
  argv.push_back("-s");
  argv.push_back("-D");
  argv.push_back("o");
  // Copies what is inside hostDir, not the folder itself. The iterator gives no fixed order, so
  // tests should not count on the order of the new records.
  for (const auto& entry : std::filesystem::directory_iterator(hostDir)) argv.push_back(ToolPath(entry.path()));
  std::string target = DosPath(dosDir);
  if (target.back() != '/') target += '/';
  argv.push_back(target);
  Run(argv);
}

void FatImage::Delete(const std::vector<std::string>& dosPaths) {
  if (dosPaths.empty()) return;
  auto argv = Mtools("mdel");
  for (const auto& p : dosPaths) argv.push_back(DosPath(p));
  Run(argv);
}

void FatImage::DeleteTree(const std::string& dosPath) {
  auto argv = Mtools("mdeltree");
  argv.push_back(DosPath(dosPath));
  Run(argv);
}

void FatImage::SetAttributes(const std::string& dosPath, const std::vector<std::string>& flags) {
  auto argv = Mtools("mattrib");
  for (const auto& f : flags) argv.push_back(f);
  argv.push_back(DosPath(dosPath));
  Run(argv);
}

void FatImage::SetLabel(const std::string& label) {
  auto argv = Mtools("mlabel");
  argv.push_back("::" + label);
  Run(argv);
}

// For FAT32 only, where offset 48 of the boot sector holds the number of the FSInfo sector. Its
// field at 492 is the hint where to look for free clusters, and 0xFFFFFFFF means unknown. With
// FSInfo in sector 1 and 512-byte sectors the write goes to 512 + 492 = 1004.
void FatImage::ForgetFreeHint() {
  const auto b = ReadBytes(0, 64);
  const std::uint64_t fsInfo = Le(b, 48, 2);
  WriteLe32(fsInfo * Le(b, 11, 2) + 492, 0xFFFFFFFF);
}

std::vector<std::uint32_t> FatImage::Chain(const std::string& dosPath) const {
  auto argv = Mtools("mshowfat");
  argv.push_back(DosPath(dosPath));
  const ProgramResult r = RunProgram(argv, kToolEnv);
  if (r.exitCode != 0) throw std::runtime_error(Quoted(argv) + " failed: " + r.err);
  // "::/GAMES/a.adf <9777> <9823-9825>": runs in angle brackets at the end of
  // the line; an empty file gives none.
  std::string line = r.out.substr(0, r.out.find('\n'));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  // Runs are taken from the end of the line, so the path in front needs no parsing. In the example
  // <9823-9825> comes off first and <9777> is inserted before it, which gives 9777, 9823, 9824,
  // 9825.
  while (!line.empty() && line.back() == '>') {
    const auto open = line.rfind('<');
    if (open == std::string::npos) break;
    // The length leaves out both angle brackets.
    const std::string run = line.substr(open + 1, line.size() - open - 2);
    const auto dash = run.find('-');
    const std::uint32_t first = static_cast<std::uint32_t>(std::stoul(run.substr(0, dash)));
    const std::uint32_t last =
        dash == std::string::npos ? first : static_cast<std::uint32_t>(std::stoul(run.substr(dash + 1)));
    runs.insert(runs.begin(), {first, last});
    line.erase(open);
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  std::vector<std::uint32_t> chain;
  for (const auto& [first, last] : runs) {
    for (std::uint32_t c = first; c <= last; ++c) chain.push_back(c);
  }
  return chain;
}

// An empty file owns no cluster and gives 0, the same value its directory record holds.
std::uint32_t FatImage::FirstCluster(const std::string& dosPath) const {
  const auto chain = Chain(dosPath);
  return chain.empty() ? 0 : chain.front();
}

FatGeometry FatImage::Geometry() const {
  const auto b = ReadBytes(0, 64);
  FatGeometry g;
  g.bytesPerSector = Le(b, 11, 2);
  g.sectorsPerCluster = b[13];
  g.reservedSectors = Le(b, 14, 2);
  g.fatCount = b[16];
  // FAT32 sets the 16-bit field to 0 and keeps the size in 32 bits at offset 36. The total sector
  // count below works alike: its 16-bit field is 0 when the number is in the 32-bit one.
  g.sectorsPerFat = Le(b, 22, 2) != 0 ? Le(b, 22, 2) : Le(b, 36, 4);
  g.totalSectors = Le(b, 19, 2) != 0 ? Le(b, 19, 2) : Le(b, 32, 4);
  g.rootEntries = Le(b, 17, 2);
  // The type from the cluster count, as the FAT standard decides it.
  const std::uint32_t clusters = g.ClusterCount();
  // The count needs the fields set above. 4084 clusters still mean FAT12, 4085 FAT16 and 65525
  // FAT32, whatever width was asked of mkfs.fat.
  g.fatBits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
  g.rootCluster = g.fatBits == 32 ? Le(b, 44, 4) : 0;
  return g;
}

std::vector<std::uint8_t> FatImage::ReadBytes(std::uint64_t offset, std::size_t length) const {
  std::ifstream in(m_path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<std::uint8_t> bytes(length);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
  // A short read also sets the stream's fail state, so a caller gets all the bytes or an
  // exception.
  if (!in) throw std::runtime_error("cannot read " + std::to_string(length) + " bytes at " + std::to_string(offset));
  return bytes;
}

void FatImage::WriteBytes(std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  // Opening for both reading and writing keeps the existing content and does not create a missing
  // file. The stream closes on return, so a tool started next sees the change.
  std::fstream io(m_path, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(static_cast<std::streamoff>(offset));
  io.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!io) throw std::runtime_error("cannot write at " + std::to_string(offset));
}

void FatImage::WriteLe16(std::uint64_t offset, std::uint16_t value) {
  WriteBytes(offset, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

void FatImage::WriteLe32(std::uint64_t offset, std::uint32_t value) {
  WriteBytes(offset, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

// Returns the entry as stored. On FAT32 that includes the top four bits, which are not part of the
// cluster number.
std::uint32_t FatImage::FatEntry(std::uint32_t cluster, unsigned copy) const {
  const FatGeometry g = Geometry();
  if (g.fatBits == 16) return Le(ReadBytes(g.FatOffset(copy) + 2ull * cluster, 2), 0, 2);
  if (g.fatBits == 12) {
    // Two entries in three bytes: entry n at byte n + n/2, the low 12 bits for
    // even n, the high 12 for odd n.
    const std::uint32_t pair = Le(ReadBytes(g.FatOffset(copy) + cluster + cluster / 2, 2), 0, 2);
    // Entry 5 starts at byte 5 + 2 = 7 and is odd, so it is the high part. From a pair 0xABCD an
    // even entry gives 0xBCD and an odd one 0xABC.
    return cluster % 2 == 0 ? pair & 0xFFF : pair >> 4;
  }
  return Le(ReadBytes(g.FatOffset(copy) + 4ull * cluster, 4), 0, 4);
}

// Overwrites a file's data where it lies and leaves its record and the FAT alone, so the size
// stays. Bytes beyond the chain are dropped, and the rest of a partly filled cluster keeps its
// content. With 2048-byte clusters, 5000 bytes go out as 2048, 2048 and 904.
void FatImage::WriteFileInPlace(const std::string& dosPath, const std::vector<std::uint8_t>& bytes) {
  const FatGeometry g = Geometry();
  std::size_t at = 0;
  for (const std::uint32_t cluster : Chain(dosPath)) {
    if (at >= bytes.size()) break;
    const std::size_t n = std::min<std::size_t>(g.ClusterSize(), bytes.size() - at);
    WriteBytes(g.ClusterOffset(cluster), std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                                   bytes.begin() + static_cast<std::ptrdiff_t>(at + n)));
    at += n;
  }
}

void FatImage::SetFatEntry(std::uint32_t cluster, std::uint32_t value) {
  const FatGeometry g = Geometry();
  // Every copy gets the value, so the FATs do not come to differ through this call.
  for (unsigned copy = 0; copy < g.fatCount; ++copy) {
    const std::uint64_t fat = g.FatOffset(copy);
    if (g.fatBits == 16) {
      WriteLe16(fat + 2ull * cluster, static_cast<std::uint16_t>(value));
    } else if (g.fatBits == 12) {
      const std::uint64_t at = fat + cluster + cluster / 2;
      std::uint32_t pair = Le(ReadBytes(at, 2), 0, 2);
      // The pair shares four bits with the neighbouring entry, which must survive. Writing 0x123
      // into 0xABCD gives 0xA123 for an even cluster and 0x123D for an odd one.
      pair = cluster % 2 == 0 ? (pair & 0xF000) | (value & 0xFFF) : (pair & 0x000F) | ((value & 0xFFF) << 4);
      WriteLe16(at, static_cast<std::uint16_t>(pair));
    } else {
      WriteLe32(fat + 4ull * cluster, value);
    }
  }
}

// Returns the record's byte offset in the image, ready for WriteBytes or SetRecordCluster. `match`
// sees every 32-byte record, free, deleted and long-name ones included, and has to turn those down
// itself.
std::uint64_t FatImage::FindRecord(const std::string& dosDir,
                                   const std::function<bool(const std::uint8_t*)>& match) const {
  const FatGeometry g = Geometry();
  // The root of FAT12 and FAT16 is a fixed region without a cluster chain. The FAT32 root is a
  // chain like any other folder's and is searched below.
  if (g.fatBits != 32 && (dosDir.empty() || dosDir == "/")) {
    const auto bytes = ReadBytes(g.RootOffset(), std::size_t(g.rootEntries) * 32);
    for (std::size_t pos = 0; pos + 32 <= bytes.size(); pos += 32) {
      if (match(bytes.data() + pos)) return g.RootOffset() + pos;
    }
    throw std::runtime_error("no matching record in the root region");
  }
  for (const std::uint32_t cluster : Chain(dosDir)) {
    const std::uint64_t base = g.ClusterOffset(cluster);
    const auto bytes = ReadBytes(base, g.ClusterSize());
    for (std::size_t pos = 0; pos + 32 <= bytes.size(); pos += 32) {
      if (match(bytes.data() + pos)) return base + pos;
    }
  }
  throw std::runtime_error("no matching record in ::/" + dosDir);
}

std::uint64_t FatImage::FindRecordByCluster(const std::string& dosDir, std::uint32_t cluster) const {
  return FindRecord(dosDir, [cluster](const std::uint8_t* r) {
    const bool longName = (r[11] & 0x3F) == 0x0F;
    // The cluster is split over the record, with the high half at 20 and the low half at 26.
    const std::uint32_t first = (std::uint32_t(r[20] | (r[21] << 8)) << 16) | std::uint32_t(r[26] | (r[27] << 8));
    // A first byte of 0 marks an unused record and 0xE5 a deleted one. Dot records are passed over
    // because they hold the clusters of the folder itself and its parent and could match in place
    // of the real one.
    return r[0] != 0 && r[0] != 0xE5 && r[0] != '.' && !longName && first == cluster;
  });
}

// Takes the name as it is stored, 8 and 3 bytes padded with spaces and without a dot, so "A.ADF"
// is "A", seven spaces and "ADF".
std::uint64_t FatImage::FindRecordByName(const std::string& dosDir, const std::string& name11) const {
  if (name11.size() != 11) throw std::invalid_argument("a short name has 11 bytes");
  return FindRecord(dosDir, [name11](const std::uint8_t* r) { return std::memcmp(r, name11.data(), 11) == 0; });
}

// Splits the number over the record's two fields: 0x00011234 puts 0x0001 at 20 and 0x1234 at 26.
// The FAT is not touched, so the record can be pointed at any cluster.
void SetRecordCluster(FatImage& image, std::uint64_t recordOffset, std::uint32_t cluster) {
  image.WriteLe16(recordOffset + 20, static_cast<std::uint16_t>(cluster >> 16));
  image.WriteLe16(recordOffset + 26, static_cast<std::uint16_t>(cluster & 0xFFFF));
}

}  // namespace flopdex::test
