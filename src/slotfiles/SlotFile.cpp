/*
 * Loads, edits and saves the slot tables of two kinds of file on a drive, HXCSDFE.CFG and
 * SELECTOR.ADF. The layout classes know where header and records lie and how a record becomes a
 * list row, and the SlotTable template runs the same steps over either. Loading fills m_header,
 * m_format and m_records, and the journal and blank-record checks set m_damage. Rows go back
 * through BuildFromList into records, which PlanRegions turns into byte runs. Saves and restored
 * backups pass through WriteJournaled, which records old and new bytes before it writes. The
 * format found at load decides later offsets, so a load comes before a save.
 */
#include "slotfiles/SlotFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <type_traits>

#include "common/FileStatus.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "fat/BootSector.h"
#include "slotfiles/RootFileCluster.h"

namespace flopdex {

std::uint16_t GetLe16(const LeBytes<2>& b) { return static_cast<std::uint16_t>(b[0] | (b[1] << 8)); }

// Each byte is widened before its shift: a top byte of 0x80 or more shifted by 24 as a plain int
// would not fit in it. The bytes 78 56 34 12 give 0x12345678 on a host of either byte order.
std::uint32_t GetLe32(const LeBytes<4>& b) {
  return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}

void SetLe16(LeBytes<2>& b, std::uint16_t v) {
  b[0] = static_cast<std::uint8_t>(v);
  b[1] = static_cast<std::uint8_t>(v >> 8);
}

void SetLe32(LeBytes<4>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

namespace {

// A text field: up to its first zero byte, never past its width.
template <std::size_t N>
std::u16string FieldText(const std::array<char, N>& field) {
  // A field filled to its full width has no zero byte; find then returns the end and the whole
  // width is the text.
  const auto end = std::find(field.begin(), field.end(), '\0');
  return AnsiToWide(std::string_view(field.data(), static_cast<std::size_t>(end - field.begin())));
}

// Copies at most N bytes of the 8-bit form of `text`; the rest stays zero.
template <std::size_t N>
void SetField(std::array<char, N>& field, const std::u16string& text) {
  const std::string bytes = WideToAnsi(text);
  // A text as long as the field or longer leaves no closing zero, which FieldText allows for. The
  // target must be zeroed beforehand, or the tail of a longer earlier text would show through.
  std::memcpy(field.data(), bytes.data(), std::min(bytes.size(), N));
}

// The box of a failed file call: the text, then the system's reason after a
// blank line when the call gave one (a short read at the end of the file gives
// none).
std::u16string WithReason(std::u16string_view text, int error) {
  std::u16string message(text);
  if (error != 0) message += u"\n\n" + Utf8ToWide(std::strerror(error));
  return message;
}

// Sizes and clusters are shown as signed 32-bit numbers, so the cast brings large ones back:
// 3000000000 is shown as -1294967296 and returns as 3000000000.
std::uint32_t CellNumber(const CListCtrl& list, int row, int column) {
  return static_cast<std::uint32_t>(ParseLenientInt32(list.GetItemText(row, column)));
}

// An IFile that notes where a writer's bytes go instead of writing them.
class PlanFile final : public IFile {
 public:
  std::int64_t Seek(std::int64_t offset) override { return m_at = offset; }
  std::int64_t Read(void*, std::size_t) override { return -1; }
  std::int64_t Write(const void* buffer, std::size_t length) override {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // A write that starts where the last region ends extends that region, any other opens a new
    // one. After 4 bytes at 80, a write at 84 is joined to them, while one at 512 stands alone.
    if (regions.empty() || regions.back().offset + static_cast<std::int64_t>(regions.back().newBytes.size()) != m_at) {
      regions.push_back(TableRegion{m_at, {}, {}});
    }
    regions.back().newBytes.insert(regions.back().newBytes.end(), bytes, bytes + length);
    m_at += static_cast<std::int64_t>(length);
    return static_cast<std::int64_t>(length);
  }
  bool Flush() override { return true; }
  bool Close() override { return true; }

  std::vector<TableRegion> regions;

 private:
  std::int64_t m_at = 0;
};

// `length` bytes at `offset`, fewer where the file ends; no value when the
// file cannot be read there.
std::optional<std::vector<std::uint8_t>> ReadBytes(IFile& file, std::int64_t offset, std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  if (file.Seek(offset) != offset) return std::nullopt;
  // An empty run asks for no read, so it succeeds with no bytes once the seek does. A read that
  // stops at the end of the file is no failure: the result is cut to what came.
  const std::int64_t got = length == 0 ? 0 : file.Read(bytes.data(), length);
  if (got < 0) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

// Whether the file holds a region's new bytes, and its old ones (the old
// bytes end where the file ended before the save).
struct RegionMatch {
  bool isNew = true;
  bool isOld = true;
};

// Compares the file with both tables of a journal entry in one pass. Both answers can be true, for
// instance when the save changed nothing, and a region that cannot be read makes both false.
RegionMatch MatchRegions(IFile& file, const std::vector<TableRegion>& regions) {
  RegionMatch match;
  for (const TableRegion& r : regions) {
    // The longer new length is read for both comparisons. If the file ended 512 bytes into a
    // 1024-byte region, oldBytes has 512 bytes, and the old table matches on those alone, whatever
    // follows them.
    const auto now = ReadBytes(file, r.offset, r.newBytes.size());
    if (!now) return RegionMatch{false, false};
    match.isNew = match.isNew && *now == r.newBytes;
    match.isOld = match.isOld && now->size() >= r.oldBytes.size() &&
                  std::equal(r.oldBytes.begin(), r.oldBytes.end(), now->begin());
  }
  return match;
}

// Writes each region's new or old bytes in order, one call a region (the
// record run first). The message of a failure, or null.
const char16_t* WriteRegions(IFile& file, const std::vector<TableRegion>& regions, bool newBytes,
                             const char16_t* headerFailed) {
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const auto& bytes = newBytes ? regions[i].newBytes : regions[i].oldBytes;
    // Region 0 is empty when the table has no records, and old bytes are empty where the file had
    // none; there is nothing to write for either.
    if (bytes.empty()) continue;
    errno = 0;
    if (file.Seek(regions[i].offset) != regions[i].offset) return kWrongFilePos;
    errno = 0;
    if (file.Write(bytes.data(), bytes.size()) != static_cast<std::int64_t>(bytes.size())) {
      return i == 0 ? kRecordWriteFailed : headerFailed;
    }
  }
  return nullptr;
}

// The name a record shows, for the backup list.
template <typename Record>
std::string ShownName(const Record& r, bool v2) {
  if constexpr (std::is_same_v<Record, SelectorADFEntry>) {
    return WideToUtf8(FieldText(r.longName));
  } else {
    if (!v2) return WideToUtf8(FieldText(r.description)).empty() ? WideToUtf8(FieldText(r.name)) : WideToUtf8(FieldText(r.description));
    HxcV2Entry e{};
    std::memcpy(&e, &r, sizeof e);
    return WideToUtf8(FieldText(e.name));
  }
}

constexpr std::size_t kSummaryNames = 3;

}  // namespace

// --- HXCSDFE.CFG ----------------------------------------------------------------

namespace {

constexpr char kSignature[] = "HXCFECFGV";
// The digit that tells the version is the byte right after these nine.
constexpr std::size_t kSignatureBytes = 9;
// The bytes a header read takes: signature to the version 2 values.
constexpr std::size_t kHeadBytes = 84;
// Five 4-byte values follow from here: map sector, slot limit, slots sector, drives and current
// slot. They end at 64 + 20 = 84, which is why a header read takes kHeadBytes.
constexpr std::size_t kV2Fields = 64;
// Bounds what a header can make the reader allocate: 65536 slots need a map of 8192 bytes.
constexpr std::uint32_t kMostV2Slots = 65536;
constexpr int kMostV2Rows = 999;

std::uint32_t Le32At(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// One bit a slot, rounded up to whole bytes: 20 slots take (20 + 7) / 8 = 3 bytes.
std::size_t MapBytes(const HxcFormat& f) { return (f.maxSlots + 7) / 8; }
std::int64_t MapOffset(const HxcFormat& f) { return std::int64_t(f.mapSector) * 512; }

// HXCSDFE.CFG rows: 0 Idx, 1 Disk A name, 2 FSize A, 3 Disk B name, 4 FSize B,
// 5 ClustB, 6 / 7 the disks' second text (version 1: the description, version
// 2: the type); item data = Disk A first cluster. A Disk B without a name (or
// none in the file) shows empty cells.
template <typename Entry, std::size_t N>
void AppendHxcRow(CListCtrl& list, int row, const Entry* slot, bool hasB, std::array<char, N> Entry::*second) {
  const Entry& a = slot[0];
  list.InsertItem(row, FormatIndex3(row + 1));
  list.SetItemText(row, 1, FieldText(a.name));
  list.SetItemText(row, 6, FieldText(a.*second));
  list.SetItemData(row, GetLe32(a.firstCluster));
  list.SetItemText(row, 2, FormatAsInt32(GetLe32(a.fileSize)));
  if (!hasB) return;
  const Entry& b = slot[1];
  const std::u16string nameB = FieldText(b.name);
  // The size and cluster of a nameless Disk B are not shown, so the cells cannot give them back.
  // They last through a save just when BuildFromList gets the slot's stored bytes.
  if (nameB.empty()) return;
  list.SetItemText(row, 3, nameB);
  list.SetItemText(row, 7, FieldText(b.*second));
  list.SetItemText(row, 4, FormatAsInt32(GetLe32(b.fileSize)));
  list.SetItemText(row, 5, FormatAsInt32(GetLe32(b.firstCluster)));
}

template <typename Entry, std::size_t N>
void HxcRecordsFromRow(const CListCtrl& list, int row, Entry* slot, bool hasB, std::array<char, N> Entry::*second) {
  Entry& a = slot[0];
  SetField(a.name, list.GetItemText(row, 1));
  SetField(a.*second, list.GetItemText(row, 6));
  SetLe32(a.firstCluster, list.GetItemData(row));
  SetLe32(a.fileSize, CellNumber(list, row, 2));
  if (!hasB) return;
  Entry& b = slot[1];
  SetField(b.name, list.GetItemText(row, 3));
  SetField(b.*second, list.GetItemText(row, 7));
  SetLe32(b.firstCluster, CellNumber(list, row, 5));
  SetLe32(b.fileSize, CellNumber(list, row, 4));
}

}  // namespace

// The most rows a table can take, slot 0 not counted. Version 2 with 100 slots gives 99, and with
// 65536 slots the row limit gives 999. Zero slots are handled first because 0 - 1 would wrap
// around.
int HxcFormat::Capacity() const {
  if (!IsV2()) return 254;
  return maxSlots == 0 ? 0 : std::min(kMostV2Rows, static_cast<int>(std::min(maxSlots, kMostV2Slots) - 1));
}

// Version 2 tables must agree in where the map and slots lie and in how many there are, since rows
// made for one would land wrong in the other. Slot count and current slot may differ: a save
// replaces them.
bool HxcFormat::SameLayout(const HxcFormat& o) const {
  if (IsV2() != o.IsV2()) return false;
  return !IsV2() ||
         (mapSector == o.mapSector && maxSlots == o.maxSlots && slotsSector == o.slotsSector && drives == o.drives);
}

// Fills the header and works out the format. An unsigned file or an unknown digit is no failure
// here: the format records it, and CheckWritable refuses the unknown version before a save. The
// format is reset first, so nothing of an earlier read remains.
const char16_t* HxcLayout::ReadHeader(IFile& file, Header& h, Format& f) {
  std::array<std::uint8_t, kHeadBytes> head{};
  if (file.Seek(0) != 0) return kWrongFilePos;
  const std::int64_t got = file.Read(head.data(), head.size());
  // A file shorter than a full head is accepted as long as the header struct fits; the version 2
  // values get a length check of their own below.
  if (got < kHeaderOffset + static_cast<std::int64_t>(sizeof h)) return kHeaderReadFailed;
  std::memcpy(&h, head.data() + kHeaderOffset, sizeof h);
  f = HxcFormat{};
  f.indexMode = got > 31 ? head[31] : 0;
  f.digit = static_cast<char>(head[kSignatureBytes]);
  if (std::memcmp(head.data(), kSignature, kSignatureBytes) != 0) {
    f.version = HxcVersion::Unsigned;
    return nullptr;
  }
  if (f.digit == '1') return nullptr;
  if (f.digit != '2') {
    f.version = HxcVersion::Unknown;
    return nullptr;
  }
  f.version = HxcVersion::V2;
  if (got < static_cast<std::int64_t>(kHeadBytes)) return kHeaderReadFailed;
  const std::uint8_t* v2 = head.data() + kV2Fields;
  f.mapSector = Le32At(v2);
  f.maxSlots = Le32At(v2 + 4);
  f.slotsSector = Le32At(v2 + 8);
  f.drives = Le32At(v2 + 12);
  f.curSlot = Le32At(v2 + 16);
  if (f.maxSlots == 0 || f.maxSlots > kMostV2Slots || (f.drives != 1 && f.drives != 2)) return kBadV2Header;
  // The map and the slots lie after the header sector and apart from each other.
  const std::int64_t slotsAt = std::int64_t(f.slotsSector) * 512;
  // Computed in 64 bits, so large sector numbers cannot wrap. With slots at sector 2, 256 slots
  // and 2 drives, the slots span 1024 to 33792; a map at sector 1 spans 512 to 544 and is clear of
  // them.
  const std::int64_t slotsEnd = slotsAt + std::int64_t(f.maxSlots) * 64 * f.drives;
  const std::int64_t mapEnd = MapOffset(f) + static_cast<std::int64_t>(MapBytes(f));
  if (f.mapSector == 0 || f.slotsSector == 0 || (MapOffset(f) < slotsEnd && slotsAt < mapEnd)) return kBadV2Header;
  // The slots in use: the highest valid one that the table can hold.
  std::vector<std::uint8_t> map(MapBytes(f));
  if (file.Seek(MapOffset(f)) != MapOffset(f)) return kWrongFilePos;
  if (file.Read(map.data(), map.size()) != static_cast<std::int64_t>(map.size())) return kHeaderReadFailed;
  unsigned highest = 0;
  // Capacity stays below maxSlots, so the index stays inside the map. The highest bit comes first
  // in each byte: slot 10 is byte 1, mask 0x80 >> 2 = 0x20.
  for (unsigned k = 1; k <= static_cast<unsigned>(f.Capacity()); ++k) {
    if ((map[k / 8] & (0x80 >> (k % 8))) != 0) highest = k;
  }
  // The count includes slot 0, and gaps below the highest slot count as in use: with slots 1 and 5
  // valid it is 6, and five slots are read. With none valid it is 1, an empty table.
  f.v2SlotCount = highest + 1;
  return nullptr;
}

// Version 1 writes its header struct in one piece. Version 2 writes just the usage count, the
// current slot and the map, and leaves the other header bytes alone. The map comes last because it
// puts the new slot count in force.
const char16_t* HxcLayout::WriteHeader(IFile& file, const Header& h, const Format& f) {
  if (!f.IsV2()) {
    if (file.Seek(kHeaderOffset) != kHeaderOffset) return kWrongFilePos;
    if (file.Write(&h, sizeof h) != static_cast<std::int64_t>(sizeof h)) return kHeaderWriteFailed;
    return nullptr;
  }
  constexpr std::int64_t kUsageAt = 24;
  constexpr std::int64_t kCurSlotAt = kV2Fields + 16;
  LeBytes<4> cur{};
  SetLe32(cur, f.curSlot);
  std::vector<std::uint8_t> map(MapBytes(f), 0);
  // The map is built from zeros, so bits past the count are cleared and gaps below it are filled:
  // a count of 6 makes the first byte 0xFC. The check against maxSlots keeps the index inside the
  // map.
  for (unsigned k = 0; k < f.v2SlotCount && k < f.maxSlots; ++k) map[k / 8] |= static_cast<std::uint8_t>(0x80 >> (k % 8));
  map[0] |= 0x80;  // slot 0 is always valid
  if (file.Seek(kUsageAt) != kUsageAt) return kWrongFilePos;
  if (file.Write(&h.m_usageCount, sizeof h.m_usageCount) != static_cast<std::int64_t>(sizeof h.m_usageCount)) {
    return kHeaderWriteFailed;
  }
  if (file.Seek(kCurSlotAt) != kCurSlotAt) return kWrongFilePos;
  if (file.Write(cur.data(), cur.size()) != static_cast<std::int64_t>(cur.size())) return kHeaderWriteFailed;
  if (file.Seek(MapOffset(f)) != MapOffset(f)) return kWrongFilePos;
  if (file.Write(map.data(), map.size()) != static_cast<std::int64_t>(map.size())) return kHeaderWriteFailed;
  return nullptr;
}

// `loaded` is the format the rows were made for and `now` the one just read from the drive. The
// unknown version is tested first so that its own message appears rather than the one about a
// changed layout.
bool HxcLayout::CheckWritable(const Format& loaded, const Format& now, std::u16string& message) {
  if (now.version == HxcVersion::Unknown) {
    message = FormatText(Tr(kVersionRefused), {AnsiToWide(std::string(1, now.digit))});
    return false;
  }
  if (!loaded.SameLayout(now)) {
    message = Tr(kLayoutChanged);
    return false;
  }
  return true;
}

void HxcLayout::AppendRow(CListCtrl& list, int row, const Record* slot, const Format& f) {
  if (!f.IsV2()) {
    AppendHxcRow(list, row, slot, true, &Record::description);
    return;
  }
  HxcV2Entry v2[2]{};
  // Records are held as version 1 entries whatever the version; a version 2 slot is the same bytes
  // seen through another struct. With one drive just the first entry is copied and the second
  // stays zero.
  std::memcpy(v2, slot, sizeof(Record) * RecordsPerSlot(f));
  AppendHxcRow(list, row, v2, f.drives == 2, &HxcV2Entry::type);
}

void HxcLayout::RecordsFromRow(const CListCtrl& list, int row, Record* slot, const Format& f) {
  if (!f.IsV2()) {
    HxcRecordsFromRow(list, row, slot, true, &Record::description);
    return;
  }
  HxcV2Entry v2[2]{};
  HxcRecordsFromRow(list, row, v2, f.drives == 2, &HxcV2Entry::type);
  // Copies as many records as the format has per slot, so with one drive the second entry of
  // `slot` is left as it was.
  std::memcpy(slot, v2, sizeof(Record) * RecordsPerSlot(f));
}

// --- SELECTOR.ADF ------------------------------------------------------------------

const char16_t* SelectorLayout::ReadHeader(IFile& file, Header& h, Format&) {
  if (file.Seek(kHeaderOffset) != kHeaderOffset) return kWrongFilePos;
  if (file.Read(&h, sizeof h) != static_cast<std::int64_t>(sizeof h)) return kHeaderReadFailed;
  return nullptr;
}

const char16_t* SelectorLayout::WriteHeader(IFile& file, const Header& h, const Format&) {
  if (file.Seek(kHeaderOffset) != kHeaderOffset) return kWrongFilePos;
  if (file.Write(&h, sizeof h) != static_cast<std::int64_t>(sizeof h)) return kHeaderWriteFailed;
  return nullptr;
}

// SELECTOR.ADF rows: 0 Idx, 1 name, 2 FileSize; item data = first cluster.
void SelectorLayout::AppendRow(CListCtrl& list, int row, const Record* slot, const Format&) {
  const Record& r = slot[0];
  list.InsertItem(row, FormatIndex3(row + 1));
  list.SetItemText(row, 1, FieldText(r.longName));
  list.SetItemData(row, GetLe32(r.firstCluster));
  list.SetItemText(row, 2, FormatAsInt32(GetLe32(r.fileSize)));
}

// The one name cell fills both name fields, each cut to its own width. The other fields keep what
// the caller put in `slot`, which BuildFromList zeroes.
void SelectorLayout::RecordsFromRow(const CListCtrl& list, int row, Record* slot, const Format&) {
  Record& r = slot[0];
  const std::u16string name = list.GetItemText(row, 1);
  SetField(r.shortName, name);
  SetField(r.longName, name);
  SetLe32(r.firstCluster, list.GetItemData(row));
  SetLe32(r.fileSize, CellNumber(list, row, 2));
}

template <typename Layout>
SlotTable<Layout>::SlotTable(std::u16string driveLetter, const SlotFileEnv& env)
    : m_driveLetter(std::move(driveLetter)), m_env(env) {}

template <typename Layout>
void SlotTable<Layout>::ClearRecords() {
  m_records.clear();
}

template <typename Layout>
std::unique_ptr<IFile> SlotTable<Layout>::OpenOnDrive(OpenMode mode) const {
  const char16_t letter = m_driveLetter.empty() ? u'\0' : m_driveLetter[0];
  const auto path = m_env.drives.RootFilePath(letter, Layout::kFileName);
  // Cleared after the path lookup, so the reason Fail shows comes from the open itself. If there
  // is no path, the result is null with no reason.
  errno = 0;
  return path ? m_env.files.Open(*path, mode) : nullptr;
}

template <typename Layout>
bool SlotTable<Layout>::Fail(std::u16string_view text) const {
  // Taken before the text is looked up and the box is shown, since those calls may change errno.
  const int error = errno;
  m_env.messages.ShowOk(WithReason(Tr(text), error));
  return false;
}

// Each call below starts with no reason (errno = 0), so that a failure
// reports its own.
template <typename Layout>
bool SlotTable<Layout>::ReadFromDrive() {
  std::unique_ptr<IFile> file = OpenOnDrive(OpenMode::ReadOnly);
  if (!file) return Fail(Layout::kOpenFailed);
  errno = 0;
  if (const char16_t* failed = Layout::ReadHeader(*file, m_header, m_format)) return Fail(failed);
  // Needs m_format, since the identity takes its version from it. It also moves the file position,
  // so the seek to the records must come after it.
  CheckJournal(*file);
  const std::int64_t at = Layout::RecordsOffset(m_format);
  errno = 0;
  if (file->Seek(at) != at) return Fail(kWrongFilePos);
  const unsigned slots = SlotCount();
  const std::size_t perSlot = Layout::RecordsPerSlot(m_format);
  // The slot count includes slot 0, which gets no record in memory. A count of 6 with two records
  // a slot gives 10 records, slot 1 at index 0.
  for (unsigned slot = 1; slot < slots; ++slot) {
    for (std::size_t k = 0; k < perSlot; ++k) {
      auto& record = m_records.emplace_back(std::make_unique<Record>());
      errno = 0;
      if (file->Read(record.get(), sizeof(Record)) != static_cast<std::int64_t>(sizeof(Record))) {
        return Fail(kRecordReadFailed);
      }
    }
  }
  file->Close();
  CheckBlankRecords();
  return true;
}

template <typename Layout>
void SlotTable<Layout>::CheckJournal(IFile& file) {
  m_damage = TableDamage::None;
  if (!m_env.journal) return;
  const SlotFileIdentity identity = Identity();
  const auto entry = m_env.journal->Unfinished(identity);
  if (!entry) return;
  const RegionMatch match = MatchRegions(file, entry->regions);
  if (match.isNew || match.isOld) {
    // The save reached the stick whole, or none of it did.
    m_env.journal->MarkDone(identity, entry->number);
  } else {
    m_damage = TableDamage::CutSave;
  }
}

template <typename Layout>
void SlotTable<Layout>::CheckBlankRecords() {
  // A slot's first disk at cluster 0 without a name (a record a cut save
  // left zeroed), or at cluster 0 with a size (no file lies there).
  m_blankSlots = 0;
  const std::size_t perSlot = Layout::RecordsPerSlot(m_format);
  for (std::size_t i = 0; i + perSlot <= m_records.size(); i += perSlot) {
    const Record& r = *m_records[i];
    if (GetLe32(r.firstCluster) != 0) continue;
    if (GetLe32(r.fileSize) != 0 || ShownName(r, m_format.IsV2()).empty()) ++m_blankSlots;
  }
  // A cut save keeps precedence, because the journal can repair it; m_blankSlots still gives the
  // count.
  if (m_blankSlots > 0 && m_damage == TableDamage::None) m_damage = TableDamage::BlankRecords;
}

template <typename Layout>
SlotFileIdentity SlotTable<Layout>::Identity() const {
  SlotFileIdentity id;
  id.fileName = WideToUtf8(Layout::kFileName);
  id.kind = id.fileName;
  if constexpr (std::is_same_v<Layout, HxcLayout>) id.version.assign(1, m_format.IsV2() ? '2' : '1');
  const char16_t letter = m_driveLetter.empty() ? u'\0' : m_driveLetter[0];
  if (const DriveInfo* info = m_env.drives.Find(letter)) {
    id.label = info->label;
    if (!info->source.empty()) {
      int error = 0;
      if (auto raw = m_env.drives.OpenRaw(letter, error)) {
        std::array<std::uint8_t, kBootSectorBytes> sector{};
        if (raw->ReadAt(0, sector.data(), sector.size(), error) == ReadStatus::Ok) {
          id.volumeSerial = BootSectorSerial(sector);
          // Two copies of one stick share serial and label; where the file
          // lies tells them apart.
          id.firstCluster = RootFileFirstCluster(*raw, sector, id.fileName);
        }
      }
    }
  }
  if (const auto path = m_env.drives.RootFilePath(letter, Layout::kFileName)) {
    int error = 0;
    if (const auto status = QueryFileStatus(*path, error)) id.size = status->size;
  }
  return id;
}

template <typename Layout>
std::vector<TableRegion> SlotTable<Layout>::PlanRegions() const {
  PlanFile plan;
  // The record run, even when empty, is region 0.
  plan.regions.push_back(TableRegion{Layout::RecordsOffset(m_format), {}, {}});
  for (const auto& record : m_records) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(record.get());
    plan.regions[0].newBytes.insert(plan.regions[0].newBytes.end(), bytes, bytes + sizeof(Record));
  }
  std::vector<TableRegion> regions = {plan.regions[0]};
  // The run is taken out before the header is planned; otherwise a header write starting where the
  // run ends would be joined to region 0.
  plan.regions.clear();
  Layout::WriteHeader(plan, m_header, m_format);
  regions.insert(regions.end(), plan.regions.begin(), plan.regions.end());
  return regions;
}

template <typename Layout>
bool SlotTable<Layout>::Recover(bool finish) {
  if (!m_env.journal) return false;
  const SlotFileIdentity identity = Identity();
  const auto entry = m_env.journal->Unfinished(identity);
  if (!entry) return false;
  std::unique_ptr<IFile> file = OpenOnDrive(OpenMode::ReadWrite);
  if (!file) return Fail(Layout::kOpenForWriteFailed);
  // Any failure from here on may have changed bytes (the entry stays open).
  m_partlyWritten = true;
  if (const char16_t* failed = WriteRegions(*file, entry->regions, finish, Layout::kHeaderWriteFailed)) return Fail(failed);
  errno = 0;
  if (!file->Flush() || !file->Close()) return Fail(kRecordWriteFailed);
  m_partlyWritten = false;
  m_env.journal->MarkDone(identity, entry->number);
  m_damage = TableDamage::None;
  return true;
}

template <typename Layout>
bool SlotTable<Layout>::FillList(CListCtrl& list) {
  if (!ReadFromDrive()) {
    // A failed load leaves one row in the list, numbered 0 and carrying the error text, in
    // addition to the message box.
    list.InsertItem(0, u"0");
    list.SetItemText(0, 1, Tr(Layout::kListError));
    return false;
  }
  list.SetRedraw(false);
  const std::size_t perSlot = Layout::RecordsPerSlot(m_format);
  int row = 0;
  for (std::size_t i = 0; i + perSlot <= m_records.size(); i += perSlot, ++row) {
    Record slot[Layout::kRecordsPerSlot]{};
    for (std::size_t k = 0; k < perSlot; ++k) slot[k] = *m_records[i + k];
    Layout::AppendRow(list, row, slot, m_format);
  }
  list.SetRedraw(true);
  return true;
}

template <typename Layout>
void SlotTable<Layout>::BuildFromList(const CListCtrl& list, std::span<const std::span<const std::uint8_t>> stored) {
  ClearRecords();
  const int rows = list.GetItemCount();
  const std::size_t perSlot = Layout::RecordsPerSlot(m_format);
  m_records.reserve(static_cast<std::size_t>(rows) * perSlot);
  for (int row = 0; row < rows; ++row) {
    Record slot[Layout::kRecordsPerSlot];
    std::memset(slot, 0, sizeof slot);
    const auto r = static_cast<std::size_t>(row);
    if (r < stored.size() && stored[r].size() == perSlot * sizeof(Record)) {
      std::memcpy(slot, stored[r].data(), stored[r].size());
    } else {
      Layout::RecordsFromRow(list, row, slot, m_format);
    }
    for (std::size_t k = 0; k < perSlot; ++k) m_records.push_back(std::make_unique<Record>(slot[k]));
  }
  // Slot 0 has no row but counts: three rows give a slot count of 4.
  Layout::SetSlotCount(m_header, m_format, static_cast<unsigned>(rows) + 1);
}

template <typename Layout>
std::vector<std::vector<std::uint8_t>> SlotTable<Layout>::StoredSlots() const {
  const std::size_t perSlot = Layout::RecordsPerSlot(m_format);
  std::vector<std::vector<std::uint8_t>> slots;
  slots.reserve(m_records.size() / std::max<std::size_t>(perSlot, 1));
  for (std::size_t i = 0; perSlot > 0 && i + perSlot <= m_records.size(); i += perSlot) {
    std::vector<std::uint8_t> bytes(perSlot * sizeof(Record));
    for (std::size_t k = 0; k < perSlot; ++k) std::memcpy(bytes.data() + k * sizeof(Record), m_records[i + k].get(), sizeof(Record));
    slots.push_back(std::move(bytes));
  }
  return slots;
}

template <typename Layout>
void SlotTable<Layout>::SetLastUsed(int index) {
  Layout::SetLastUsed(m_header, m_format, index);
}

template <typename Layout>
void SlotTable<Layout>::SetUsageCount(std::uint16_t count) {
  Layout::SetUsageCount(m_header, count);
}

template <typename Layout>
std::unique_ptr<IFile> SlotTable<Layout>::OpenForSave(typename Layout::Header& stored,
                                                     typename Layout::Format& now) const {
  std::unique_ptr<IFile> file = OpenOnDrive(OpenMode::ReadWrite);
  if (!file) {
    Fail(Layout::kOpenForWriteFailed);
    return nullptr;
  }
  errno = 0;
  if (const char16_t* failed = Layout::ReadHeader(*file, stored, now)) {
    Fail(failed);
    return nullptr;
  }
  return file;
}

template <typename Layout>
bool SlotTable<Layout>::WriteToDrive() {
  // The file as it is now must be in the format the rows were made for.
  typename Layout::Header stored{};
  typename Layout::Format now{};
  std::unique_ptr<IFile> file = OpenForSave(stored, now);
  if (!file) return false;
  std::u16string refused;
  if (!Layout::CheckWritable(m_format, now, refused)) {
    m_env.messages.ShowOk(refused);
    return false;
  }
  // The record run in one call, then the header values: a save cut in the
  // records leaves the old slot count in force.
  TableSummary summary;
  // The summary leaves slot 0 out, and a count of 0 must not wrap around: 255 becomes 254 and 0
  // stays 0.
  summary.oldSlots = Layout::SlotCount(stored, now) > 0 ? Layout::SlotCount(stored, now) - 1 : 0;
  summary.newSlots = SlotCount() > 0 ? SlotCount() - 1 : 0;
  const std::size_t perSlot = Layout::RecordsPerSlot(m_format);
  // Steps by whole slots, so the names are those of each slot's first disk.
  for (std::size_t i = 0; i < m_records.size() && summary.firstNames.size() < kSummaryNames; i += perSlot) {
    summary.firstNames.push_back(ShownName(*m_records[i], m_format.IsV2()));
  }
  return WriteJournaled(*file, PlanRegions(), std::move(summary));
}

template <typename Layout>
bool SlotTable<Layout>::WriteJournaled(IFile& file, std::vector<TableRegion> regions, TableSummary summary) {
  m_partlyWritten = false;
  std::optional<std::uint64_t> entry;
  SlotFileIdentity identity;
  if (m_env.journal) {
    // The old and the new bytes go to the computer first, flushed.
    for (TableRegion& r : regions) {
      errno = 0;
      // May come back shorter than the new bytes when the table grows past the end of the file;
      // the short length records where the file ended.
      auto old = ReadBytes(file, r.offset, r.newBytes.size());
      if (!old) return Fail(kWrongFilePos);
      r.oldBytes = std::move(*old);
    }
    identity = Identity();
    entry = m_env.journal->Begin(identity, summary, regions, static_cast<std::int64_t>(std::time(nullptr)));
    if (!entry) {
      m_env.messages.ShowOk(FormatText(Tr(kJournalFailed), {m_env.journal->Folder().u16string()}));
      return false;
    }
  }
  // A failure past the first write call may have left bytes of the new table.
  struct Counting final : IFile {
    IFile& inner;
    bool& wrote;
    Counting(IFile& f, bool& w) : inner(f), wrote(w) {}
    std::int64_t Seek(std::int64_t o) override { return inner.Seek(o); }
    std::int64_t Read(void* b, std::size_t n) override { return inner.Read(b, n); }
    // A call that failed may still have put sectors on the device.
    std::int64_t Write(const void* b, std::size_t n) override {
      wrote = true;
      return inner.Write(b, n);
    }
    bool Flush() override { return inner.Flush(); }
    bool Close() override { return inner.Close(); }
  } counting(file, m_partlyWritten);
  if (const char16_t* failed = WriteRegions(counting, regions, true, Layout::kHeaderWriteFailed)) return Fail(failed);
  // "Saved" must mean on the device: users pull the drive after the message.
  errno = 0;
  if (!file.Flush() || !file.Close()) return Fail(kRecordWriteFailed);
  m_partlyWritten = false;
  if (entry) m_env.journal->MarkDone(identity, *entry);
  return true;
}

template <typename Layout>
bool SlotTable<Layout>::RestoreBackup(const JournalEntry& backup) {
  typename Layout::Header stored{};
  typename Layout::Format now{};
  std::unique_ptr<IFile> file = OpenForSave(stored, now);
  if (!file) return false;
  // Set before Identity and RecordsOffset are used, so the backup is judged against the file now
  // on the drive and not the one loaded earlier.
  m_format = now;
  const SlotFileIdentity identity = Identity();
  if (backup.identity.kind != identity.kind || backup.identity.version != identity.version ||
      backup.regions.empty() || backup.regions[0].offset != Layout::RecordsOffset(now)) {
    m_env.messages.ShowOk(FormatText(Tr(kBackupRefused), {Layout::kFileName}));
    return false;
  }
  std::vector<TableRegion> regions;
  // The backup's old bytes are dropped: WriteJournaled reads the ones this restore will replace.
  for (const TableRegion& r : backup.regions) regions.push_back(TableRegion{r.offset, {}, r.newBytes});
  TableSummary summary = backup.summary;
  summary.oldSlots = Layout::SlotCount(stored, now) > 0 ? Layout::SlotCount(stored, now) - 1 : 0;
  return WriteJournaled(*file, std::move(regions), std::move(summary));
}

// The template's members are defined in this source file, so other files can link just to the
// layouts named here. A new layout needs its own line.
template class SlotTable<HxcLayout>;
template class SlotTable<SelectorLayout>;

}  // namespace flopdex
