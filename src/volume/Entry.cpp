#include "volume/Entry.h"

#include <algorithm>

#include "common/Text.h"

namespace flopdex {
namespace {

constexpr std::size_t kUnitsPerPiece = 13;
// Byte offsets of the 13 UTF-16 units of a long-name piece.
constexpr std::array<std::uint8_t, kUnitsPerPiece> kUnitOffsets = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

std::uint16_t Le16(RecordView r, std::size_t offset) {
  return static_cast<std::uint16_t>(r[offset] | (r[offset + 1] << 8));
}

// A name part ends at its first space or zero byte.
std::size_t PartLength(RecordView r, std::size_t begin, std::size_t width) {
  std::size_t n = 0;
  while (n < width && r[begin + n] != ' ' && r[begin + n] != 0) ++n;
  return n;
}

}  // namespace

bool IsDeletedRecord(RecordView record) { return record[0] == kDeletedMark; }

bool IsFolderRecord(RecordView record) { return (record[11] & kAttrFolder) != 0; }

bool IsLongNameRecord(RecordView record) { return (record[11] & 0x3F) == 0x0F; }

bool IsSpecialRecord(RecordView record) {
  if (IsLongNameRecord(record) || IsDeletedRecord(record)) return false;
  const std::uint8_t kind = record[11] & (kAttrVolumeLabel | kAttrFolder);
  return kind == kAttrVolumeLabel || (kind == kAttrFolder && record[0] == '.');
}

std::uint32_t RecordCluster(RecordView record, bool lowHalfOnly) {
  if (lowHalfOnly) return Le16(record, 26);
  return (std::uint32_t(Le16(record, 20)) << 16) | Le16(record, 26);
}

std::string RecordNameBytes(RecordView record) {
  const auto* begin = reinterpret_cast<const char*>(record.data());
  return std::string(begin, static_cast<std::size_t>(std::find(begin, begin + 11, '\0') - begin));
}

std::uint32_t RecordFileSize(RecordView record) {
  return std::uint32_t(record[28]) | (std::uint32_t(record[29]) << 8) | (std::uint32_t(record[30]) << 16) |
         (std::uint32_t(record[31]) << 24);
}

CEntry::CEntry(RecordView record, std::vector<DirRecord> pieces)
    : m_pieceCount(static_cast<std::uint16_t>(pieces.size())) {
  std::copy(record.begin(), record.end(), m_record.begin());
  if (!pieces.empty()) {
    m_ownPieces = std::make_unique<DirRecord[]>(pieces.size());
    std::copy(pieces.begin(), pieces.end(), m_ownPieces.get());
    m_pieces = m_ownPieces.get();
  }
}

CEntry::CEntry(KeptPieces, RecordView record, std::span<const DirRecord> pieces)
    : m_pieces(pieces.data()), m_pieceCount(static_cast<std::uint16_t>(pieces.size())) {
  std::copy(record.begin(), record.end(), m_record.begin());
}

std::u16string CEntry::GetShortName() const {
  const RecordView r(m_record);
  const auto* bytes = reinterpret_cast<const char*>(m_record.data());
  std::string name(bytes, PartLength(r, 0, 8));
  const std::size_t extension = PartLength(r, 8, 3);
  auto lower = [&name](std::size_t from) {
    for (std::size_t i = from; i < name.size(); ++i) {
      if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] - 'A' + 'a');
    }
  };
  // The case flags of byte 12: "tiny.adf" is stored as TINY    ADF.
  if (m_record[12] & kLowerCaseBase) lower(0);
  // A file keeps its point even without an extension (README.). A folder shows
  // its extension when it has one, so that its name in a path is the name the
  // file system knows (DISKS.V2, not DISKS).
  if (!IsFolderRecord(r) || extension != 0) {
    name += '.';
    const std::size_t at = name.size();
    name.append(bytes + 8, extension);
    if (m_record[12] & kLowerCaseExtension) lower(at);
  }
  return AnsiToWide(name);
}

namespace {

// The units of a long name into `out` (room for 13 a piece); how many. The
// last piece on disk holds the start of the name; the name ends at its first
// zero unit.
std::size_t DecodeLongName(const DirRecord* pieces, std::size_t n, char16_t* out) {
  std::size_t length = 0;
  for (std::size_t i = n; i-- > 0;) {
    const RecordView piece(pieces[i]);
    for (std::size_t k = 0; k < kUnitsPerPiece; ++k) {
      const auto unit = static_cast<char16_t>(Le16(piece, kUnitOffsets[k]));
      if (unit == u'\0') return length;
      out[length++] = unit;
    }
  }
  return length;
}

}  // namespace

std::optional<std::u16string> CEntry::GetLongName() const {
  const std::size_t n = m_pieceCount;
  if (n == 0) return std::nullopt;
  std::u16string units(n * kUnitsPerPiece, u'\0');
  units.resize(DecodeLongName(m_pieces, n, units.data()));
  return units;
}

void CEntry::AppendName(std::u16string& out) const {
  const std::size_t n = m_pieceCount;
  if (n == 0) {
    out += GetShortName();
    return;
  }
  const std::size_t at = out.size();
  out.resize(at + n * kUnitsPerPiece);
  out.resize(at + DecodeLongName(m_pieces, n, out.data() + at));
}

std::size_t CEntry::NameTail(std::array<char16_t, 4>& tail) const {
  const std::size_t n = m_pieceCount;
  if (n == 0) {
    const std::u16string name = GetShortName();
    const std::size_t count = std::min<std::size_t>(name.size(), tail.size());
    std::copy(name.end() - static_cast<std::ptrdiff_t>(count), name.end(), tail.begin());
    return count;
  }
  // Where the name ends: at the first zero unit, else after piece 0's last.
  std::size_t piece = 0;
  std::size_t unit = kUnitsPerPiece;
  for (std::size_t i = n; i-- > 0;) {
    const RecordView p(m_pieces[i]);
    std::size_t k = 0;
    while (k < kUnitsPerPiece && (p[kUnitOffsets[k]] | p[kUnitOffsets[k] + 1]) != 0) ++k;
    if (k < kUnitsPerPiece) {
      piece = i;
      unit = k;
      break;
    }
  }
  const std::size_t length = (n - 1 - piece) * kUnitsPerPiece + unit;
  const std::size_t count = std::min(length, tail.size());
  for (std::size_t j = 0; j < count; ++j) {
    // The units before the end lie in the end's piece and, when it holds
    // fewer, in the piece before it in the name (the next one on disk).
    std::size_t at = unit + j;
    std::size_t in = piece;
    if (at < count) {
      at += kUnitsPerPiece;
      ++in;
    }
    tail[j] = static_cast<char16_t>(Le16(RecordView(m_pieces[in]), kUnitOffsets[at - count]));
  }
  return count;
}

bool HasAdfExtension(std::u16string_view name) {
  static constexpr char16_t kExtension[] = u".adf";
  if (name.size() < 4) return false;
  const std::size_t at = name.size() - 4;
  for (std::size_t i = 0; i < 4; ++i) {
    if (AsciiLower(name[at + i]) != kExtension[i]) return false;
  }
  return true;
}

bool CFileEntry::NameEndsInAdf() const {
  std::array<char16_t, 4> tail;
  return HasAdfExtension(std::u16string_view(tail.data(), NameTail(tail)));
}

std::uint32_t CEntry::GetRecordsSize() const { return static_cast<std::uint32_t>(kRecordSize) * (m_pieceCount + 1u); }

std::u16string CEntry::GetName() const {
  if (auto longName = GetLongName()) return std::move(*longName);
  return GetShortName();
}

}  // namespace flopdex
