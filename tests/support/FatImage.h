#pragma once
// FAT12, FAT16 and FAT32 volume images for tests, written by the standard tools (mkfs.fat from
// dosfstools, mtools) so that the layouts do not come from our own code.
//
//   TempDir dir;
//   FatImage img(dir / "stick.img");                 // 64 MiB sparse FAT32, 512-byte clusters
//   img.MakeDirs({"GAMES", "GAMES/RPG"});            // one mmd call, parents first
//   img.AddFiles("GAMES", {{"Quiet Harbour.adf", ""}, {"lower.adf", "x"}});  // one mcopy call
//   img.Delete({"GAMES/lower.adf"});                 // mdel
//   std::uint32_t c = img.FirstCluster("GAMES/Quiet Harbour.adf");           // from mshowfat
//   img.SetFatEntry(c, 0x0FFFFFF7);                  // byte-level damage, every FAT copy
//
// Paths inside the image are written with '/' and without the leading "::/"
// ("" or "/" is the root folder). Every tool runs without a shell, with
// MTOOLS_SKIP_CHECK=1 and a UTF-8 locale, stdin empty. A tool that
// fails throws std::runtime_error with its command line and its error output
// (GoogleTest reports it as a failure of the test that called it).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace flopdex::test {

struct ProgramResult {
  int exitCode = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// Runs a program (looked up in PATH when argv[0] has no '/') with an argument
// vector, no shell. `extraEnv` entries ("NAME=value") are added to (or replace
// those of) the current environment. Throws only when the program cannot be
// started.
//
// The programs are those of the Linux system, on Windows too: a Windows test
// program runs under wine and starts them there (support/windows), so that
// its fixtures come from the same tools. Paths among the arguments are given
// as ToolPath(path).
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});

// A path of this system as the tools name it: the path itself on POSIX
// systems, the Unix path that wine maps a Windows path to on Windows.
std::string ToolPath(const std::filesystem::path& path);

// Boot-sector values of an image, as the tools wrote them.
struct FatGeometry {
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t reservedSectors = 0;
  std::uint32_t fatCount = 0;
  std::uint32_t sectorsPerFat = 0;
  std::uint32_t rootCluster = 0;   // FAT32
  std::uint32_t rootEntries = 0;   // FAT12/16: records of the fixed root region
  std::uint32_t totalSectors = 0;
  unsigned fatBits = 32;           // 12, 16 or 32, from the cluster count

  std::uint32_t ClusterSize() const { return bytesPerSector * sectorsPerCluster; }
  // FAT12/16: sectors of the fixed root region (0 on FAT32).
  std::uint32_t RootSectors() const { return (rootEntries * 32 + bytesPerSector - 1) / bytesPerSector; }
  // FAT12/16: byte offset of the fixed root region.
  std::uint64_t RootOffset() const { return FatOffset(fatCount); }
  // Byte offset of FAT copy `copy` (0-based).
  std::uint64_t FatOffset(unsigned copy = 0) const;
  // Byte offset of cluster c (c >= 2).
  std::uint64_t ClusterOffset(std::uint32_t cluster) const;
  // Number of data clusters.
  std::uint32_t ClusterCount() const;
};

class FatImage {
 public:
  struct Options {
    std::uint64_t sizeBytes = 64ull << 20;  // sparse: only written sectors take space
    unsigned fatBits = 32;                  // 12, 16 or 32 (mkfs.fat -F)
    unsigned sectorSize = 512;              // mkfs.fat -S
    unsigned sectorsPerCluster = 1;         // mkfs.fat -s; 0 lets mkfs.fat choose
    unsigned fatCount = 2;                  // mkfs.fat -f
    std::string label;                      // mkfs.fat -n when not empty
    unsigned rootEntries = 0;               // mkfs.fat -r (FAT12/16) when not 0
  };

  // Creates (or replaces) the image file and formats it.
  explicit FatImage(std::filesystem::path path);
  FatImage(std::filesystem::path path, const Options& options);

  const std::filesystem::path& Path() const { return m_path; }

  // mmd, one call for all folders, in the given order (list parents first).
  void MakeDirs(const std::vector<std::string>& dosPaths);
  // Writes each file into a scratch folder under its own name, then copies them
  // all into `dosDir` with one mcopy call, in the given order (which is the
  // order of their records). Names are UTF-8.
  void AddFiles(const std::string& dosDir, const std::vector<std::pair<std::string, std::string>>& nameAndContent);
  void AddFile(const std::string& dosPath, const std::string& content = {});
  // mcopy -s of a host folder's contents into `dosDir` (one call).
  void CopyTree(const std::filesystem::path& hostDir, const std::string& dosDir);
  // mdel of files; mdeltree of a folder and everything in it.
  void Delete(const std::vector<std::string>& dosPaths);
  void DeleteTree(const std::string& dosPath);
  // mattrib, e.g. {"+h", "+s"}.
  void SetAttributes(const std::string& dosPath, const std::vector<std::string>& flags);
  // mlabel: writes the volume label (root record and boot sector).
  void SetLabel(const std::string& label);
  // Clears the next-free hint in the FSInfo sector, so that the next file
  // written by mtools takes the lowest free clusters: after a delete, this
  // gives a fragmented chain.
  void ForgetFreeHint();

  // The cluster chain of a file or folder as mshowfat prints it; empty for an
  // empty file. The root folder is "".
  std::vector<std::uint32_t> Chain(const std::string& dosPath) const;
  // First cluster of the chain; 0 for an empty file.
  std::uint32_t FirstCluster(const std::string& dosPath) const;

  FatGeometry Geometry() const;

  // Raw bytes of the image.
  std::vector<std::uint8_t> ReadBytes(std::uint64_t offset, std::size_t length) const;
  void WriteBytes(std::uint64_t offset, const std::vector<std::uint8_t>& bytes);
  void WriteLe16(std::uint64_t offset, std::uint16_t value);
  void WriteLe32(std::uint64_t offset, std::uint32_t value);
  void WriteByte(std::uint64_t offset, std::uint8_t value) { WriteBytes(offset, {value}); }
  // Writes `bytes` over the file's data in its own clusters, from its start
  // (at most as far as its chain goes), as a program writing the file in place
  // does: its first cluster and size stay (mcopy may move a file it replaces).
  void WriteFileInPlace(const std::string& dosPath, const std::vector<std::uint8_t>& bytes);

  // FAT entry of a cluster as stored (FAT32: whole 32 bits; FAT12/16: 12 or
  // 16 bits), in copy `copy`.
  std::uint32_t FatEntry(std::uint32_t cluster, unsigned copy = 0) const;
  // Sets the entry in every FAT copy (FAT12/16: the value's low 12 or 16 bits).
  void SetFatEntry(std::uint32_t cluster, std::uint32_t value);

  // Byte offset of the first 32-byte record in folder `dosDir` (its chain
  // taken from mshowfat; the root region on FAT12/16) for which `match`
  // holds; throws when there is none.
  std::uint64_t FindRecord(const std::string& dosDir, const std::function<bool(const std::uint8_t* record)>& match) const;
  // The short record (not a long-name piece, not a dot entry) whose first
  // cluster is `cluster`.
  std::uint64_t FindRecordByCluster(const std::string& dosDir, std::uint32_t cluster) const;
  // The record whose 11 name bytes equal `name11` (e.g. "GAME    ADF").
  std::uint64_t FindRecordByName(const std::string& dosDir, const std::string& name11) const;

 private:
  std::vector<std::string> Mtools(const std::string& tool) const;
  void Run(const std::vector<std::string>& argv) const;
  std::string DosPath(const std::string& path) const;

  std::filesystem::path m_path;
  std::filesystem::path m_scratch;  // host files for mcopy, next to the image
};

// Sets the 32-bit first-cluster fields (bytes 20-21 high, 26-27 low) of the
// record at `recordOffset` (on FAT12/16 bytes 20-21 are no cluster half).
void SetRecordCluster(FatImage& image, std::uint64_t recordOffset, std::uint32_t cluster);

}  // namespace flopdex::test
