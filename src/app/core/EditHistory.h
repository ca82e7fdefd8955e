#pragma once
// The undo history of the slot list: a stack of table edits in the manner of a
// command stack. Each edit holds only what it needs to be taken back and made
// again: the run of rows that it changed (as they were and as they are, between
// the rows it left alone before and after) and the last-used entry before and
// after. An edit is made from two pictures of the table, so every way of
// editing (drops, keys, menus) is recorded the same way, without each knowing
// how to undo itself.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/ListCtrl.h"

namespace flopdex {

// One slot row as a save would write it: the cells after "Idx" and the item data.
struct SlotRow {
  std::vector<std::u16string> cells;  // columns 1 ... last
  std::uint32_t data = 0;
  bool operator==(const SlotRow&) const = default;
};

// The rows of the slot list and the selected last-used entry.
struct SlotListState {
  std::vector<SlotRow> rows;
  int lastUsed = -1;

  // Columns 1 to lastColumn of every row.
  static SlotListState Read(const CListCtrl& list, int lastColumn, int lastUsed);
};

class TableEdit {
 public:
  // The edit that turns `before` into `after`; none when they are equal.
  static std::optional<TableEdit> Between(std::u16string name, const SlotListState& before, const SlotListState& after);

  // Puts the changed rows back as they were (Undo) or as the edit left them
  // (Redo), and selects them; columns 1 to lastColumn are written, column 0
  // ("Idx") is left to the renumbering. The rows put back are selected in
  // `view`, the list that shows `list` (none: in `list`). Returns the
  // last-used entry to select.
  int Undo(CListCtrl& list, int lastColumn, CListCtrl* view = nullptr) const;
  int Redo(CListCtrl& list, int lastColumn, CListCtrl* view = nullptr) const;

  const std::u16string& Name() const { return m_name; }
  // Changes only the last-used entry.
  bool OnlyLastUsed() const { return m_before.empty() && m_after.empty(); }
  bool IsEmpty() const { return OnlyLastUsed() && m_lastUsedBefore == m_lastUsedAfter; }
  // A later change of the last-used entry folded into this one (true), or not.
  bool MergeWith(const TableEdit& later);

  int FirstRow() const { return m_first; }
  std::size_t RowsBefore() const { return m_before.size(); }
  std::size_t RowsAfter() const { return m_after.size(); }

 private:
  static void Replace(CListCtrl& list, CListCtrl& view, int first, std::size_t count, const std::vector<SlotRow>& rows,
                      int lastColumn);

  std::u16string m_name;
  int m_first = 0;
  std::vector<SlotRow> m_before;
  std::vector<SlotRow> m_after;
  int m_lastUsedBefore = -1;
  int m_lastUsedAfter = -1;
};

class EditHistory {
 public:
  // A new edit: the edits undone before it are gone. A change of the last-used
  // entry right after another one is merged with it.
  void Push(TableEdit edit);
  bool CanUndo() const { return m_next > 0; }
  bool CanRedo() const { return m_next < m_edits.size(); }
  // The edit to take back / make again; it moves the position. nullptr when none.
  const TableEdit* Undo();
  const TableEdit* Redo();
  // Names of the edit Undo / Redo would handle (empty when none).
  std::u16string UndoName() const { return CanUndo() ? m_edits[m_next - 1].Name() : std::u16string(); }
  std::u16string RedoName() const { return CanRedo() ? m_edits[m_next].Name() : std::u16string(); }
  void Clear();
  std::size_t Size() const { return m_edits.size(); }

 private:
  std::vector<TableEdit> m_edits;
  std::size_t m_next = 0;  // edits before this one are done
};

}  // namespace flopdex
