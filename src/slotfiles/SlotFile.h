#pragma once
// The emulator's slot files: HXCSDFE.CFG (one or two disks per slot) and the
// table inside SELECTOR.ADF (one image per entry). Both keep three header values
// and a run of fixed-size records; everything else in the file belongs to the
// emulator and is never touched. One implementation, SlotTable, serves both
// files; the layout types below say where their bytes lie and how a record
// becomes a row of the slot list.
//
// HXCSDFE.CFG comes in two versions, told apart by its signature
// ("HXCFECFGV1.0", "HXCFECFGV2.0"): version 1 keeps its header values at 22 and
// two disks per slot from 1152; version 2 has a slot map and the records at
// sectors its header names, one or two disks per slot (HxcFormat).
//
// Calling order on a load: construct, FillList, read the header values and the
// format, destroy. On a save: construct, SetFormat (the format loaded),
// BuildFromList, SetUsageCount, SetLastUsed, WriteToDrive, destroy. Every
// failure has been shown to the user when a call returns false.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/Translate.h"
#include "drives/DriveTable.h"
#include "slotfiles/FileOps.h"
#include "slotfiles/SaveJournal.h"
#include "ui/ListCtrl.h"
#include "ui/MessageBox.h"

namespace flopdex {

// What a slot file needs from its surroundings.
struct SlotFileEnv {
  const DriveTable& drives;
  IMessageBox& messages;
  IFileSystem& files = SystemFileSystem();
  // Where saves are recorded before the stick is written, and checked on a
  // load (SaveJournal::User() in the window and the command line); none: no
  // journal, no recovery.
  SaveJournal* journal = nullptr;
};

// What a load found wrong with a table beyond what reads fail on.
enum class TableDamage {
  None,
  CutSave,       // the journal's save was cut: neither its old nor its new table
  BlankRecords,  // slots of cluster 0 without a name, or of cluster 0 with a size
};

// Little-endian fields of the packed records.
template <std::size_t N>
using LeBytes = std::array<std::uint8_t, N>;

std::uint16_t GetLe16(const LeBytes<2>& bytes);
std::uint32_t GetLe32(const LeBytes<4>& bytes);
void SetLe16(LeBytes<2>& bytes, std::uint16_t value);
void SetLe32(LeBytes<4>& bytes, std::uint32_t value);

// One disk of a version 1 HXCSDFE.CFG slot: 64 bytes, the same in memory and
// on disk. The firmware opens the image by cluster and size and takes its type
// from name bytes 8-10: `name` is the file's 8.3 name as its directory record
// stores it (8 + 3 bytes, space-padded, no point).
struct ShorHxCsdfeCFGEntry {
  std::array<char, 12> name;          // 8-bit text, zero-padded, no terminator when full
  std::uint8_t reserved1;             // attributes; written as 0 (a plain image)
  LeBytes<4> firstCluster;
  LeBytes<4> fileSize;
  std::array<char, 17> description;  // the name the firmware shows; zero-padded
  std::array<std::uint8_t, 26> reserved2;
};
static_assert(sizeof(ShorHxCsdfeCFGEntry) == 64);

// One disk of a version 2 HXCSDFE.CFG slot: 64 bytes.
struct HxcV2Entry {
  std::array<char, 3> type;  // "adf", any case
  std::uint8_t attributes;   // written as 0
  LeBytes<4> firstCluster;
  LeBytes<4> fileSize;
  std::array<char, 52> name;  // the name shown, zero-padded
};
static_assert(sizeof(HxcV2Entry) == 64);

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

// What the first bytes of an HXCSDFE.CFG say about the rest of it.
enum class HxcVersion : std::uint8_t {
  V1,        // "HXCFECFGV1"
  V2,        // "HXCFECFGV2"
  Unsigned,  // no "HXCFECFGV": read and written as version 1; the firmware refuses it
  Unknown,   // another version digit: read as version 1, never written
};

struct HxcFormat {
  HxcVersion version = HxcVersion::V1;
  char digit = '1';            // byte 9
  std::uint8_t indexMode = 0;  // byte 31; non-zero: the firmware ignores the slots
  // Version 2 (bytes 64-83): sectors of the slot map and of the slots, the
  // slots the map can hold (slot 0 included), disks per slot, the last-used slot.
  std::uint32_t mapSector = 0;
  std::uint32_t maxSlots = 0;
  std::uint32_t slotsSector = 0;
  std::uint32_t drives = 2;
  std::uint32_t curSlot = 0;
  unsigned v2SlotCount = 0;  // the highest valid slot + 1

  bool IsV2() const { return version == HxcVersion::V2; }
  // Slots the table may hold besides slot 0.
  int Capacity() const;
  // The same layout of slots and header values (what a save relies on).
  bool SameLayout(const HxcFormat& other) const;
};

struct NoFormat {
  bool SameLayout(const NoFormat&) const { return true; }
  bool IsV2() const { return false; }
};

// Layout of HXCSDFE.CFG and its rows (eight columns; item data = Disk A cluster).
// Version 1 rows: 1 / 3 the disks' name fields (8.3 names), 6 / 7 their
// descriptions. Version 2 rows: 1 / 3 the names, 6 / 7 the types.
struct HxcLayout {
  using Header = HxcHeader;
  using Record = ShorHxCsdfeCFGEntry;
  using Format = HxcFormat;
  static constexpr std::int64_t kHeaderOffset = 22;
  static constexpr std::int64_t kRecordsOffset = 1152;
  static constexpr std::size_t kRecordsPerSlot = 2;  // version 1; version 2: RecordsPerSlot
  static constexpr char16_t kFileName[] = u"HXCSDFE.CFG";
  static constexpr char16_t kOpenFailed[] = FLOPDEX_TR("Flopdex", "Could not open HXCSDFE.CFG");
  static constexpr char16_t kHeaderReadFailed[] = FLOPDEX_TR("Flopdex", "Did not read cfg info");
  static constexpr char16_t kListError[] = FLOPDEX_TR("Flopdex", "Error retrieving HxCsdfe.CFG data!");
  static constexpr char16_t kOpenForWriteFailed[] = FLOPDEX_TR("Flopdex", "Could not open HXCSDFE.CFG for writing!");
  static constexpr char16_t kHeaderWriteFailed[] = FLOPDEX_TR("Flopdex", "Did not write cfg info");

  static constexpr char16_t kVersionRefused[] =
      FLOPDEX_TR("Flopdex", "HXCSDFE.CFG is of version %1, which Flopdex cannot write. Nothing was written.");
  static constexpr char16_t kLayoutChanged[] =
      FLOPDEX_TR("Flopdex", "HXCSDFE.CFG was changed since it was loaded. Nothing was written.");
  static constexpr char16_t kBadV2Header[] = FLOPDEX_TR("Flopdex", "The version 2 header of HXCSDFE.CFG is not valid");

  static unsigned SlotCount(const Header& h, const Format& f) { return f.IsV2() ? f.v2SlotCount : h.m_slotCount; }
  static unsigned LastUsed(const Header& h, const Format& f) { return f.IsV2() ? f.curSlot : h.m_lastUsed; }
  static std::uint16_t UsageCount(const Header& h) { return GetLe16(h.m_usageCount); }
  static void SetSlotCount(Header& h, Format& f, unsigned v) {
    h.m_slotCount = static_cast<std::uint8_t>(v);
    f.v2SlotCount = v;
  }
  static void SetLastUsed(Header& h, Format& f, int v) {
    h.m_lastUsed = static_cast<std::uint8_t>(v & 0xFF);
    f.curSlot = v < 0 ? 0 : static_cast<std::uint32_t>(v);
  }
  static void SetUsageCount(Header& h, std::uint16_t v) { SetLe16(h.m_usageCount, v); }

  static std::size_t RecordsPerSlot(const Format& f) { return f.IsV2() ? f.drives : 2; }
  static std::int64_t RecordsOffset(const Format& f) {
    return f.IsV2() ? std::int64_t(f.slotsSector) * 512 + 64 * std::int64_t(f.drives) : kRecordsOffset;
  }
  // Reads the signature, the header values and (version 2) the slot map; the
  // slot count of a version 2 file is its highest valid slot + 1. Returns the
  // message of a failure, or null.
  static const char16_t* ReadHeader(IFile& file, Header& h, Format& f);
  // Writes the header values (version 2: the usage count, the last-used slot
  // and the slot map: slots 0 to the slot count - 1 valid, the rest not). The file's format must have been
  // checked. Returns the message of a failure, or null.
  static const char16_t* WriteHeader(IFile& file, const Header& h, const Format& f);
  // A save must find the file in the format its rows were made for.
  static bool CheckWritable(const Format& loaded, const Format& now, std::u16string& message);

  // Appends the row of one slot (its RecordsPerSlot records) at `row`.
  static void AppendRow(CListCtrl& list, int row, const Record* slot, const Format& f);
  // Fills the slot's records (already zeroed) from a row.
  static void RecordsFromRow(const CListCtrl& list, int row, Record* slot, const Format& f);
};

// Layout of the table inside SELECTOR.ADF and its rows (three columns).
struct SelectorLayout {
  using Header = SelectorHeader;
  using Record = SelectorADFEntry;
  using Format = NoFormat;
  static constexpr std::int64_t kHeaderOffset = 168982;
  static constexpr std::int64_t kRecordsOffset = 170112;
  static constexpr std::size_t kRecordsPerSlot = 1;
  static constexpr char16_t kFileName[] = u"SELECTOR.ADF";
  static constexpr char16_t kOpenFailed[] = FLOPDEX_TR("Flopdex", "Could not open SELECTOR.ADF");
  static constexpr char16_t kHeaderReadFailed[] = FLOPDEX_TR("Flopdex", "Did not read adf info");
  static constexpr char16_t kListError[] = FLOPDEX_TR("Flopdex", "Error retrieving Select.ADF data!");
  static constexpr char16_t kOpenForWriteFailed[] = FLOPDEX_TR("Flopdex", "Could not open SELECTOR.ADF for writing!");
  static constexpr char16_t kHeaderWriteFailed[] = FLOPDEX_TR("Flopdex", "Did not write adf info");

  static unsigned SlotCount(const Header& h, const Format&) { return GetLe16(h.m_slotCount); }
  static unsigned LastUsed(const Header& h, const Format&) { return GetLe16(h.m_lastUsed); }
  static std::uint16_t UsageCount(const Header& h) { return GetLe16(h.m_usageCount); }
  static void SetSlotCount(Header& h, Format&, unsigned v) { SetLe16(h.m_slotCount, static_cast<std::uint16_t>(v)); }
  static void SetLastUsed(Header& h, Format&, int v) { SetLe16(h.m_lastUsed, static_cast<std::uint16_t>(v & 0xFFFF)); }
  static void SetUsageCount(Header& h, std::uint16_t v) { SetLe16(h.m_usageCount, v); }

  static std::size_t RecordsPerSlot(const Format&) { return 1; }
  static std::int64_t RecordsOffset(const Format&) { return kRecordsOffset; }
  static const char16_t* ReadHeader(IFile& file, Header& h, Format& f);
  static const char16_t* WriteHeader(IFile& file, const Header& h, const Format& f);
  static bool CheckWritable(const Format&, const Format&, std::u16string&) { return true; }

  static void AppendRow(CListCtrl& list, int row, const Record* slot, const Format& f);
  static void RecordsFromRow(const CListCtrl& list, int row, Record* slot, const Format& f);
};

// Messages shared by both files.
inline constexpr char16_t kWrongFilePos[] = FLOPDEX_TR("Flopdex", "wrong file pos");
inline constexpr char16_t kRecordReadFailed[] = FLOPDEX_TR("Flopdex", "Did not read ADFEntry file");
inline constexpr char16_t kRecordWriteFailed[] = FLOPDEX_TR("Flopdex", "Failure: ADFEntry not written correctly!");
inline constexpr char16_t kJournalFailed[] =
    FLOPDEX_TR("Flopdex", "The save could not be recorded on this computer first (in %1). Nothing was written.");
inline constexpr char16_t kCutSaveFound[] = FLOPDEX_TR(
    "Flopdex", "The last save of %1 on this stick was cut off: the stick holds part of the old table and part of the new one.");
inline constexpr char16_t kBackupRefused[] =
    FLOPDEX_TR("Flopdex", "This backup is of another kind or version of %1 than the stick holds. Nothing was written.");
inline constexpr char16_t kBlankRecordsFound[] =
    FLOPDEX_TR("Flopdex", "The table of %1 is damaged: %2 of its slots name no file (cluster 0).");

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
  // Takes all slots from the rows, in list order; slot count = rows + 1. A
  // row with stored bytes (stored[row], the slot's records as read, one slot
  // long) is written from them as they are, the others from their cells.
  void BuildFromList(const CListCtrl& list, std::span<const std::span<const std::uint8_t>> stored = {});
  // Keeps the low 8 (HXCSDFE.CFG version 1) or 16 (SELECTOR.ADF) bits.
  void SetLastUsed(int index);
  // The format the rows of BuildFromList are in (that of the load).
  void SetFormat(const typename Layout::Format& format) { m_format = format; }
  void SetUsageCount(std::uint16_t count);
  // Writes the header and the records into the existing file and flushes them
  // to the device. Never creates or truncates the file; writes nothing when
  // the file is not in the format set (or is of a version it cannot write).
  bool WriteToDrive();
  void ClearRecords();

  // What the last ReadFromDrive found (CutSave only with a journal).
  TableDamage Damage() const { return m_damage; }
  int BlankSlots() const { return m_blankSlots; }
  // The slot file as the journal knows it (the volume's serial number read
  // from its boot sector when the drive has a raw volume).
  SlotFileIdentity Identity() const;
  // Writes the new (finish) or the old table of the journal's unfinished save
  // and marks it done. False, with the message shown, when there is none or
  // a write failed.
  bool Recover(bool finish);
  // Writes the new table of a backup (an entry of Entries) as a save of its
  // own: journaled first, then the stick. Refused when the file's kind,
  // version or layout differs from the backup's.
  bool RestoreBackup(const JournalEntry& backup);
  // Whether the last failed write had begun writing the stick's file (a
  // failed write call may still have put sectors on the device).
  bool PartlyWritten() const { return m_partlyWritten; }

  // Header values (slot count includes slot 0).
  unsigned SlotCount() const { return Layout::SlotCount(m_header, m_format); }
  unsigned LastUsed() const { return Layout::LastUsed(m_header, m_format); }
  std::uint16_t UsageCount() const { return Layout::UsageCount(m_header); }
  const typename Layout::Format& Format() const { return m_format; }
  const std::vector<std::unique_ptr<Record>>& Records() const { return m_records; }
  // The stored bytes of each slot read (its records in a row), in slot order.
  std::vector<std::vector<std::uint8_t>> StoredSlots() const;

 private:
  // The file in the drive's root folder, opened as `mode` (null when the
  // drive has no such file or it cannot be opened; errno tells why).
  std::unique_ptr<IFile> OpenOnDrive(OpenMode mode) const;
  // The file opened for a save with its header as it is now; null after the
  // message.
  std::unique_ptr<IFile> OpenForSave(typename Layout::Header& stored, typename Layout::Format& now) const;
  // Shows `text` with the reason errno holds; returns false.
  bool Fail(std::u16string_view text) const;

  // The regions a save of the header and records writes: the record run
  // first, then the header values.
  std::vector<TableRegion> PlanRegions() const;
  // Compares the file with the journal's unfinished save; marks it done
  // when the file holds its old or its new table.
  void CheckJournal(IFile& file);
  void CheckBlankRecords();
  // Journals `regions` (their old bytes read from `file` here) and writes
  // them, then flushes. The old and the file's slot counts go to the summary.
  bool WriteJournaled(IFile& file, std::vector<TableRegion> regions, TableSummary summary);

  std::u16string m_driveLetter;
  const SlotFileEnv m_env;
  TableDamage m_damage = TableDamage::None;
  int m_blankSlots = 0;
  bool m_partlyWritten = false;
  typename Layout::Header m_header{};
  typename Layout::Format m_format{};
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
