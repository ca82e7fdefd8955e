#pragma once
// The emulator's slot files: HXCSDFE.CFG (two disks per slot) and the table
// inside SELECTOR.ADF (one image per entry). Both keep three header values and a
// run of fixed-size records at fixed offsets; everything else in the file belongs
// to the emulator and is never touched. One implementation, SlotTable, serves
// both files; the layout types below say where their bytes lie and how a record
// becomes a row of the slot list.
//
// Calling order on a load: construct, FillList, read the header values, destroy.
// On a save: construct, BuildFromList, SetUsageCount, SetLastUsed, WriteToDrive,
// destroy. Every failure has been shown to the user when a call returns false.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Translate.h"
#include "drives/DriveTable.h"
#include "slotfiles/FileOps.h"
#include "ui/ListCtrl.h"
#include "ui/MessageBox.h"

namespace flopdex {

// What a slot file needs from its surroundings.
struct SlotFileEnv {
  const DriveTable& drives;
  IMessageBox& messages;
  IFileSystem& files = SystemFileSystem();
};

// Little-endian fields of the packed records.
template <std::size_t N>
using LeBytes = std::array<std::uint8_t, N>;

std::uint16_t GetLe16(const LeBytes<2>& bytes);
std::uint32_t GetLe32(const LeBytes<4>& bytes);
void SetLe16(LeBytes<2>& bytes, std::uint16_t value);
void SetLe32(LeBytes<4>& bytes, std::uint32_t value);

// One disk of an HXCSDFE.CFG slot: 64 bytes, the same in memory and on disk.
struct ShorHxCsdfeCFGEntry {
  std::array<char, 12> name;          // 8-bit text, zero-padded, no terminator when full
  std::uint8_t reserved1;             // written as 0
  LeBytes<4> firstCluster;
  LeBytes<4> fileSize;
  std::array<char, 17> description;  // 8-bit text, zero-padded, no terminator when full
  std::array<std::uint8_t, 26> reserved2;
};
static_assert(sizeof(ShorHxCsdfeCFGEntry) == 64);

// One entry of the SELECTOR.ADF table: 128 bytes, the same in memory and on disk.
struct SelectorADFEntry {
  std::array<char, 12> shortName;  // first 12 bytes of the name; written, never read
  std::uint8_t reserved1;
  LeBytes<4> firstCluster;
  LeBytes<4> fileSize;
  std::array<char, 40> longName;  // the name shown in the list
  std::array<std::uint8_t, 67> reserved2;
};
static_assert(sizeof(SelectorADFEntry) == 128);

// The header blocks, read and written as one block each.
struct HxcHeader {
  std::uint8_t m_slotCount;
  std::uint8_t m_lastUsed;
  LeBytes<2> m_usageCount;
};
static_assert(sizeof(HxcHeader) == 4);

struct SelectorHeader {
  LeBytes<2> m_slotCount;
  LeBytes<2> m_lastUsed;
  LeBytes<2> m_usageCount;
};
static_assert(sizeof(SelectorHeader) == 6);

// Layout of HXCSDFE.CFG and its rows (eight columns; item data = Disk A cluster).
struct HxcLayout {
  using Header = HxcHeader;
  using Record = ShorHxCsdfeCFGEntry;
  static constexpr std::int64_t kHeaderOffset = 22;
  static constexpr std::int64_t kRecordsOffset = 1152;
  static constexpr std::size_t kRecordsPerSlot = 2;
  static constexpr char16_t kFileName[] = u"HXCSDFE.CFG";
  static constexpr char16_t kOpenFailed[] = FLOPDEX_TR("Flopdex", "Could not open HXCSDFE.CFG");
  static constexpr char16_t kHeaderReadFailed[] = FLOPDEX_TR("Flopdex", "Did not read cfg info");
  static constexpr char16_t kListError[] = FLOPDEX_TR("Flopdex", "Error retrieving HxCsdfe.CFG data!");
  static constexpr char16_t kOpenForWriteFailed[] = FLOPDEX_TR("Flopdex", "Could not open HXCSDFE.CFG for writing!");
  static constexpr char16_t kHeaderWriteFailed[] = FLOPDEX_TR("Flopdex", "Did not write cfg info");

  static unsigned SlotCount(const Header& h) { return h.m_slotCount; }
  static unsigned LastUsed(const Header& h) { return h.m_lastUsed; }
  static std::uint16_t UsageCount(const Header& h) { return GetLe16(h.m_usageCount); }
  static void SetSlotCount(Header& h, unsigned v) { h.m_slotCount = static_cast<std::uint8_t>(v); }
  static void SetLastUsed(Header& h, int v) { h.m_lastUsed = static_cast<std::uint8_t>(v & 0xFF); }
  static void SetUsageCount(Header& h, std::uint16_t v) { SetLe16(h.m_usageCount, v); }

  // Appends the row of one slot (its kRecordsPerSlot records) at `row`.
  static void AppendRow(CListCtrl& list, int row, const Record* slot);
  // Fills the slot's records (already zeroed) from a row.
  static void RecordsFromRow(const CListCtrl& list, int row, Record* slot);
};

// Layout of the table inside SELECTOR.ADF and its rows (three columns).
struct SelectorLayout {
  using Header = SelectorHeader;
  using Record = SelectorADFEntry;
  static constexpr std::int64_t kHeaderOffset = 168982;
  static constexpr std::int64_t kRecordsOffset = 170112;
  static constexpr std::size_t kRecordsPerSlot = 1;
  static constexpr char16_t kFileName[] = u"SELECTOR.ADF";
  static constexpr char16_t kOpenFailed[] = FLOPDEX_TR("Flopdex", "Could not open SELECTOR.ADF");
  static constexpr char16_t kHeaderReadFailed[] = FLOPDEX_TR("Flopdex", "Did not read adf info");
  static constexpr char16_t kListError[] = FLOPDEX_TR("Flopdex", "Error retrieving Select.ADF data!");
  static constexpr char16_t kOpenForWriteFailed[] = FLOPDEX_TR("Flopdex", "Could not open SELECTOR.ADF for writing!");
  static constexpr char16_t kHeaderWriteFailed[] = FLOPDEX_TR("Flopdex", "Did not write adf info");

  static unsigned SlotCount(const Header& h) { return GetLe16(h.m_slotCount); }
  static unsigned LastUsed(const Header& h) { return GetLe16(h.m_lastUsed); }
  static std::uint16_t UsageCount(const Header& h) { return GetLe16(h.m_usageCount); }
  static void SetSlotCount(Header& h, unsigned v) { SetLe16(h.m_slotCount, static_cast<std::uint16_t>(v)); }
  static void SetLastUsed(Header& h, int v) { SetLe16(h.m_lastUsed, static_cast<std::uint16_t>(v & 0xFFFF)); }
  static void SetUsageCount(Header& h, std::uint16_t v) { SetLe16(h.m_usageCount, v); }

  static void AppendRow(CListCtrl& list, int row, const Record* slot);
  static void RecordsFromRow(const CListCtrl& list, int row, Record* slot);
};

// Messages shared by both files.
inline constexpr char16_t kWrongFilePos[] = FLOPDEX_TR("Flopdex", "wrong file pos");
inline constexpr char16_t kRecordReadFailed[] = FLOPDEX_TR("Flopdex", "Did not read ADFEntry file");
inline constexpr char16_t kRecordWriteFailed[] = FLOPDEX_TR("Flopdex", "Failure: ADFEntry not written correctly!");

template <typename Layout>
class SlotTable {
 public:
  using Record = typename Layout::Record;

  SlotTable(std::u16string driveLetter, const SlotFileEnv& env);
  SlotTable(const SlotTable&) = delete;
  SlotTable& operator=(const SlotTable&) = delete;

  // Reads the file and appends one row per slot to the (empty) slot list. On
  // failure shows the reader's message, leaves one error row and returns false.
  bool FillList(CListCtrl& list);
  bool ReadFromDrive();
  // Takes all slots from the rows, in list order; slot count = rows + 1.
  void BuildFromList(const CListCtrl& list);
  // Keeps the low 8 (HXCSDFE.CFG) or 16 (SELECTOR.ADF) bits.
  void SetLastUsed(int index);
  void SetUsageCount(std::uint16_t count);
  // Writes the header and the records into the existing file and flushes them
  // to the device. Never creates or truncates the file.
  bool WriteToDrive();
  void ClearRecords();

  // Header values (slot count includes slot 0).
  unsigned SlotCount() const { return Layout::SlotCount(m_header); }
  unsigned LastUsed() const { return Layout::LastUsed(m_header); }
  std::uint16_t UsageCount() const { return Layout::UsageCount(m_header); }
  const std::vector<std::unique_ptr<Record>>& Records() const { return m_records; }

 private:
  // The file in the drive's root folder, opened as `mode` (null when the
  // drive has no such file or it cannot be opened; errno tells why).
  std::unique_ptr<IFile> OpenOnDrive(OpenMode mode) const;
  // Shows `text` with the reason errno holds; returns false.
  bool Fail(std::u16string_view text) const;

  std::u16string m_driveLetter;
  const SlotFileEnv m_env;
  typename Layout::Header m_header{};
  std::vector<std::unique_ptr<Record>> m_records;
};

extern template class SlotTable<HxcLayout>;
extern template class SlotTable<SelectorLayout>;

class CHxCsdfeCFGFile final : public SlotTable<HxcLayout> {
 public:
  using SlotTable::SlotTable;
};

class CSelectorADFFile final : public SlotTable<SelectorLayout> {
 public:
  using SlotTable::SlotTable;
};

}  // namespace flopdex
