#include "app/core/SlotRows.h"

#include <algorithm>

#include "common/Numbers.h"
#include "common/Translate.h"

namespace flopdex {
namespace {

// The slot list's columns in each mode.
constexpr int kAuto = CListCtrl::kAutosizeUseHeader;
constexpr ColumnDef kSelectorColumns[] = {{FLOPDEX_TR("Flopdex", "Idx"), kAuto},
                                          {FLOPDEX_TR("Flopdex", "ADF File"), 250, true},
                                          {FLOPDEX_TR("Flopdex", "FileSize"), kAuto}};
constexpr ColumnDef kHxcColumns[] = {{FLOPDEX_TR("Flopdex", "Idx"), kAuto},
                                     {FLOPDEX_TR("Flopdex", "ADF File Disk A"), 150, true},
                                     {FLOPDEX_TR("Flopdex", "FSize A"), kAuto},
                                     {FLOPDEX_TR("Flopdex", "ADF File Disk B"), 150, true},
                                     {FLOPDEX_TR("Flopdex", "FSize B"), kAuto},
                                     {FLOPDEX_TR("Flopdex", "ClustB"), kAuto},
                                     {FLOPDEX_TR("Flopdex", "DescA"), kAuto},
                                     {FLOPDEX_TR("Flopdex", "DescB"), kAuto}};

}  // namespace

void InsertColumns(CListCtrl& list, std::span<const ColumnDef> defs) {
  int column = 0;
  for (const ColumnDef& def : defs) {
    list.InsertColumn(column, Tr(def.heading), def.width);
    if (def.names) list.SetNameColumn(column);
    ++column;
  }
}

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

void InsertSlotColumns(CListCtrl& list, int mode) {
  if (mode == kModeHxc) {
    InsertColumns(list, kHxcColumns);
  } else {
    InsertColumns(list, kSelectorColumns);
  }
}

int InsertNewSlot(CListCtrl& slots, int at, int mode, const SlotDisk& disk) {
  const int row = slots.InsertItem(at, u"000");
  if (row < 0) return row;
  slots.SetItemText(row, 1, disk.name);
  slots.SetItemData(row, disk.firstCluster);
  slots.SetItemText(row, 2, FormatInt32(disk.size));
  if (mode == kModeHxc) slots.SetItemText(row, 6, disk.name);
  return row;
}

void SetDiskB(CListCtrl& slots, int row, const SlotDisk& disk) {
  slots.SetItemText(row, 3, disk.name);
  slots.SetItemText(row, 7, disk.name);
  slots.SetItemText(row, 4, FormatInt32(disk.size));
  slots.SetItemText(row, 5, FormatAsInt32(disk.firstCluster));
}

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
                   std::uint16_t usageCount, int lastUsed) {
  auto save = [&](auto& file) {
    file.BuildFromList(slots);
    file.SetUsageCount(usageCount);
    file.SetLastUsed(lastUsed);
    return file.WriteToDrive();
  };
  if (mode == kModeSelector) {
    CSelectorADFFile file(driveLetter, env);
    return save(file);
  }
  if (mode == kModeHxc) {
    CHxCsdfeCFGFile file(driveLetter, env);
    return save(file);
  }
  return false;
}

}  // namespace flopdex
