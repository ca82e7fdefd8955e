/*
 * Moves slots between a file on the drive, records in memory and rows of the list. Loading goes
 * from ReadFromDrive through Layout::AppendRow to the rows; saving goes from the rows through
 * Layout::RecordsFromRow to WriteToDrive. SlotTable holds the common steps, while the two layouts
 * supply offsets, texts and the meaning of the columns. The file calls leave their error in errno,
 * which Fail shows to the user, so errno is cleared before each of them.
 */
#include "slotfiles/SlotFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/Numbers.h"
#include "common/Text.h"

namespace flopdex {

std::uint16_t GetLe16(const LeBytes<2>& b) { return static_cast<std::uint16_t>(b[0] | (b[1] << 8)); }

// Each byte is widened before the shift: as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
std::uint32_t GetLe32(const LeBytes<4>& b) {
  return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}

void SetLe16(LeBytes<2>& b, std::uint16_t v) {
  b[0] = static_cast<std::uint8_t>(v);
  b[1] = static_cast<std::uint8_t>(v >> 8);
}

// Lowest byte first: 901120 is 0x000DC000 and is stored as 00 C0 0D 00.
void SetLe32(LeBytes<4>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

namespace {

// A text field: up to its first zero byte, never past its width.
template <std::size_t N>
std::u16string FieldText(const std::array<char, N>& field) {
  // In a full field no zero is found, `end` is the end of the array, and all N bytes are text.
  const auto end = std::find(field.begin(), field.end(), '\0');
  return AnsiToWide(std::string_view(field.data(), static_cast<std::size_t>(end - field.begin())));
}

// Copies at most N bytes of the 8-bit form of `text`; the rest stays zero.
template <std::size_t N>
void SetField(std::array<char, N>& field, const std::u16string& text) {
  // The field must already be zeroed, because the bytes behind a short text are not touched. A
  // 15-byte name in a 12-byte field loses its last 3 bytes and has no terminator.
  const std::string bytes = WideToAnsi(text);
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

// The cast brings a negative cell back to its unsigned value: -2 becomes 4294967294.
std::uint32_t CellNumber(const CListCtrl& list, int row, int column) {
  return static_cast<std::uint32_t>(ParseLenientInt32(list.GetItemText(row, column)));
}

}  // namespace

// HXCSDFE.CFG rows: 0 Idx, 1 Disk A name, 2 FSize A, 3 Disk B name, 4 FSize B,
// 5 ClustB, 6 DescA, 7 DescB; item data = Disk A first cluster.
void HxcLayout::AppendRow(CListCtrl& list, int row, const Record* slot) {
  // Disk A's first cluster has no column, so it travels as item data; Disk B's is shown in column
  // 5. Row 0 is slot 1, hence `row + 1`.
  const Record& a = slot[0];
  const Record& b = slot[1];
  list.InsertItem(row, FormatIndex3(row + 1));
  list.SetItemText(row, 1, FieldText(a.name));
  list.SetItemText(row, 6, FieldText(a.description));
  list.SetItemData(row, GetLe32(a.firstCluster));
  list.SetItemText(row, 2, FormatAsInt32(GetLe32(a.fileSize)));
  const std::u16string nameB = FieldText(b.name);
  // Without a name for Disk B its four cells stay blank.
  if (!nameB.empty()) {
    list.SetItemText(row, 3, nameB);
    list.SetItemText(row, 7, FieldText(b.description));
    list.SetItemText(row, 4, FormatAsInt32(GetLe32(b.fileSize)));
    list.SetItemText(row, 5, FormatAsInt32(GetLe32(b.firstCluster)));
  }
}

// The reverse of AppendRow: a column changed in one must change in the other, or saving would put
// values into the wrong fields.
void HxcLayout::RecordsFromRow(const CListCtrl& list, int row, Record* slot) {
  Record& a = slot[0];
  SetField(a.name, list.GetItemText(row, 1));
  SetField(a.description, list.GetItemText(row, 6));
  SetLe32(a.firstCluster, list.GetItemData(row));
  SetLe32(a.fileSize, CellNumber(list, row, 2));
  Record& b = slot[1];
  SetField(b.name, list.GetItemText(row, 3));
  SetField(b.description, list.GetItemText(row, 7));
  SetLe32(b.firstCluster, CellNumber(list, row, 5));
  SetLe32(b.fileSize, CellNumber(list, row, 4));
}

// SELECTOR.ADF rows: 0 Idx, 1 name, 2 FileSize; item data = first cluster.
void SelectorLayout::AppendRow(CListCtrl& list, int row, const Record* slot) {
  const Record& r = slot[0];
  list.InsertItem(row, FormatIndex3(row + 1));
  list.SetItemText(row, 1, FieldText(r.longName));
  list.SetItemData(row, GetLe32(r.firstCluster));
  list.SetItemText(row, 2, FormatAsInt32(GetLe32(r.fileSize)));
}

void SelectorLayout::RecordsFromRow(const CListCtrl& list, int row, Record* slot) {
  Record& r = slot[0];
  const std::u16string name = list.GetItemText(row, 1);
  // The one name column fills both fields, cut to 12 bytes in the first and 40 in the second.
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
  // Cleared after the path lookup, so that only Open can leave a reason. Without a path nothing is
  // opened and the message shows no reason.
  errno = 0;
  return path ? m_env.files.Open(*path, mode) : nullptr;
}

template <typename Layout>
bool SlotTable<Layout>::Fail(std::u16string_view text) const {
  // Saved first, because translating and building the message may change errno.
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
  if (file->Seek(Layout::kHeaderOffset) != Layout::kHeaderOffset) return Fail(kWrongFilePos);
  errno = 0;
  if (file->Read(&m_header, sizeof m_header) != static_cast<std::int64_t>(sizeof m_header)) {
    return Fail(Layout::kHeaderReadFailed);
  }
  errno = 0;
  if (file->Seek(Layout::kRecordsOffset) != Layout::kRecordsOffset) return Fail(kWrongFilePos);
  // The count comes from the header just read and includes slot 0, which has no record in the
  // table. A count of 3 therefore reads slots 1 and 2, four records for HXCSDFE.CFG; 0 or 1 reads
  // none.
  const unsigned slots = SlotCount();
  for (unsigned slot = 1; slot < slots; ++slot) {
    for (std::size_t k = 0; k < Layout::kRecordsPerSlot; ++k) {
      auto& record = m_records.emplace_back(std::make_unique<Record>());
      errno = 0;
      if (file->Read(record.get(), sizeof(Record)) != static_cast<std::int64_t>(sizeof(Record))) {
        return Fail(kRecordReadFailed);
      }
    }
  }
  // The result is not needed, as everything is in memory and nothing was written.
  file->Close();
  return true;
}

template <typename Layout>
bool SlotTable<Layout>::FillList(CListCtrl& list) {
  if (!ReadFromDrive()) {
    // The error row takes the place of the slots, so the list is not left empty.
    list.InsertItem(0, u"0");
    list.SetItemText(0, 1, Tr(Layout::kListError));
    return false;
  }
  // Holds back repainting while rows are added; it has to be switched on again below.
  list.SetRedraw(false);
  int row = 0;
  // Steps by whole slots: with two records per slot, records 0 and 1 make row 0, records 2 and 3
  // row 1.
  for (std::size_t i = 0; i + Layout::kRecordsPerSlot <= m_records.size(); i += Layout::kRecordsPerSlot, ++row) {
    Record slot[Layout::kRecordsPerSlot];
    // The records are allocated one by one, but AppendRow needs those of a slot side by side.
    for (std::size_t k = 0; k < Layout::kRecordsPerSlot; ++k) slot[k] = *m_records[i + k];
    Layout::AppendRow(list, row, slot);
  }
  list.SetRedraw(true);
  return true;
}

template <typename Layout>
void SlotTable<Layout>::BuildFromList(const CListCtrl& list) {
  ClearRecords();
  const int rows = list.GetItemCount();
  m_records.reserve(static_cast<std::size_t>(rows) * Layout::kRecordsPerSlot);
  for (int row = 0; row < rows; ++row) {
    Record slot[Layout::kRecordsPerSlot];
    // Reserved bytes and the padding behind short texts reach the file from here, and SetField
    // relies on these zeros.
    std::memset(slot, 0, sizeof slot);
    Layout::RecordsFromRow(list, row, slot);
    for (const Record& record : slot) m_records.push_back(std::make_unique<Record>(record));
  }
  // Counts slot 0 as well, matching the loop in ReadFromDrive: 2 rows give 3.
  Layout::SetSlotCount(m_header, static_cast<unsigned>(rows) + 1);
}

// A save does not read the old header, so a value that is not set before WriteToDrive goes out as
// 0.
template <typename Layout>
void SlotTable<Layout>::SetLastUsed(int index) {
  Layout::SetLastUsed(m_header, index);
}

template <typename Layout>
void SlotTable<Layout>::SetUsageCount(std::uint16_t count) {
  Layout::SetUsageCount(m_header, count);
}

template <typename Layout>
bool SlotTable<Layout>::WriteToDrive() {
  // The file is not truncated, so bytes outside the header and the written records keep their
  // content. After a save with fewer slots, old records remain behind the last one, beyond what
  // the slot count covers.
  std::unique_ptr<IFile> file = OpenOnDrive(OpenMode::ReadWrite);
  if (!file) return Fail(Layout::kOpenForWriteFailed);
  errno = 0;
  if (file->Seek(Layout::kHeaderOffset) != Layout::kHeaderOffset) return Fail(kWrongFilePos);
  errno = 0;
  if (file->Write(&m_header, sizeof m_header) != static_cast<std::int64_t>(sizeof m_header)) {
    return Fail(Layout::kHeaderWriteFailed);
  }
  errno = 0;
  if (file->Seek(Layout::kRecordsOffset) != Layout::kRecordsOffset) return Fail(kWrongFilePos);
  for (const auto& record : m_records) {
    errno = 0;
    if (file->Write(record.get(), sizeof(Record)) != static_cast<std::int64_t>(sizeof(Record))) {
      return Fail(kRecordWriteFailed);
    }
  }
  // "Saved" must mean on the device: users pull the drive after the message.
  errno = 0;
  // If Flush fails, Close is not called here, so errno still holds the reason from Flush;
  // destroying `file` closes it.
  if (!file->Flush() || !file->Close()) return Fail(kRecordWriteFailed);
  return true;
}

// The member definitions live in this file, so both tables are instantiated here, matching the
// extern declarations in the header. A further layout needs a line in both places.
template class SlotTable<HxcLayout>;
template class SlotTable<SelectorLayout>;

}  // namespace flopdex
