#pragma once
// The slot table of the loaded slot file, as the window edits it: one row per
// slot with the cells the slot list shows (the record's values as the layout
// of the file turns them into text), the first cluster as item data, the
// row's mark and its tooltip, and the slot's stored bytes as they were read.
// Every edit of the window writes here (the row writers of SlotRows work on
// it as on any list), and save, undo, the marks, the clipboard text and the
// checks read it; the slot list on the screen only shows it (IRowSource) and
// is never read back.
//
// A save writes a slot that no edit touched from its stored bytes, byte for
// byte (reserved bytes, attributes, what follows a name's end): a row whose
// cells and item data are those the load made from its records is that slot,
// wherever moves and undo have put it. Other rows are written from their cells.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/ListCtrl.h"
#include "ui/RowSource.h"

namespace flopdex {

// The stored bytes of the slots of a table as loaded, and which rows of a
// list are those slots: a row whose cells 1 to the last column and item data
// are those a loaded slot's row had (rows of equal cells take the slots of
// those cells in load order).
class StoredSlotBytes {
 public:
  StoredSlotBytes() = default;
  // slots[r]: the bytes of the slot of row r of `loaded`.
  StoredSlotBytes(const CListCtrl& loaded, std::vector<std::vector<std::uint8_t>> slots, int lastColumn);
  // For every row of `rows`, the stored bytes it is written from (empty: from its cells).
  std::vector<std::span<const std::uint8_t>> For(const CListCtrl& rows) const;

 private:
  std::u16string Key(const CListCtrl& rows, int row) const;
  std::vector<std::vector<std::uint8_t>> m_slots;
  std::unordered_multimap<std::u16string, std::size_t> m_byKey;
  int m_lastColumn = 0;
};

class SlotTableModel final : public CListCtrl, public IRowSource {
 public:
  // What the view shows of the file a disk points at, beside the stored
  // cells: the text of its cell and the cell's tooltip (empty: none known).
  struct Link {
    std::u16string text;
    std::u16string tip;
    bool operator==(const Link&) const = default;
  };
  // The links of every row (Disk A, Disk B), shown in cells `firstColumn`
  // (Disk A) and `firstColumn` + 1 (Disk B); no links: firstColumn -1.
  void SetLinks(int firstColumn, std::vector<std::array<Link, 2>> links);

  // The name the emulator shows, in cells of its own: cell `firstColumn` + d
  // shows the stored cell storedCells[d] (Disk A, Disk B; -1: none), with the
  // mark and tooltip notes[row][d] (no notes: none marked); no such cells:
  // firstColumn -1. The view's alone, as the links are.
  struct CellNote {
    RowMark mark = RowMark::None;
    std::u16string tip;
    bool operator==(const CellNote&) const = default;
  };
  void SetShownNames(int firstColumn, std::array<int, 2> storedCells, std::vector<std::array<CellNote, 2>> notes);

  // The list showing the table (none: nobody is told).
  void SetListener(IRowListener* listener) { m_listener = listener; }

  // The stored bytes of each slot row as loaded (row r: slots[r]); the rows'
  // cells 1 to lastColumn and their item data say which slot a row is.
  void KeepStoredSlots(std::vector<std::vector<std::uint8_t>> slots, int lastColumn);
  // For every row, the stored bytes it is written from (empty: from its cells).
  std::vector<std::span<const std::uint8_t>> StoredSlots() const { return m_stored.For(*this); }

  // The rows, as a list.
  int GetColumnCount() const override { return 0; }
  int InsertColumn(int, const std::u16string&, int) override { return -1; }
  bool DeleteColumn(int) override { return false; }
  std::u16string GetColumnHeading(int) const override { return {}; }
  int GetItemCount() const override { return static_cast<int>(m_rows.size()); }
  int InsertItem(int item, const std::u16string& text) override;
  bool SetItemText(int item, int column, const std::u16string& text) override;
  std::u16string GetItemText(int item, int column) const override;
  bool SetItemData(int item, std::uint32_t data) override;
  std::uint32_t GetItemData(int item) const override;
  bool DeleteItem(int item) override;
  bool DeleteAllItems() override;
  void AppendRows(std::vector<ListRow> rows) override;
  void SetRowMark(int item, RowMark mark, const std::u16string& tip) override;
  // The marks of rows 0, 1, ... and their tooltips at once: the list is told
  // of the rows they changed in one piece.
  void SetRowMarks(std::vector<std::pair<RowMark, std::u16string>> marks);
  RowMark GetRowMark(int item) const override { return Mark(item); }
  std::u16string GetRowMarkTip(int item) const override { return MarkTip(item); }
  // While the redraw is off, the listener is told nothing; when it is on
  // again, one reset tells it every change made meanwhile.
  void SetRedraw(bool redraw) override;

  // Selection and view belong to the list that shows the table.
  bool SetItemState(int, unsigned, unsigned) override { return false; }
  unsigned GetItemState(int, unsigned) const override { return 0; }
  int GetSelectedCount() const override { return 0; }
  int GetNextItem(int, unsigned) const override { return -1; }
  void SelectOnly(const std::vector<int>&) override {}
  bool EnsureVisible(int, bool) override { return false; }
  int HitTest(ListPoint) const override { return -1; }
  void RedrawItems(int, int) override {}
  void SetFocus() override {}

  // The rows, as a source.
  int RowCount() const override { return GetItemCount(); }
  int CellCount(int row) const override;
  // The stored cells, and past them the links and the shown names.
  std::u16string CellText(int row, int column) const override;
  std::u16string CellTip(int row, int column) const override;
  RowMark CellMark(int row, int column) const override;
  std::uint32_t RowData(int row) const override { return GetItemData(row); }
  RowMark Mark(int row) const override;
  std::u16string MarkTip(int row) const override;

 private:
  struct Row {
    std::vector<std::u16string> cells;
    std::uint32_t data = 0;
    RowMark mark = RowMark::None;
    std::u16string markTip;
  };
  bool Valid(int item) const { return item >= 0 && item < GetItemCount(); }
  void Changed(int first, int last);
  void Inserted(int first, int count);
  void Removed(int first, int count);

  std::vector<Row> m_rows;
  IRowListener* m_listener = nullptr;
  bool m_holding = false;
  bool m_heldChanges = false;
  StoredSlotBytes m_stored;
  int m_linkColumn = -1;
  std::vector<std::array<Link, 2>> m_links;
  const Link* LinkAt(int row, int column) const;
  int m_shownColumn = -1;
  std::array<int, 2> m_shownCells{-1, -1};
  std::vector<std::array<CellNote, 2>> m_shownNotes;
  // The disk (0, 1) whose shown name cell `column` is; -1 for any other.
  int ShownDisk(int column) const;
  const CellNote* NoteAt(int row, int column) const;
  void AllChanged();
};

}  // namespace flopdex
