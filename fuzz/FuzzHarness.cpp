/*
 * Turns raw input bytes into FAT volumes, slot files or slot list texts, feeds them to the
 * program's own loaders and writers, and aborts with the name of the first rule that a result
 * breaks. Volume inputs become a sparse in-memory volume whose folder tree and list rows are
 * checked after one load. Slot files live in a memory file system and go through load, save and
 * reload; slot lists go through parse, build, export and a second build. Input that the program
 * refuses is an accepted outcome, as long as the refusal itself keeps its rules.
 */
#include "FuzzHarness.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>

#include "app/core/SlotListText.h"
#include "common/Diagnostics.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "drives/DriveTable.h"
#include "slotfiles/SlotFile.h"
#include "tree/FilesTable.h"
#include "ui/MemoryListCtrl.h"

namespace flopdex::fuzz {
namespace {

// Ends by abort, whose SIGABRT a fuzzing engine records as a crash of the current input; a normal
// exit or a return would let the run continue past the broken rule.
[[noreturn]] void Fail(const char* rule, const std::string& detail = {}) {
  std::fprintf(stderr, "broken rule: %s%s%s\n", rule, detail.empty() ? "" : ": ", detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// The detail argument is built by the caller even when the rule holds. Costly details in long
// loops are therefore better put behind an if that calls Fail directly, as the byte comparison in
// FuzzSlotTable does.
void Check(bool holds, const char* rule, const std::string& detail = {}) {
  if (!holds) Fail(rule, detail);
}

// Set FLOPDEX_FUZZ_VERBOSE=1 to see the diagnostics and rows of an input.
bool Verbose() {
  // The environment is read once, on the first call. Only the variable's presence counts, so a
  // value of 0 turns the output on as well.
  static const bool verbose = std::getenv("FLOPDEX_FUZZ_VERBOSE") != nullptr;
  return verbose;
}

// Diagnostics are not printed while fuzzing; they are only counted, so that an
// input that makes the program print without end is noticed.
class CountingSink final : public DiagnosticSink {
 public:
  void Write(std::string_view text) override {
    // Counted before the verbose test, so the limit checked at the end of LoadAndCheck is the same
    // with and without output.
    m_bytes += text.size();
    if (Verbose()) std::fwrite(text.data(), 1, text.size(), stderr);
  }
  std::size_t Bytes() const { return m_bytes; }

 private:
  std::size_t m_bytes = 0;
};

// Works byte by byte, so p needs no alignment: 34 12 gives 0x1234. The result is unsigned so that
// Le32 can shift a high half of 0x8000 or more without signed overflow.
std::uint32_t Le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

// Overwrites four existing bytes, lowest first. The vector must already reach at + 4, because
// indexing neither grows nor checks it.
void PutLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Folds only the ASCII letters A to Z, whatever the locale. A name that is nothing but the
// extension passes too.
bool EndsWithAdf(const std::u16string& name) {
  if (name.size() < 4) return false;
  static constexpr char16_t kExtension[] = u".adf";
  for (std::size_t i = 0; i < 4; ++i) {
    char16_t c = name[name.size() - 4 + i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kExtension[i]) return false;
  }
  return true;
}

// What every fill of the ADF list must give, whatever the volume held.
void CheckAdfRows(const MemoryListCtrl& list) {
  for (int row = 0; row < list.GetItemCount(); ++row) {
    Check(list.GetItemText(row, 0) == FormatIndex3(row + 1), "rows are numbered from 001 in order");
    Check(EndsWithAdf(list.GetItemText(row, 1)), "only .adf names are listed");
    const std::u16string path = list.GetItemText(row, 2);
    Check(path.rfind(u"ROOT\\", 0) == 0, "paths begin with ROOT\\", WideToUtf8(path));
    // The check before this one has already shown that the path holds at least ROOT\, so back() is
    // not called on an empty string.
    Check(path.back() == u'\\', "paths end with a backslash", WideToUtf8(path));
  }
}

// Entries of a loaded tree, the folder itself not counted.
std::uint64_t CountEntries(const CFolderEntry& folder) {
  // Adds the direct entries first and then recurses, so a subfolder counts once as an entry of its
  // parent and its contents count in its own call. The recursion goes as deep as the folders nest.
  std::uint64_t count = folder.SubFolders().size() + folder.Files().size() + folder.DeletedEntries().size() +
                        folder.SpecialEntries().size();
  for (const auto& sub : folder.SubFolders()) count += CountEntries(*sub);
  return count;
}

// Loads `volume` as a drive and lists its .adf files.
void LoadAndCheck(std::unique_ptr<SparseVolume> volume) {
  CountingSink sink;
  // Must stand before the table is made, so that what the load writes is counted. The sink is
  // declared first and therefore outlives the guard that refers to it.
  ScopedDiagnosticSink guard(sink);
  // A plain pointer for reading the counters later; ownership moves on to the opener below and
  // from there to whoever opens the volume, so the pointer holds only as long as that owner does.
  SparseVolume* source = volume.get();
  // A lambda that captured the unique_ptr itself could not be copied. Through the shared_ptr it
  // can, and all copies hand out the same single volume.
  auto shared = std::make_shared<std::unique_ptr<SparseVolume>>(std::move(volume));
  VolumeSource vs;
  vs.open = [shared](int& error) -> std::unique_ptr<IByteSource> {
    // The first open moves the volume out and leaves null behind, so a second open reports ENOENT
    // instead of returning an empty source as a success.
    if (!*shared) {
      error = ENOENT;
      return nullptr;
    }
    error = 0;
    return std::move(*shared);
  };
  MemoryListCtrl list;
  // Both stay 0 when no tree was loaded, and a volumeSize of 0 switches off the check on the
  // amount read.
  std::uint64_t bytesRead = 0;
  std::uint64_t volumeSize = 0;
  {
    CFilesTable table(u"E", std::move(vs));
    table.FillAdfList(list);
    // The device owns the source while it is open; read its counters before
    // the table releases it.
    if (table.Root() != nullptr) {
      bytesRead = source->BytesRead();
      volumeSize = source->Size().value_or(0);
      // Every entry stands for at least one record of folder data, and no
      // cluster is parsed twice: a tree never holds more entries than the
      // volume has records.
      const std::uint64_t entries = CountEntries(*table.Root());
      // A FAT folder record takes 32 bytes, so a volume of 65,536 bytes can hold at most 2,048
      // entries. A larger count means that some cluster was parsed more than once.
      Check(entries <= volumeSize / 32, "a tree holds no more entries than the volume has records",
            std::to_string(entries) + " entries from a volume of " + std::to_string(volumeSize) + " bytes");
    }
  }
  if (Verbose()) {
    for (int row = 0; row < list.GetItemCount(); ++row) {
      std::fprintf(stderr, "row %s | %s | %s | %u\n", WideToUtf8(list.GetItemText(row, 0)).c_str(),
                   WideToUtf8(list.GetItemText(row, 1)).c_str(), WideToUtf8(list.GetItemText(row, 2)).c_str(),
                   list.GetItemData(row));
    }
    std::fprintf(stderr, "%llu bytes read\n", static_cast<unsigned long long>(bytesRead));
  }
  CheckAdfRows(list);
  // Each folder is read once, at most 65,536 records of it; the FAT once. A
  // volume that makes the program read far more than it holds is a hang on a
  // real drive.
  if (volumeSize != 0) {
    // The fixed 64 MiB leaves room for very small volumes, where a plain multiple would be tight:
    // a volume of 1 MiB may cause up to 128 MiB of reads.
    Check(bytesRead <= 64 * volumeSize + (64ull << 20), "reads stay in proportion to the volume",
          std::to_string(bytesRead) + " bytes read from a volume of " + std::to_string(volumeSize));
  }
  Check(sink.Bytes() < (256u << 20), "diagnostics stay bounded");
}

}  // namespace

// --- the sparse volume ---------------------------------------------------------------

SparseVolume::SparseVolume(std::vector<Piece> pieces, std::uint64_t size) : m_pieces(std::move(pieces)), m_size(size) {}

// Bytes that no piece covers read as zero, and where pieces overlap the later one in the list
// wins. A read across the end fills the part that exists and still fails: with a size of 1,000,
// offset 900 and length 200 give 100 bytes and EIO.
ReadStatus SparseVolume::ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) {
  ++m_reads;
  auto* out = static_cast<std::uint8_t*>(buffer);
  const std::uint64_t end = offset + length;
  // The length is compared with what remains after the offset, because offset + length could wrap.
  // The sum in `end` is used only when this test has ruled that out.
  const bool pastEnd = offset > m_size || length > m_size - offset;
  const std::uint64_t fillEnd = pastEnd ? std::max(offset, m_size) : end;
  std::memset(out, 0, static_cast<std::size_t>(fillEnd - offset));
  for (const Piece& piece : m_pieces) {
    const std::uint64_t from = std::max(offset, piece.offset);
    const std::uint64_t to = std::min(fillEnd, piece.offset + piece.bytes.size());
    // A piece outside the requested range gives to <= from; without this test the unsigned
    // subtraction would yield a huge copy length.
    if (from < to) {
      std::memcpy(out + (from - offset), piece.bytes.data() + (from - piece.offset), static_cast<std::size_t>(to - from));
    }
  }
  // Counts the bytes delivered, not those asked for, so a read wholly past the end adds a read but
  // no bytes.
  m_bytesRead += fillEnd - offset;
  if (pastEnd) {
    error = EIO;
    return ReadStatus::ReadFailed;
  }
  error = 0;
  return ReadStatus::Ok;
}

// Cuts the input into a boot sector of up to 512 bytes, a 16-bit FAT length, that many FAT bytes
// and the data area. With 1,000 bytes and a length of 100, the FAT is bytes 514 to 613 and the
// area the last 386. A short boot sector is filled up with zeros.
std::unique_ptr<SparseVolume> VolumeFromInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> boot(data, data + std::min<std::size_t>(size, 512));
  boot.resize(512, 0);
  std::size_t at = std::min<std::size_t>(size, 512);
  std::size_t fatLength = 0;
  if (size >= at + 2) {
    // A length beyond the end of the input is cut to what is left, which then all goes to the FAT
    // and leaves the data area empty.
    fatLength = std::min<std::size_t>(Le16(data + at), size - at - 2);
    at += 2;
  } else {
    // A single byte after the boot sector cannot hold the length, so it is dropped and both the
    // FAT and the area stay empty.
    at = size;
  }
  std::vector<std::uint8_t> fat(data + at, data + at + fatLength);
  at += fatLength;
  std::vector<std::uint8_t> area(data + at, data + size);

  // Where the pieces lie follows the boot sector's own fields, as the device
  // reads them (an image has no geometry: bytes per sector from offset 11).
  std::uint64_t sector = Le16(boot.data() + 11);
  // Anything but a power of two from 512 to 4096 falls back to 512; 520, for example, fails
  // because 520 & 519 is 512.
  if (sector < 512 || sector > 4096 || (sector & (sector - 1)) != 0) sector = 512;
  const std::uint64_t reserved = Le16(boot.data() + 14);
  const std::uint64_t fatStart = reserved * sector;
  // What follows the FATs: FAT12/16's root region (a 16-bit FAT size at
  // offset 22), else FAT32's cluster 2.
  const std::uint64_t fatSize = Le16(boot.data() + 22) != 0 ? Le16(boot.data() + 22) : Le32(boot.data() + 36);
  // Calculated in 64 bits, since the input may claim 255 FATs of nearly 2^32 sectors each. With a
  // FAT size of 0 the data area starts where the FAT does, and the pieces overlap.
  const std::uint64_t dataStart = (reserved + std::uint64_t(boot[16]) * fatSize) * sector;

  std::uint64_t volumeSize = std::max<std::uint64_t>(512, fatStart + fat.size());
  if (!area.empty()) volumeSize = std::max(volumeSize, dataStart + area.size());
  // Fields from the input can place the area far out. Whatever lies beyond the limit cannot be
  // read, as ReadAt fails past the volume's size.
  volumeSize = std::min(volumeSize, kMaxVolumeBytes);

  std::vector<SparseVolume::Piece> pieces;
  // The order decides overlaps, as the last piece wins: the boot sector stays readable at offset 0
  // even when a reserved count of 0 puts the FAT there too.
  pieces.push_back({dataStart, std::move(area)});
  pieces.push_back({fatStart, std::move(fat)});
  pieces.push_back({0, std::move(boot)});
  return std::make_unique<SparseVolume>(std::move(pieces), volumeSize);
}

// A FAT32 volume of 65,530 clusters of 512 bytes with one FAT: the smallest
// that counts as FAT32, so that the FAT is small to read.
std::unique_ptr<SparseVolume> VolumeAroundFolder(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint32_t kSector = 512;
  constexpr std::uint32_t kReserved = 32;
  // 512 sectors of 512 bytes hold 65,536 entries of 4 bytes, enough for the 65,530 clusters and
  // the two reserved entries in front of them.
  constexpr std::uint32_t kFatSectors = 512;
  constexpr std::uint32_t kClusters = 65530;
  constexpr std::uint32_t kTotal = kReserved + kFatSectors + kClusters;

  std::vector<std::uint8_t> boot(kSector, 0);
  const std::uint8_t jump[] = {0xEB, 0x58, 0x90, 'm', 'k', 'f', 's', '.', 'f', 'a', 't'};
  std::copy(std::begin(jump), std::end(jump), boot.begin());
  boot[11] = kSector & 0xFF;
  boot[12] = kSector >> 8;
  boot[13] = 1;
  boot[14] = kReserved & 0xFF;
  boot[15] = kReserved >> 8;
  boot[16] = 1;
  boot[21] = 0xF8;
  // The 16-bit counts at offsets 17, 19 and 22 stay zero, which in a FAT32 boot sector means that
  // the 32-bit fields at 32 and 36 apply.
  PutLe32(boot, 32, kTotal);
  PutLe32(boot, 36, kFatSectors);
  PutLe32(boot, 44, 2);
  boot[510] = 0x55;
  boot[511] = 0xAA;

  // Every cluster ends at once, except the root's chain: 2, 3, ... as far as
  // the bytes go.
  static const std::vector<std::uint8_t> kEveryClusterEnds = [] {
    // Built once and then copied for each input, which saves writing 65,532 entries every time.
    // Entry c lies at byte 4 * c; clusters are numbered from 2, hence the upper bound of kClusters
    // + 2.
    std::vector<std::uint8_t> fat(std::size_t(kFatSectors) * kSector, 0);
    PutLe32(fat, 0, 0x0FFFFFF8);
    for (std::uint32_t c = 1; c < kClusters + 2; ++c) PutLe32(fat, 4 * std::size_t(c), 0x0FFFFFFF);
    return fat;
  }();
  // Rounds up to whole clusters: 1,025 bytes need 3. Empty input still gets one cluster, because
  // the boot sector names cluster 2 as the root folder.
  const std::uint32_t rootClusters =
      std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::min<std::size_t>((size + kSector - 1) / kSector, kClusters)));
  std::vector<std::uint8_t> fat = kEveryClusterEnds;
  // Links each cluster but the last to its successor. For 3 clusters it writes 2 -> 3 and 3 -> 4,
  // and cluster 4 keeps its end mark.
  for (std::uint32_t c = 2; c < 2 + rootClusters - 1; ++c) PutLe32(fat, 4 * std::size_t(c), c + 1);

  std::vector<SparseVolume::Piece> pieces;
  // The input starts at the first byte of cluster 2. The rest of its last cluster reads as zeros,
  // and a record that begins with zero ends a FAT folder.
  pieces.push_back({std::uint64_t(kReserved + kFatSectors) * kSector, std::vector<std::uint8_t>(data, data + size)});
  pieces.push_back({std::uint64_t(kReserved) * kSector, std::move(fat)});
  pieces.push_back({0, std::move(boot)});
  return std::make_unique<SparseVolume>(std::move(pieces), std::uint64_t(kTotal) * kSector);
}

// Here the input also controls the boot sector and the FAT, so it exercises the checks on the
// volume's layout and its cluster chains.
void FuzzVolume(const std::uint8_t* data, std::size_t size) { LoadAndCheck(VolumeFromInput(data, size)); }

// Here the volume around the input is well formed, so the bytes reach the folder parsing without
// having to form a valid boot sector first.
void FuzzFolder(const std::uint8_t* data, std::size_t size) { LoadAndCheck(VolumeAroundFolder(data, size)); }

// --- slot files ------------------------------------------------------------------------

namespace {

// One file in memory, opened through the slot files' file calls.
class MemoryFileSystem final : public IFileSystem {
 public:
  explicit MemoryFileSystem(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  // The path is ignored: each open gives a new handle at position 0 on the same bytes, so what one
  // handle writes the next one reads. Handles refer to m_bytes and must not outlive this object.
  std::unique_ptr<IFile> Open(const std::filesystem::path&, OpenMode mode) override {
    return std::make_unique<File>(m_bytes, mode == OpenMode::ReadWrite);
  }
  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

 private:
  class File final : public IFile {
   public:
    File(std::vector<std::uint8_t>& bytes, bool writable) : m_bytes(bytes), m_writable(writable) {}
    std::int64_t Seek(std::int64_t offset) override {
      if (offset < 0) return -1;
      // A position past the end is accepted, as with real files; a read there gives 0 bytes, and a
      // write fills the gap with zeros.
      m_position = static_cast<std::size_t>(offset);
      return offset;
    }
    std::int64_t Read(void* buffer, std::size_t length) override {
      if (m_position >= m_bytes.size()) return 0;
      const std::size_t n = std::min(length, m_bytes.size() - m_position);
      std::memcpy(buffer, m_bytes.data() + m_position, n);
      m_position += n;
      return static_cast<std::int64_t>(n);
    }
    std::int64_t Write(const void* buffer, std::size_t length) override {
      if (!m_writable) return -1;
      // Growing may move the vector's storage. Handles keep a reference to the vector rather than
      // a pointer to its data, so they stay valid.
      if (m_bytes.size() < m_position + length) m_bytes.resize(m_position + length, 0);
      std::memcpy(m_bytes.data() + m_position, buffer, length);
      m_position += length;
      return static_cast<std::int64_t>(length);
    }
    bool Flush() override { return true; }
    bool Close() override { return true; }

   private:
    std::vector<std::uint8_t>& m_bytes;
    bool m_writable;
    std::size_t m_position = 0;
  };

  std::vector<std::uint8_t> m_bytes;
};

std::vector<std::u16string> Cells(const CListCtrl& list, int row) {
  std::vector<std::u16string> cells;
  for (int column = 0; column < 8; ++column) cells.push_back(list.GetItemText(row, column));
  return cells;
}

// Loads the bytes as a slot table, saves the loaded rows over them and loads the result again.
// Layout supplies the offsets and record sizes from which the byte ranges a save may touch are
// worked out.
template <typename File, typename Layout>
void FuzzSlotTable(std::vector<std::uint8_t> bytes) {
  DriveTable drives;
  DriveInfo info;
  info.root = "/nonexistent/flopdex-fuzz";
  info.type = DriveType::Removable;
  drives.Add(u'E', info);
  RecordingMessageBox messages;
  // Takes a copy; `bytes` keeps the original contents, against which the checks after the load and
  // after the save compare.
  MemoryFileSystem files(bytes);
  const SlotFileEnv env{drives, messages, files};

  MemoryListCtrl rows;
  File loaded(u"E", env);
  const bool ok = loaded.FillList(rows);
  if (!ok) {
    Check(messages.All().size() == 1, "a failed read shows exactly one message");
    Check(rows.GetItemCount() == 1 && rows.GetItemText(0, 0) == u"0" && rows.GetItemText(0, 1) == Layout::kListError,
          "a failed read leaves one error row");
    return;
  }
  Check(messages.All().empty(), "a read that succeeds shows nothing");
  const unsigned slots = loaded.SlotCount();
  // Slot 0 has no row, so 4 slots give 3 rows. A count of 0 needs its own case, as the unsigned
  // subtraction would wrap.
  const int expectedRows = slots > 1 ? static_cast<int>(slots - 1) : 0;
  Check(rows.GetItemCount() == expectedRows, "one row per slot after slot 0");
  Check(files.Bytes() == bytes, "reading changes nothing");

  // Save the rows back, as "Save" right after the load does.
  File saved(u"E", env);
  // A fresh object starts from the rows, which do not carry the format, the usage count or the
  // last-used value. Without these calls the header comparison below would not be a fair one.
  saved.SetFormat(loaded.Format());
  saved.BuildFromList(rows);
  saved.SetUsageCount(loaded.UsageCount());
  saved.SetLastUsed(static_cast<int>(loaded.LastUsed()));
  bool v2 = false;
  std::size_t mapAt = 0, mapEnd = 0;
  // For the other layout this block is not instantiated, so its format type needs none of the
  // members used here.
  if constexpr (std::is_same_v<Layout, HxcLayout>) {
    const HxcFormat& format = loaded.Format();
    if (format.version == HxcVersion::Unknown) {
      messages.Clear();
      Check(!saved.WriteToDrive(), "a file of an unknown version is not written");
      Check(messages.All().size() == 1, "the refusal is shown");
      Check(files.Bytes() == bytes, "a refused save changes nothing");
      return;
    }
    v2 = format.IsV2();
    mapAt = std::size_t(format.mapSector) * 512;
    // One bit per slot, rounded up to whole bytes: 10 slots take 2 bytes.
    mapEnd = mapAt + (format.maxSlots + 7) / 8;
  }
  Check(saved.WriteToDrive(), "writing into memory succeeds");
  const std::vector<std::uint8_t>& after = files.Bytes();
  const std::size_t headerAt = v2 ? 24 : static_cast<std::size_t>(Layout::kHeaderOffset);
  const std::size_t recordsAt = static_cast<std::size_t>(Layout::RecordsOffset(loaded.Format()));
  const std::size_t recordsEnd = recordsAt + static_cast<std::size_t>(expectedRows) *
                                                 Layout::RecordsPerSlot(loaded.Format()) *
                                                 sizeof(typename Layout::Record);
  const std::size_t headerEnd = v2 ? 26 : headerAt + sizeof(typename Layout::Header);
  // With no rows there are no records to write, so the file must keep its size even if the records
  // would start beyond its end. Otherwise a file of 600 bytes whose records end at 1,024 grows to
  // exactly 1,024.
  const std::size_t grown = expectedRows > 0 ? std::max(bytes.size(), recordsEnd) : bytes.size();
  Check(after.size() == grown, "the file grows only by the records written");
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // In a v2 file a save may touch two separate header ranges, bytes 24 to 25 and 80 to 83, and
    // also the slot map, which lies apart from the records.
    const bool inHeader = (i >= headerAt && i < headerEnd) || (v2 && i >= 80 && i < 84);
    const bool inRecords = (i >= recordsAt && i < recordsEnd) || (v2 && i >= mapAt && i < mapEnd);
    if (!inHeader && !inRecords && after[i] != bytes[i]) Fail("a save changes only the header and the records", std::to_string(i));
  }
  // Slot counts of 0 and 1 both give an empty list, so the rows cannot tell which of them the
  // header held; the comparison is made only for larger counts.
  if (slots > 1) {
    Check(std::equal(after.begin() + static_cast<std::ptrdiff_t>(headerAt), after.begin() + static_cast<std::ptrdiff_t>(headerEnd),
                     bytes.begin() + static_cast<std::ptrdiff_t>(headerAt)),
          "header values survive a load and a save");
  }

  // Reading the saved file gives the same rows.
  MemoryListCtrl again;
  // A third object, so that the rows can only come from the written bytes and not from values left
  // in the first two.
  File reread(u"E", env);
  Check(reread.FillList(again), "the saved file reads back");
  Check(again.GetItemCount() == rows.GetItemCount(), "the saved file has the same rows");
  for (int row = 0; row < rows.GetItemCount(); ++row) {
    Check(Cells(again, row) == Cells(rows, row), "rows survive a load and a save", std::to_string(row));
    Check(again.GetItemData(row) == rows.GetItemData(row), "item data survives a load and a save");
  }
}

}  // namespace

void FuzzSlotFile(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  std::vector<std::uint8_t> bytes(data, data + size);
  // The lowest bit of the first byte picks the file kind, and the byte remains part of the file's
  // contents.
  if ((data[0] & 1) == 0) {
    FuzzSlotTable<CHxCsdfeCFGFile, HxcLayout>(std::move(bytes));
  } else {
    constexpr std::int64_t kBase = SelectorLayout::kHeaderOffset - HxcLayout::kHeaderOffset;
    // Zeros in front shift the input so that its byte at HxcLayout::kHeaderOffset lands on
    // SelectorLayout::kHeaderOffset. Inputs thus stay short, and their header sits at the same
    // place for both kinds.
    bytes.insert(bytes.begin(), static_cast<std::size_t>(kBase), 0);
    FuzzSlotTable<CSelectorADFFile, SelectorLayout>(std::move(bytes));
  }
}

void FuzzSlotList(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const int mode = (data[0] & 1) == 0 ? kModeSelector : kModeHxc;
  // Unlike in FuzzSlotFile, the byte that picks the mode is not part of the tested text.
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Names that are hard to write as text and find again: one name in two folders, a slash inside a
  // name, a folder starting with #, an escape character, and two empty files that share cluster 0
  // and differ only in case and folder.
  const StickIndex stick({
      StickFile{u"ROOT\\", u"A.adf", 10, 100, u"A       ADF"},
      StickFile{u"ROOT\\GAMES\\", u"A.adf", 11, 200, u"A       ADF"},
      StickFile{u"ROOT\\GAMES\\", u"b/c.adf", 12, 300, u"BC~1    ADF"},
      StickFile{u"ROOT\\#x\\", u"\x1b[2J long name of more than forty bytes.adf", 13, 400, u"2JLONG~1ADF"},
      StickFile{u"ROOT\\", u"empty.adf", 0, 0, u"EMPTY   ADF"},
      StickFile{u"ROOT\\GAMES\\", u"Empty.adf", 0, 0, u"EMPTY   ADF"},
  });
  // The table on the stick: A.adf (+ Disk B b/c.adf), a disk that is gone.
  MemoryListCtrl stored;
  InsertSlotColumns(stored, mode);
  InsertNewSlot(stored, 0, mode, SlotDisk{u"A.adf", 10, 100, u"A       ADF"});
  if (mode == kModeHxc) SetDiskB(stored, 0, SlotDisk{u"b/c.adf", 12, 300, u"BC~1    ADF"});
  InsertNewSlot(stored, 1, mode, SlotDisk{u"GONE.ADF", 999, 5, u"GONE    ADF"});
  // The third value is the last-used entry and the fifth the slot count including entry 0, so the
  // two rows above give 3. The table points to `stored`, which must outlive it.
  const LoadedTable table{mode, &stored, 1, 3, 3, {}, {}};

  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  auto checkErrors = [&](const std::vector<ListError>& errors) {
    for (const ListError& e : errors) {
      Check(e.line >= 1 && static_cast<std::size_t>(e.line) <= lines, "a refusal names a line of the list",
            std::to_string(e.line));
      for (const char c : e.Message()) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
        // and fail the comparison.
        Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a refusal prints no control character", e.Message());
      }
    }
  };
  const SlotList list = ParseSlotList(text, mode);
  checkErrors(list.errors);
  if (!list.errors.empty()) return;
  MemoryListCtrl rows;
  InsertSlotColumns(rows, mode);
  const BuiltTable built = BuildSlotRows(table, list, stick, rows);
  checkErrors(built.errors);
  if (!built.errors.empty()) return;
  Check(static_cast<std::size_t>(rows.GetItemCount()) == list.slots.size(), "one row per slot line");
  Check(rows.GetItemCount() <= SlotCapacity(mode), "the table's limit holds");
  // Rows count from 1 here and 0 stands for entry 0, so with 5 rows the values 0 to 5 are valid.
  Check(built.lastUsed >= 0 && built.lastUsed <= rows.GetItemCount(), "the last-used entry names a row or entry 0",
        std::to_string(built.lastUsed));
  // The result is dropped; the call can only reveal a crash or a hang.
  DescribeChanges(table, rows, built.lastUsed, stick);

  // The built table exported and applied again gives the same rows.
  const LoadedTable written{mode, &rows, built.lastUsed, 3, static_cast<unsigned>(rows.GetItemCount()) + 1, {}, {}};
  const std::string exported = ExportSlotList(written, stick, "fuzz");
  for (const char c : exported) {
    Check(c == '\n' || c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F),
          "an export prints no control character");
  }
  const SlotList again = ParseSlotList(exported, mode);
  // The detail is evaluated even when the check holds, so errors[0] may be touched only after the
  // test for an empty list.
  Check(again.errors.empty(), "an export parses", again.errors.empty() ? "" : again.errors[0].Message());
  MemoryListCtrl same;
  InsertSlotColumns(same, mode);
  // Applied to `written`, the table it was exported from, so any difference in the rows comes from
  // the export, the parse or the build.
  const BuiltTable rebuilt = BuildSlotRows(written, again, stick, same);
  Check(rebuilt.errors.empty(), "an export applies", rebuilt.errors.empty() ? "" : rebuilt.errors[0].Message());
  Check(rebuilt.lastUsed == built.lastUsed, "an export keeps the last-used entry");
  Check(same.GetItemCount() == rows.GetItemCount(), "an export keeps the rows");
  for (int r = 0; r < rows.GetItemCount(); ++r) {
    Check(same.GetItemData(r) == rows.GetItemData(r), "an export keeps each row's cluster");
    for (int c = 1; c <= LastSlotColumn(mode); ++c) {
      Check(same.GetItemText(r, c) == rows.GetItemText(r, c), "an export keeps each row's cells",
            WideToUtf8(rows.GetItemText(r, c)));
    }
  }
}

}  // namespace flopdex::fuzz
