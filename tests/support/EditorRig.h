#pragma once
// The main window's controls in memory around its logic (SlotListEditor), for
// tests that need no display. Every ADF-list fill is recorded in `fills`
// (the drive letters); a test may fill the list itself.

#include <functional>
#include <string>
#include <vector>

#include "app/core/DialogServices.h"
#include "app/core/SlotListEditor.h"
#include "drives/DriveTable.h"
#include "ui/MemoryControls.h"
#include "ui/MemoryListCtrl.h"
#include "ui/MessageBox.h"

namespace flopdex::test {

struct EditorRig {
  DriveTable drives;
  MemoryListCtrl slots;
  MemoryListCtrl adfs;
  MemoryEdit adfCount;
  MemoryEdit cfgChanges;
  MemoryComboBox lastUsed{true};
  MemoryComboBox drive{false};
  RecordingMessageBox messages;
  CountingWaitCursor wait;
  std::vector<std::u16string> fills;
  // What a fill puts into the ADF list (nothing when unset).
  std::function<void(CListCtrl&)> adfRows;
  DialogServices services{drives, {}, {}, nullptr};
  SlotListEditor editor{{slots, adfs, adfCount, cfgChanges, lastUsed, drive},
                        services,
                        messages,
                        wait,
                        [this](const std::u16string& letter, CListCtrl& list) {
                          fills.push_back(letter);
                          if (adfRows) adfRows(list);
                          return AdfFillOutcome{};
                        }};
  // The slot table the slot list shows: a test writes its rows here.
  CListCtrl& table = editor.Table();
};

}  // namespace flopdex::test
