#pragma once
// Raw, read-only access to the FAT12, FAT16 or FAT32 volume of a drive letter.
//
// There is one device per thread that reads (a load may run on a thread of
// its own, inside a ThreadScope; each device, and the tree read through it, is
// used by that thread alone). Threads without a scope share one device.
// SetDriveLetter names the drive; the first GetInstance of the thread opens
// its volume (flush, boot sector, first FAT) and later calls return the same
// device until ReleaseInstance closes it. Everything above the
// byte source is plain arithmetic over the boot sector and the FAT, so the
// device works the same over a block device and a volume image file. Nothing is
// ever written to the volume.
//
// A FAT32 FAT is read in pieces as chains need them (kFatPieceBytes each; the
// first piece when the volume is opened): on a large stick the FAT is
// megabytes, of which a load needs the entries of the clusters in use, and
// those lie at its start on a stick filled by copies.
//
// The boot sector is checked by fat/BootSector: a volume whose first sector
// holds no sound FAT layout (exFAT, NTFS, no FAT at all, sectors of another
// size than the device's, a rule of the layout broken) is refused when it is
// opened, as a volume that cannot be opened, and the refusal keeps a sentence
// for the user (LastRefusal). FAT12 and FAT16 entries are widened when the FAT
// is read, so that every chain is walked the same way on all three types.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Translate.h"
#include "fat/BootSector.h"
#include "volume/BulkMemory.h"
#include "volume/ByteSource.h"

namespace flopdex {

// Where the volume of a drive letter comes from.
struct VolumeSource {
  // Opens the raw volume read-only; null with the system's error code on failure.
  std::function<std::unique_ptr<IByteSource>(int& error)> open;
  // The folder where the volume is mounted: its file system is flushed before
  // the raw reads. Empty when the volume is not mounted.
  std::filesystem::path mountRoot;
};

// A volume image file or block device named by its path (never mounted).
VolumeSource VolumeSourceForPath(const std::string& path, std::filesystem::path mountRoot = {});

// The sentences that tell the user why a volume was not read although it opened.
// %1 is the file system's name, exFAT or NTFS.
inline constexpr char16_t kForeignVolume[] =
    FLOPDEX_TR("Flopdex",
               "The stick is formatted %1, which the emulator cannot read: it must be FAT32 or FAT16 (format it "
               "with \"mkfs.fat -F 32\" on Linux, or as FAT32 in the Format dialog of Windows).");
inline constexpr char16_t kNoFatVolume[] =
    FLOPDEX_TR("Flopdex",
               "The stick holds no FAT volume (its first sector is no FAT boot sector), so its images cannot be "
               "listed.");
inline constexpr char16_t kSectorSizeVolume[] =
    FLOPDEX_TR("Flopdex",
               "The stick's volume counts in sectors of %1 bytes, but the device's sectors hold %2 bytes, so its "
               "images cannot be listed.");
inline constexpr char16_t kDamagedVolume[] =
    FLOPDEX_TR("Flopdex", "The stick's FAT volume is damaged, so its images cannot be listed: %1.");

// Why a volume was refused: one of the sentences above and its values.
struct VolumeRefusal {
  std::u16string_view pattern;  // empty: no refusal
  std::u16string first;
  std::u16string second;
  // The sentence in the user's language.
  std::u16string Text() const;
};

// The texts thrown while a volume is opened (caught by GetInstance); a volume
// refused for what its first sector holds carries the refusal too.
class VolumeOpenError : public std::runtime_error {
 public:
  explicit VolumeOpenError(const std::string& what, VolumeRefusal refusal = {})
      : std::runtime_error(what), m_refusal(std::move(refusal)) {}
  const VolumeRefusal& Refusal() const { return m_refusal; }

 private:
  VolumeRefusal m_refusal;
};

class CDriveDevice {
 public:
  static constexpr std::size_t kBootSectorSize = 90;
  static constexpr std::uint32_t kEndOfChain = 0x0FFFFFFF;
  static constexpr std::uint32_t kClusterMask = 0x0FFFFFFF;

  // A device of the thread's own while the scope lives: a load's thread opens
  // and reads its own, and the window's thread never sees it. The scope's
  // end releases the device on this thread. Scopes nest.
  class ThreadScope {
   public:
    ThreadScope();
    ~ThreadScope();
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;

   private:
    struct Owned;
    std::unique_ptr<Owned> m_owned;
  };

  // Names the drive that the next opening reads. An open device is not touched:
  // it keeps serving its drive until ReleaseInstance.
  static void SetDriveLetter(std::u16string letter, VolumeSource source);
  // The open device, or a newly opened one for the current drive letter; null
  // when the volume cannot be opened or is refused (the next call tries again).
  static CDriveDevice* GetInstance();
  // Closes and destroys the device, then forgets the drive letter.
  static void ReleaseInstance();
  // The text thrown by the last failed opening; empty after a successful one.
  static const std::string& LastOpenFailure();
  // Why the last opening refused the volume, as a sentence in the user's
  // language; empty after a successful opening and after one that failed
  // for another reason (the device could not be opened or read).
  static std::u16string LastRefusal();
  // The same refusal untranslated (a thread other than the window's hands it
  // to the window's thread, which puts it in the user's language).
  static VolumeRefusal LastVolumeRefusal();

  // Open: opens the source, DismountAndLock, ReadVolumeInfo. Throws
  // VolumeOpenError after printing why.
  CDriveDevice(const std::u16string& letter, const VolumeSource& source);
  ~CDriveDevice();
  CDriveDevice(const CDriveDevice&) = delete;
  CDriveDevice& operator=(const CDriveDevice&) = delete;

  // Makes the raw view current through the source's platform hook: Linux
  // cannot lock a mounted volume and keeps it mounted, flushing its file
  // system (syncfs); Windows locks and dismounts the volume until it is closed.
  bool DismountAndLock();

  // Relative sector n (counted from the end of the reserved area) lies at byte
  // (reserved sectors + n) x sector size.
  bool ReadSectors(void* buffer, std::size_t length, std::uint32_t sector) const;
  std::uint32_t ClusterToSector(std::uint32_t cluster) const;
  // Byte offset of a cluster in the volume.
  std::uint64_t ClusterOffset(std::uint32_t cluster) const;
  bool ReadCluster(void* buffer, std::size_t length, std::uint32_t cluster);

  // Without a buffer: sets `size` to the chain's length in bytes (clusters x
  // cluster size), or to 0 when the chain is empty or broken (a free, bad or
  // out-of-range entry, or a loop); true unless a piece of the FAT that the
  // chain needs cannot be read (LastError tells why). With a buffer: `size` is the
  // buffer's length on entry; reads the chain's clusters in order into the
  // buffer as long as whole clusters fit, sets `size` to the bytes filled, and
  // returns false when a read fails or the chain is broken (also past the part
  // that fit).
  //
  // A run of consecutive clusters shorter than kReadAheadBytes is read
  // through a read-ahead window: one read from the run on that also takes in
  // the folder data known to follow it (see ExpectFolder), kept for the next
  // chains (the device keeps kReadAheadWindows of them). A longer run is read
  // by itself, in one read. A window or run read that fails is not reported:
  // the run is then read again cluster by cluster, so that the failure is
  // reported, and the chain read fails, for the cluster that cannot be read.
  bool ReadClusterChain(std::uint32_t first, void* buffer, std::uint32_t& size);

  // Folder reads (FolderReads.cpp). A folder found in its parent's records
  // is announced before it is read: its data becomes folder data known to
  // the device, which a read-ahead window takes in when it lies ahead of the
  // window's own data, in disk order, with gaps of less than kJoinGapBytes
  // (what a read command costs in transfer time on a USB stick) read through.
  // Nothing else is read ahead: no file data, no free cluster. Known data is
  // every cluster of the folder's chain when clusters are at most
  // kFolderPrefixBytes, else the first kFolderPrefixBytes of its first
  // cluster (where a folder's records usually end).
  void ExpectFolder(std::uint32_t first);
  // Reads the records of the folder whose sound chain of `size` bytes starts
  // at `first`, piece by piece along the chain, and stops after the piece
  // that holds the folder's end record (the first record whose byte 0 is 0;
  // by the FAT rules nothing after it belongs to the folder) or at `size`.
  // The first piece is the first run of the chain, or the first
  // kFolderPrefixBytes of a larger cluster and then pieces of twice what is
  // in hand to the end of that cluster; then the rest of the run, then run by
  // run. The data read, valid until the next read through the device:
  // in a read-ahead window or in `scratch` (made large enough). When a read
  // before the end fails, it is read again cluster by cluster and the
  // failure is reported for the cluster that cannot be read; the data then
  // holds what was read before that cluster (or before the failed piece of a
  // large one), and `whole` is false.
  struct FolderData {
    std::span<const std::uint8_t> bytes;
    bool whole = true;
  };
  FolderData ReadFolder(std::uint32_t first, std::uint32_t size, PageBlock& scratch);
  // The bytes of the chain from `first` that are still sound where the chain
  // breaks (at most `most`): the clusters in order, each a data cluster not
  // met before whose own FAT entry marks it in use (a link or an end mark;
  // neither free nor reserved nor bad), as far as the first that is not.
  std::uint32_t SoundChainBytes(std::uint32_t first, std::uint32_t most) const;

  static constexpr std::size_t kReadAheadBytes = 120 * 1024;  // one command of a USB stick
  static constexpr std::size_t kReadAheadWindows = 4;
  static constexpr std::uint32_t kFolderPrefixBytes = 4096;
  static constexpr std::uint64_t kJoinGapBytes = 30000;

  // FAT32: the root folder's first cluster (offset 44). FAT12 and FAT16: 0,
  // their root folder is the fixed region after the FATs.
  std::uint32_t GetRootCluster() const;
  // Bytes of the fixed root region (FAT12 and FAT16; 0 on FAT32).
  std::uint32_t RootRegionSize() const;
  // Reads the whole fixed root region (RootRegionSize bytes) into `buffer`.
  bool ReadRootRegion(void* buffer);
  void Close();

  std::uint32_t SectorSize() const { return m_sectorSize; }
  std::uint32_t ClusterSize() const { return m_clusterSize; }
  std::uint32_t ClusterCount() const { return m_clusterCount; }
  const std::array<std::uint8_t, kBootSectorSize>& BootSector() const { return m_bootSector; }
  // The layout the boot sector gave (its type, regions and cluster count).
  const FatLayout& Layout() const { return m_layout; }
  FatType Type() const { return m_layout.type; }
  // The FAT's link of a cluster in FAT32 terms, whatever the type: the next
  // cluster, 0 for a free one, 0x0FFFFFF7 for a bad one, 0x0FFFFFF8 and up for
  // the end of a chain (FAT12 0xFF8-0xFFF and FAT16 0xFFF8-0xFFFF widened;
  // FAT32's top four bits masked); 0 outside the table. Every read of the
  // FAT goes through here: a piece of the FAT not read yet is read first
  // (which is why a const device reads); when it cannot be read (the
  // failure reported once, as any failed read), its entries give the bad
  // mark, which ends every chain through them as broken, and LastError
  // gives that read's error.
  std::uint32_t NextCluster(std::uint32_t cluster) const;
  // FAT entries of the table (those of clusters 0 and 1 and of every data
  // cluster; on FAT32 to the end of their last sector), read or not.
  std::size_t FatEntries() const { return m_fat.size(); }
  // Bytes of a FAT32 piece (a multiple of every sector size), and the most
  // read at once: one command of a USB stick. A piece needed is read with
  // the pieces after it that are not read yet, as many as are read already
  // (a load that needs the FAT's first pieces usually needs the next ones):
  // 1, 1, 2, 4 pieces, then five at a time.
  static constexpr std::uint32_t kFatPieceBytes = 24 * 1024;
  static constexpr std::uint32_t kFatPiecesPerRead = kReadAheadBytes / kFatPieceBytes;
  // errno value of the last failed read.
  int LastError() const { return m_lastError; }

 private:
  enum class ChainEnd { End, Free, Broken, Stopped };
  // Calls visit(cluster) for each cluster of the chain until it returns false.
  template <typename Visit>
  ChainEnd WalkChain(std::uint32_t first, Visit&& visit) const;

  void ReadVolumeInfo();
  bool ReadBootSector(std::vector<std::uint8_t>& sector);
  // Throws VolumeOpenError with the refusal when the sector holds no sound layout.
  void CheckLayout(std::span<const std::uint8_t> sector);
  bool ReadFAT();
  // Fills the table from a FAT12 or FAT16 as stored (entries widened).
  void WidenFat(std::span<const std::uint8_t> stored);
  // Whether the FAT piece that holds this entry is read (reads it, with the
  // pieces after it, when not read yet); false when it cannot be read.
  bool HoldFatEntry(std::uint32_t cluster) const;
  // Reads `count` pieces from `first` on into the table in one read (when
  // that fails, `first` alone, the others left unread); false when `first`
  // cannot be read.
  bool ReadFatPieces(std::size_t first, std::size_t count) const;

  // Bytes read ahead: [offset, offset + length) of the volume.
  struct Window {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::uint64_t lastUse = 0;
    std::uint8_t* data = nullptr;  // in m_windowMemory
  };
  // Reads `count` consecutive clusters of a chain from `first` on into `out`.
  bool ReadRun(std::uint32_t first, std::uint32_t count, std::uint8_t* out);
  // The same, one ReadCluster per cluster (each failure reported).
  bool ReadClustersOneByOne(std::uint32_t first, std::uint32_t count, std::uint8_t* out);
  // The window holding the byte at `offset`, or null.
  Window* FindWindow(std::uint64_t offset);
  // Reads a window from `offset` on, at least `needed` bytes (at most
  // kReadAheadBytes), into the least recently used place; null (and nothing
  // reported) when the read fails.
  Window* FillWindow(std::uint64_t offset, std::uint32_t needed);
  // Copies `length` bytes at `offset` through the windows (filled as needed);
  // false (nothing reported) when a window read fails.
  bool CopyThroughWindows(std::uint64_t offset, std::uint32_t length, std::uint8_t* out);
  // How far a window from `start` that must reach `end` reads: on over the
  // known folder data that follows (FolderReads.cpp).
  std::uint64_t PlanWindowEnd(std::uint64_t start, std::uint64_t end) const;
  // Known folder data stops being known once read (FolderReads.cpp).
  void ForgetFolderData(std::uint32_t cluster);
  // Reads `length` bytes from `offset` bytes into the run that starts at
  // `cluster` to data + filled, cluster by cluster through ReadSectors (each
  // failure reported), and stops (`ended`) after the cluster that holds an
  // end record; `filled` counts the bytes read. False when a read fails.
  bool ReadPieceByClusters(std::uint32_t cluster, std::uint32_t offset, std::uint32_t length, std::uint8_t* data,
                           std::size_t& filled, bool& ended);

  std::unique_ptr<IByteSource> m_hVolume;
  std::filesystem::path m_mountRoot;
  std::uint32_t m_sectorSize = 0;
  std::array<std::uint8_t, kBootSectorSize> m_bootSector{};
  FatLayout m_layout;
  std::vector<std::uint8_t> m_firstBytes;  // the volume's first 512 bytes, when read for the sector size
  std::uint32_t m_clusterSize = 0;
  PageBlock m_fatMemory;
  std::span<std::uint32_t> m_fat;  // in m_fatMemory; FAT12/16 entries widened to 32 bits
  // FAT32: the state of each piece of the FAT (empty: the whole table is
  // read, as on FAT12 and FAT16), and the error of a piece that cannot be read.
  enum class Piece : std::uint8_t { Unread, Held, Failed };
  struct FatPieces {
    std::vector<Piece> state;
    std::vector<int> errors;  // per piece, for the failed ones
    std::size_t held = 0;
    bool failedInWalk = false;  // a chain's walk met a failed piece
  };
  mutable FatPieces m_fatPieces;
  std::uint64_t m_fatLength = 0;  // bytes of the first FAT as read (whole sectors)
  std::array<Window, kReadAheadWindows> m_windows;
  PageBlock m_windowMemory;
  std::uint64_t m_windowUses = 0;
  std::vector<bool> m_folderData;  // known folder data not read yet, by cluster (ExpectFolder)

  std::uint32_t m_clusterCount = 0;  // data clusters: numbers 2 .. count + 1
  mutable int m_lastError = 0;
};

}  // namespace flopdex
