/*
 * Holds a list's columns, rows, focus and view requests as plain data, so that tests can fill a
 * list, run window logic on it and read back the result. Calls that would change a display record
 * what was asked or do nothing. Row indexes are positions in a vector, so they shift as rows come
 * and go.
 */
#pragma once
// An in-memory list control: the whole CListCtrl contract without a window.
// Rows are kRowHeight pixels high from y = 0, so HitTest works on plain points.

#include <vector>

#include "ui/ListCtrl.h"

namespace flopdex {

class MemoryListCtrl final : public CListCtrl {
 public:
  // HitTest divides by this, so row r covers y from r * 16 to r * 16 + 15.
  static constexpr int kRowHeight = 16;

  int GetColumnCount() const override;
  int InsertColumn(int column, const std::u16string& heading, int width) override;
  bool DeleteColumn(int column) override;
  std::u16string GetColumnHeading(int column) const override;
  int GetColumnWidth(int column) const;
  void SetNameColumn(int column) override;
  bool IsNameColumn(int column) const;

  int GetItemCount() const override;
  int InsertItem(int item, const std::u16string& text) override;
  bool SetItemText(int item, int column, const std::u16string& text) override;
  std::u16string GetItemText(int item, int column) const override;
  bool SetItemData(int item, std::uint32_t data) override;
  std::uint32_t GetItemData(int item) const override;
  bool DeleteItem(int item) override;
  bool DeleteAllItems() override;

  bool SetItemState(int item, unsigned state, unsigned mask) override;
  unsigned GetItemState(int item, unsigned mask) const override;
  int GetSelectedCount() const override;
  int GetNextItem(int start, unsigned flags) const override;

  void SetRowMark(int item, RowMark mark, const std::u16string& tip) override;
  RowMark GetRowMark(int item) const override;
  std::u16string GetRowMarkTip(int item) const override;

  // Kept exactly as given, including the negative values for no mark and for the whole list;
  // inserting or deleting rows does not adjust it.
  void SetInsertMark(int item) override { m_insertMark = item; }
  int GetInsertMark() const override { return m_insertMark; }

  bool EnsureVisible(int item, bool partialOk) override;
  int HitTest(ListPoint point) const override;
  void RedrawItems(int first, int last) override;
  void SetFocus() override { m_hasFocus = true; }
  void SetRedraw(bool redraw) override { m_redraw = redraw; }

  // For tests.
  bool HasFocus() const { return m_hasFocus; }
  // Lets a test reset the flag and then see whether a later step asks for the focus again.
  void ClearFocus() { m_hasFocus = false; }
  // The row of the last EnsureVisible call that succeeded, or -1 before the first; it does not
  // follow the row when others are inserted or deleted.
  int LastEnsuredVisible() const { return m_lastEnsuredVisible; }
  // Selects exactly these rows.
  void Select(std::initializer_list<int> rows);

 private:
  struct Column {
    std::u16string heading;
    int width = 0;
    bool names = false;
  };
  struct Row {
    // May be shorter or longer than the list of columns; a cell past its end reads as empty.
    std::vector<std::u16string> cells;
    std::uint32_t data = 0;
    // Holds the kState bits; starting at 0 means that a new row is not selected.
    unsigned state = 0;
    RowMark mark = RowMark::None;
    std::u16string markTip;
  };

  // False for -1, so a call that gives -1 a meaning must test for it first.
  bool Valid(int item) const { return item >= 0 && item < static_cast<int>(m_rows.size()); }

  std::vector<Column> m_columns;
  std::vector<Row> m_rows;
  bool m_hasFocus = false;
  bool m_redraw = true;
  int m_lastEnsuredVisible = -1;
  int m_insertMark = kInsertMarkNone;
};

}  // namespace flopdex
