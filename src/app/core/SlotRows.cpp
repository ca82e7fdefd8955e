/*
 * Lays out the columns of a slot list for each mode, fills and reads the cells of its rows, and
 * hands the finished rows to the slot file classes for writing. The list control itself holds the
 * data: Disk A's first cluster is the row's item data, everything else is cell text found by fixed
 * column numbers, so the column tables and the functions that read or set cells must agree. The
 * HxcFormat passed along decides what a cell means, because version 1 and version 2 keep names and
 * types in different columns. Columns have to be inserted before rows are filled, and
 * WriteSlotList comes last.
 */
#include "app/core/SlotRows.h"

#include <algorithm>

#include "app/core/DisplayNames.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "common/Translate.h"
#include "slotfiles/StickSettings.h"

namespace flopdex {
namespace {

// The slot list's columns in each mode.
constexpr int kAuto = CListCtrl::kAutosizeUseHeader;
constexpr ColumnDef kSelectorColumns[] = {{FLOPDEX_TR("Flopdex", "Idx"), kAuto},
                                          {FLOPDEX_TR("Flopdex", "ADF File"), 250, true},
                                          {FLOPDEX_TR("Flopdex", "FileSize"), kAuto}};
// The order is fixed by the numbers used further down: 1 and 3 are the names, 2 and 4 the sizes, 5
// Disk B's first cluster, 6 and 7 the descriptions (version 1) or types (version 2). Moving an
// entry means changing those numbers and LastSlotColumn too.
constexpr ColumnDef kHxcColumns[] = {{FLOPDEX_TR("Flopdex", "Idx"), kAuto},
                                     {FLOPDEX_TR("Flopdex", "ADF File Disk A"), 150, true},
                                     {FLOPDEX_TR("Flopdex", "FSize A"), kAuto},
                                     {FLOPDEX_TR("Flopdex", "ADF File Disk B"), 150, true},
                                     {FLOPDEX_TR("Flopdex", "FSize B"), kAuto},
                                     {FLOPDEX_TR("Flopdex", "ClustB"), kAuto},
                                     {FLOPDEX_TR("Flopdex", "DescA"), kAuto},
                                     {FLOPDEX_TR("Flopdex", "DescB"), kAuto}};

}  // namespace

// Appends after the columns already there, so successive calls build up one layout from several
// tables.
void InsertColumns(CListCtrl& list, std::span<const ColumnDef> defs) {
  int column = list.GetColumnCount();
  for (const ColumnDef& def : defs) {
    list.InsertColumn(column, Tr(def.heading), def.width);
    if (def.names) list.SetNameColumn(column);
    ++column;
  }
}

// The most slots a mode can take without regard to the file's format; a mode that is neither of
// the two has room for none.
int SlotCapacity(int mode) {
  switch (mode) {
    case kModeSelector:
      return 999;
    case kModeHxc:
      return 254;
    default:
      return 0;
  }
}

const char16_t* SlotFileName(int mode) {
  return mode == kModeHxc ? HxcLayout::kFileName : SelectorLayout::kFileName;
}

int LastSlotColumn(int mode) { return mode == kModeHxc ? 7 : 2; }

int LinkColumn(int mode) { return LastSlotColumn(mode) + 1; }

// The shown names follow the link columns. In HXCSDFE.CFG mode the links are 8 and 9, so the shown
// names are 10 and 11; in SELECTOR.ADF mode the link is 3 and the shown name 4. Disk B has no such
// column there, hence -1.
int ShownNameColumn(int mode, bool diskB) {
  if (mode == kModeHxc) return LinkColumn(mode) + 2 + (diskB ? 1 : 0);
  return diskB ? -1 : LinkColumn(mode) + 1;
}

void InsertSlotViewColumns(CListCtrl& list, int mode) {
  InsertSlotColumns(list, mode);
  constexpr ColumnDef kSelectorLink[] = {{FLOPDEX_TR("Flopdex", "Image on the stick"), 250, true}};
  constexpr ColumnDef kHxcLinks[] = {{FLOPDEX_TR("Flopdex", "Image A on the stick"), 150, true},
                                     {FLOPDEX_TR("Flopdex", "Image B on the stick"), 150, true}};
  constexpr ColumnDef kSelectorShown[] = {{FLOPDEX_TR("Flopdex", "Shown name"), 250, true}};
  constexpr ColumnDef kHxcShown[] = {{FLOPDEX_TR("Flopdex", "Shown name A"), 150, true},
                                     {FLOPDEX_TR("Flopdex", "Shown name B"), 150, true}};
  // Links go in before shown names, in both modes, because LinkColumn and ShownNameColumn count on
  // that order.
  if (mode == kModeHxc) {
    InsertColumns(list, kHxcLinks);
    InsertColumns(list, kHxcShown);
  } else {
    InsertColumns(list, kSelectorLink);
    InsertColumns(list, kSelectorShown);
  }
}

void InsertSlotColumns(CListCtrl& list, int mode) {
  if (mode == kModeHxc) {
    InsertColumns(list, kHxcColumns);
  } else {
    InsertColumns(list, kSelectorColumns);
  }
}

int SlotCapacity(int mode, const HxcFormat& format) {
  return mode == kModeHxc ? format.Capacity() : SlotCapacity(mode);
}

// Version 1 has a Disk B whatever `drives` says; version 2 has one only when the format is set to
// two drives.
bool HasDiskB(int mode, const HxcFormat& format) { return mode == kModeHxc && (!format.IsV2() || format.drives == 2); }

namespace {

constexpr char16_t kAdfType[] = u"adf";

// The name and description (version 1) or name and type (version 2) cells of a disk.
void SetDiskCells(CListCtrl& slots, int row, int nameColumn, int secondColumn, const SlotDisk& disk,
                  const HxcFormat& format) {
  if (format.IsV2()) {
    slots.SetItemText(row, nameColumn, DefaultDisplayName(disk.name, kHxcV2NameBytes).text);
    slots.SetItemText(row, secondColumn, kAdfType);
    return;
  }
  // Without an 8.3 name the cell is derived from the long name, so it is still filled.
  slots.SetItemText(row, nameColumn, disk.shortName.empty() ? ToSlotText(disk.name) : disk.shortName);
  slots.SetItemText(row, secondColumn, DefaultDisplayName(disk.name, kHxcV1DescriptionBytes).text);
}

}  // namespace

int InsertNewSlot(CListCtrl& slots, int at, int mode, const SlotDisk& disk, const HxcFormat& format) {
  const int row = slots.InsertItem(at, u"000");
  if (row < 0) return row;
  // Disk A's cluster is kept as item data and has no column; Disk B's goes into column 5 as text,
  // since a row has only one item data value.
  slots.SetItemData(row, disk.firstCluster);
  slots.SetItemText(row, 2, FormatInt32(disk.size));
  if (mode == kModeHxc) {
    SetDiskCells(slots, row, 1, 6, disk, format);
  } else {
    slots.SetItemText(row, 1, DefaultDisplayName(disk.name, kSelectorNameBytes).text);
  }
  return row;
}

void SetDiskB(CListCtrl& slots, int row, const SlotDisk& disk, const HxcFormat& format) {
  SetDiskCells(slots, row, 3, 7, disk, format);
  slots.SetItemText(row, 4, FormatInt32(disk.size));
  slots.SetItemText(row, 5, FormatAsInt32(disk.firstCluster));
}

// Gives the column of the name the emulator shows: the description cells 6 and 7 in version 1, the
// name cells 1 and 3 in version 2. Callers must check for -1, which means the disk has no such
// name in this mode or format.
int DisplayNameCell(int mode, const HxcFormat& format, bool diskB) {
  if (mode == kModeSelector) return diskB ? -1 : 1;
  if (mode != kModeHxc || (diskB && !HasDiskB(mode, format))) return -1;
  if (format.IsV2()) return diskB ? 3 : 1;
  return diskB ? 7 : 6;
}

std::size_t DisplayNameBytes(int mode, const HxcFormat& format) {
  if (mode != kModeHxc) return kSelectorNameBytes;
  return format.IsV2() ? kHxcV2NameBytes : kHxcV1DescriptionBytes;
}

std::u16string DiskType(const CListCtrl& slots, int row, bool diskB, const HxcFormat& format) {
  std::u16string type;
  if (format.IsV2()) {
    type = slots.GetItemText(row, diskB ? 7 : 6).substr(0, 3);
  } else {
    const std::u16string name = slots.GetItemText(row, diskB ? 3 : 1);
    // The type is the last three of the 11 name characters: "GAME    ADF" gives "ADF", lowered
    // below to "adf". A name of 8 characters or fewer leaves the type empty, which
    // IsKnownImageType refuses.
    if (name.size() > 8) type = name.substr(8, 3);
  }
  for (char16_t& c : type) c = AsciiLower(c);
  return type;
}

bool IsKnownImageType(std::u16string_view type) { return type == u"adf" || type == u"hfe" || type == u"img"; }

// Disk A is judged even when its name is empty, so such a row is listed; an empty Disk B just
// means the slot has none. A row with two bad disks appears once, and the result holds row numbers
// from 0 in ascending order.
std::vector<int> UnusableSlots(const CListCtrl& slots, int mode, const HxcFormat& format) {
  std::vector<int> rows;
  if (mode != kModeHxc) return rows;
  for (int r = 0; r < slots.GetItemCount(); ++r) {
    const bool badA = !IsKnownImageType(DiskType(slots, r, false, format));
    const bool hasB = HasDiskB(mode, format) && !slots.GetItemText(r, 3).empty();
    if (badA || (hasB && !IsKnownImageType(DiskType(slots, r, true, format)))) rows.push_back(r);
  }
  return rows;
}

std::u16string UnusableSlotsNotice(const std::vector<int>& rows) {
  if (rows.empty()) return {};
  std::u16string numbers;
  for (int r : rows) {
    if (!numbers.empty()) numbers += u", ";
    // Rows count from 0 but the notice counts slots from 1, so rows 0 and 4 read "1, 5".
    numbers += Widen(std::to_string(r + 1));
  }
  return FormatText(Tr(rows.size() == 1 ? kUnusableSlotsNotice : kUnusableSlotsNoticeMany), {numbers});
}

// In version 2 only the type cell changes and the name shown stays; in version 1 the type is part
// of the 8.3 name, so the whole name cell is replaced and the description stays.
void SetDiskTypeFrom(CListCtrl& slots, int row, bool diskB, const std::u16string& shortName, const HxcFormat& format) {
  if (format.IsV2()) {
    std::u16string type = shortName.size() > 8 ? shortName.substr(8, 3) : std::u16string();
    for (char16_t& c : type) c = AsciiLower(c);
    slots.SetItemText(row, diskB ? 7 : 6, type);
    return;
  }
  slots.SetItemText(row, diskB ? 3 : 1, shortName);
}

// `origins` has one entry per new row, the row it had before the edit; a newly added row must
// carry a number that matches no old row. With `lastUsed` 3 and origins {2, 0, 1}, old row 2 is
// now row 0, so the result is 1. If the row was removed the result is 0, the entry before the
// slots.
int LastUsedAfterEdit(int lastUsed, int rowsBefore, std::span<const int> origins) {
  if (lastUsed >= 1 && lastUsed <= rowsBefore) {
    const auto at = std::find(origins.begin(), origins.end(), lastUsed - 1);
    lastUsed = at == origins.end() ? 0 : static_cast<int>(at - origins.begin()) + 1;
  }
  // Entries 0 to rows are valid; only one past them is brought back.
  const int rows = static_cast<int>(origins.size());
  return std::min(lastUsed, rows);
}

bool WriteSlotList(int mode, const std::u16string& driveLetter, const SlotFileEnv& env, const CListCtrl& slots,
                   std::uint16_t usageCount, int lastUsed, const HxcFormat& format, bool* partlyWritten,
                   std::span<const std::span<const std::uint8_t>> stored) {
  // Generic because the two file classes are used through the same calls. `partlyWritten` is read
  // after the write, and also when it failed, so the caller can tell a failed write that changed
  // something from one that did not.
  auto save = [&](auto& file) {
    file.BuildFromList(slots, stored);
    file.SetUsageCount(usageCount);
    file.SetLastUsed(lastUsed);
    const bool written = file.WriteToDrive();
    if (partlyWritten) *partlyWritten = file.PartlyWritten();
    return written;
  };
  if (mode == kModeSelector) {
    CSelectorADFFile file(driveLetter, env);
    return save(file);
  }
  if (mode == kModeHxc) {
    CHxCsdfeCFGFile file(driveLetter, env);
    // The format has to be set before `save` builds the file from the rows.
    file.SetFormat(format);
    return save(file);
  }
  return false;
}

}  // namespace flopdex
