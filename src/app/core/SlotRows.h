#pragma once
// The slot-list rows as every editor of the table writes them, and the save of
// a whole list. The window's drops and Save and the command line's apply go
// through these same functions, so a list built either way is written with the
// same cells, record fields, cuts and header values.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/Translate.h"
#include "slotfiles/SlotFile.h"
#include "ui/ListCtrl.h"

namespace flopdex {

// The texts of a save that failed, as the window and the command line show them.
inline constexpr char16_t kSaveFailed[] = FLOPDEX_TR("Flopdex", "Error saving changes to flash drive.");
inline constexpr char16_t kDriveChanged[] =
    FLOPDEX_TR("Flopdex", "The flash drive was removed or changed since it was loaded.");

// Modes of the slot list (the item data of a "Flash Drive:" entry).
enum SlotMode : int {
  kModeNone = 0,
  kModeSelector = 1,  // SELECTOR.ADF
  kModeHxc = 2,       // HXCSDFE.CFG
};

// Most rows a slot file of the mode holds besides entry 0 (0 for no mode).
int SlotCapacity(int mode);
// The slot file's name of the mode: "SELECTOR.ADF" or "HXCSDFE.CFG".
const char16_t* SlotFileName(int mode);
// The last cell column of a row of the mode (2 or 7).
int LastSlotColumn(int mode);
// A list column: heading (translated when inserted), width
// (CListCtrl::kAutosizeUseHeader = fit the heading) and whether the column
// shows file names (it then shares the list's spare room).
struct ColumnDef {
  const char16_t* heading;
  int width;
  bool names = false;
};
// Appends the columns after those the list has.
void InsertColumns(CListCtrl& list, std::span<const ColumnDef> defs);
// Gives a list the column set of the mode (headings and widths of the window).
void InsertSlotColumns(CListCtrl& list, int mode);
// The window's slot list: the mode's columns, then the image each disk
// points at on the stick ("Image on the stick"; HXCSDFE.CFG: one for Disk A
// and one for Disk B), from column LinkColumn(mode) on, and beside them the
// name the emulator shows ("Shown name"; "Shown name A", "Shown name B"),
// from column ShownNameColumn(mode, false) on (-1 for a Disk B of SELECTOR.ADF).
void InsertSlotViewColumns(CListCtrl& list, int mode);
// Whether two modes have the same columns (HXCSDFE.CFG's, or SELECTOR.ADF's for any other mode).
inline bool SameSlotColumns(int a, int b) { return (a == kModeHxc) == (b == kModeHxc); }
int LinkColumn(int mode);
int ShownNameColumn(int mode, bool diskB);

// Most rows a loaded table holds besides entry 0: the mode's, or what the
// HXCSDFE.CFG's format allows (version 2: its slot count - 1, 999 at most).
int SlotCapacity(int mode, const HxcFormat& format);
// Whether a slot of the table has a Disk B (HXCSDFE.CFG, two disks per slot).
bool HasDiskB(int mode, const HxcFormat& format);

// One .adf file as a drop puts it into a row.
struct SlotDisk {
  std::u16string name;  // long name, else 8.3 name
  std::uint32_t firstCluster = 0;
  std::int32_t size = 0;
  // The 11 name bytes of its directory record as 8-bit text ("GAME    ADF");
  // empty when not known (the name is then written in its place).
  std::u16string shortName;
};

// A new slot at row `at` with the file as its (only) disk: column 0 "000",
// the first cluster as item data, the size; SELECTOR.ADF: the name;
// HXCSDFE.CFG version 1: the 8.3 name and the name as Disk A's description;
// version 2: the name and the type "adf". Returns the row, or -1 when the list
// refused it.
int InsertNewSlot(CListCtrl& slots, int at, int mode, const SlotDisk& disk, const HxcFormat& format = {});
// The file as Disk B of row `row` (HXCSDFE.CFG mode), in the cells of the
// format; Disk A and the item data stay.
void SetDiskB(CListCtrl& slots, int row, const SlotDisk& disk, const HxcFormat& format = {});

// The cell of the name the emulator shows for a disk (SELECTOR.ADF: the name;
// HXCSDFE.CFG version 1: the description, version 2: the name), -1 for a
// Disk B the table cannot hold; and the bytes of its field (40, 17, 52).
int DisplayNameCell(int mode, const HxcFormat& format, bool diskB);
std::size_t DisplayNameBytes(int mode, const HxcFormat& format);

// The type the firmware takes from a disk's name cell (version 1: bytes 8-10
// of the name field) or type cell (version 2), lower-cased; and whether it
// names an image type the firmware knows. A slot whose type is none of them is
// refused by the firmware.
std::u16string DiskType(const CListCtrl& slots, int row, bool diskB, const HxcFormat& format);
bool IsKnownImageType(std::u16string_view type);
// The rows of the slots the firmware refuses: a disk's type is not known.
std::vector<int> UnusableSlots(const CListCtrl& slots, int mode, const HxcFormat& format);
// "The firmware refuses slot 3 (...)" for these rows; empty for none.
std::u16string UnusableSlotsNotice(const std::vector<int>& rows);
// Rewrites the cells of a disk that say its type with the file's 8.3 name
// (version 1: the name field; version 2: the type), nothing else.
void SetDiskTypeFrom(CListCtrl& slots, int row, bool diskB, const std::u16string& shortName, const HxcFormat& format);

// The last-used entry after an edit of the rows: entry n names row n - 1, and
// origins[r] is the row (before the edit) that row r came from, -1 for a new
// row. The entry follows its row; when its row went it falls back to entry 0.
// Entries outside 1 .. rowsBefore are kept. The result is at most origins.size().
int LastUsedAfterEdit(int lastUsed, int rowsBefore, std::span<const int> origins);

// The window's Save of a list: a fresh table of the mode for the drive,
// BuildFromList, SetUsageCount, SetLastUsed, WriteToDrive. True when the whole
// table was written and flushed; on false the writer has shown its message.
// `format` is the HXCSDFE.CFG's format as loaded: the file must still have it.
// `partlyWritten`: whether a failed write changed bytes of the file.
// `stored`: per row, the stored bytes of the slot it is (SlotTable::BuildFromList).
bool WriteSlotList(int mode, const std::u16string& driveLetter, const SlotFileEnv& env, const CListCtrl& slots,
                   std::uint16_t usageCount, int lastUsed, const HxcFormat& format, bool* partlyWritten = nullptr,
                   std::span<const std::span<const std::uint8_t>> stored = {});

}  // namespace flopdex
