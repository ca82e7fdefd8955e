#pragma once
// Directory records of a FAT folder and the entries decoded from them.
//
// A folder's data is a run of 32-byte records: short records (the standard
// 8.3 directory entry) and long-name pieces, which stand before the short
// record whose long name they carry. An entry keeps its short record byte for
// byte and its pieces as they lay on disk, and computes names and the first
// cluster from them whenever asked. An entry owns its pieces, or (in a loaded
// directory tree) refers to pieces that the tree keeps next to it.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace flopdex {

inline constexpr std::size_t kRecordSize = 32;
using DirRecord = std::array<std::uint8_t, kRecordSize>;
using RecordView = std::span<const std::uint8_t, kRecordSize>;

inline constexpr std::uint8_t kDeletedMark = 0xE5;
inline constexpr std::uint8_t kAttrVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttrFolder = 0x10;
inline constexpr std::uint8_t kLongNameFirstPiece = 0x40;

// Byte 0 is 0xE5.
bool IsDeletedRecord(RecordView record);
// Attribute bit 0x10.
bool IsFolderRecord(RecordView record);
// Low six attribute bits equal 0x0F.
bool IsLongNameRecord(RecordView record);
// Neither a long-name piece nor deleted, and a volume label (attribute & 0x18 ==
// 0x08) or a dot / dot-dot entry (attribute & 0x18 == 0x10, byte 0 == '.').
bool IsSpecialRecord(RecordView record);

// 32-bit first cluster: bytes 20-21 (high half) and 26-27 (low half), nothing
// masked. With `lowHalfOnly` (FAT12 and FAT16, where bytes 20-21 mean
// something else) bytes 26-27 alone.
std::uint32_t RecordCluster(RecordView record, bool lowHalfOnly = false);

// Byte 12 of a short record: the 8.3 name is shown in lower case, its base
// (0x08) or its extension (0x10), as Linux and Windows show it.
inline constexpr std::uint8_t kLowerCaseBase = 0x08;
inline constexpr std::uint8_t kLowerCaseExtension = 0x10;
// The eleven name bytes up to the first zero byte, as 8-bit text.
std::string RecordNameBytes(RecordView record);
// The file size of a short record (bytes 28-31).
std::uint32_t RecordFileSize(RecordView record);

// Marks the constructors of an entry that refers to pieces kept by someone
// else (a loaded directory tree keeps them next to its entries); the pieces
// must outlive the entry.
struct KeptPieces {
  explicit KeptPieces() = default;
};
inline constexpr KeptPieces kKeptPieces{};

class CEntry {
 public:
  virtual ~CEntry() = default;
  CEntry(const CEntry&) = delete;
  CEntry& operator=(const CEntry&) = delete;

  // The 8.3 name: base and extension each up to their first space or zero
  // byte; "BASE.EXT" for files (the point also with an empty extension), "BASE"
  // for folders. Stored case, unless byte 12 asks for the base or the
  // extension in lower case (A-Z only are folded); byte 0 taken as it is.
  virtual std::u16string GetShortName() const;
  // The name carried by the long-name pieces (up to its first zero unit), or
  // no value when the entry has none.
  virtual std::optional<std::u16string> GetLongName() const;
  // Bytes the entry occupies on disk: 32 x (pieces + 1).
  virtual std::uint32_t GetRecordsSize() const;
  // The long name when there is one, else the short name.
  virtual std::u16string GetName() const;
  // CEntry::GetName appended to `out` (what a file is named: the root
  // folder's own name is not).
  void AppendName(std::u16string& out) const;
  // The last units (up to four) of the name CEntry::GetName gives, into
  // `tail`, without building a long name; how many there are.
  std::size_t NameTail(std::array<char16_t, 4>& tail) const;

  bool IsDeleted() const { return IsDeletedRecord(m_record); }

  // The record's first cluster, as the volume's type reads it.
  std::uint32_t FirstCluster() const { return RecordCluster(m_record, m_lowClusterHalfOnly); }
  // On FAT12 and FAT16 the first cluster is the record's low half.
  bool LowClusterHalfOnly() const { return m_lowClusterHalfOnly; }
  void SetLowClusterHalfOnly(bool lowOnly) { m_lowClusterHalfOnly = lowOnly; }

  const DirRecord& Record() const { return m_record; }
  std::span<const DirRecord> LongNamePieces() const { return {m_pieces, m_pieceCount}; }
  std::uint16_t PieceCount() const { return m_pieceCount; }

 protected:
  // All-zero record, no pieces.
  CEntry() = default;
  // Copies the record; takes over the pieces (element 0 is the piece marked
  // 0x40, the first on disk).
  CEntry(RecordView record, std::vector<DirRecord> pieces);
  // Copies the record; refers to the pieces.
  CEntry(KeptPieces, RecordView record, std::span<const DirRecord> pieces);

 private:
  DirRecord m_record{};
  std::unique_ptr<DirRecord[]> m_ownPieces;  // when the entry took its pieces over
  const DirRecord* m_pieces = nullptr;
  std::uint16_t m_pieceCount = 0;
  bool m_lowClusterHalfOnly = false;
};

// Whether the last four characters are ".adf" in any letter case (A-Z only are
// folded): the files the ADF list shows.
bool HasAdfExtension(std::u16string_view name);

// A file (or any other live or deleted record that is not a folder).
class CFileEntry final : public CEntry {
 public:
  CFileEntry(RecordView record, std::vector<DirRecord> pieces)
      : CEntry(record, std::move(pieces)), m_adfName(NameEndsInAdf()) {}
  CFileEntry(KeptPieces kept, RecordView record, std::span<const DirRecord> pieces)
      : CEntry(kept, record, pieces), m_adfName(NameEndsInAdf()) {}
  std::uint32_t GetFirstCluster() const { return FirstCluster(); }
  // HasAdfExtension(GetName()), found once: a load asks it of every file
  // twice (to count the images found so far, and to list them).
  bool HasAdfName() const { return m_adfName; }

 private:
  bool NameEndsInAdf() const;

  bool m_adfName;
};

// A volume label, dot or dot-dot record; never has long-name pieces.
class CSpecialEntry final : public CEntry {
 public:
  explicit CSpecialEntry(RecordView record) : CEntry(kKeptPieces, record, {}) {}
};

}  // namespace flopdex
