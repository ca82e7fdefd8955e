#pragma once
// The slot-list rows as every editor of the table writes them, and the save of
// a whole list. The window's drops and Save and the command line's apply go
// through these same functions, so a list built either way is written with the
// same cells, record fields, cuts and header values.

#include <cstdint>
#include <span>
#include <string>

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
void InsertColumns(CListCtrl& list, std::span<const ColumnDef> defs);
// Gives a list the column set of the mode (headings and widths of the window).
void InsertSlotColumns(CListCtrl& list, int mode);

// One .adf file as a drop puts it into a row.
struct SlotDisk {
  std::u16string name;
  std::uint32_t firstCluster = 0;
  std::int32_t size = 0;
};

// A new slot at row `at` with the file as its (only) disk: column 0 "000",
// the name, the size, the first cluster as item data; in HXCSDFE.CFG mode the
// name also as Disk A's description. Returns the row, or -1 when the list
// refused it.
int InsertNewSlot(CListCtrl& slots, int at, int mode, const SlotDisk& disk);
// The file as Disk B of row `row` (HXCSDFE.CFG mode): name, size, cluster and
// description; Disk A and the item data stay.
void SetDiskB(CListCtrl& slots, int row, const SlotDisk& disk);

// The last-used entry after an edit of the rows: entry n names row n - 1, and
// origins[r] is the row (before the edit) that row r came from, -1 for a new
// row. The entry follows its row; when its row went it falls back to entry 0.
// Entries outside 1 .. rowsBefore are kept. The result is at most origins.size().
int LastUsedAfterEdit(int lastUsed, int rowsBefore, std::span<const int> origins);

// The window's Save of a list: a fresh table of the mode for the drive,
// BuildFromList, SetUsageCount, SetLastUsed, WriteToDrive. True when the whole
// table was written and flushed; on false the writer has shown its message.
bool WriteSlotList(int mode, const std::u16string& driveLetter, const SlotFileEnv& env, const CListCtrl& slots,
                   std::uint16_t usageCount, int lastUsed);

}  // namespace flopdex
