#pragma once
// Rows that a list shows without holding them: the source keeps the rows, the
// list asks it for what it draws (row count, cell texts, item data, a row's
// mark and its tooltip), and the source tells the list when rows come, go or
// change. A list shows a source through CListCtrl::ShowRows; a list that can
// ask for its rows as it draws them (a Qt model, a Win32 list view with
// LVS_OWNERDATA answering LVN_GETDISPINFO) reads through the source, any other
// list gets copies of the rows as they change.

#include <cstdint>
#include <string>

#include "ui/ListCtrl.h"

namespace flopdex {

class IRowSource {
 public:
  virtual ~IRowSource() = default;
  virtual int RowCount() const = 0;
  // The cells a row holds (they may go past the list's columns, as a list's
  // own rows' cells may), and the text of one; empty past a row's cells.
  virtual int CellCount(int row) const = 0;
  virtual std::u16string CellText(int row, int column) const = 0;
  virtual std::uint32_t RowData(int row) const = 0;
  virtual CListCtrl::RowMark Mark(int row) const = 0;
  virtual std::u16string MarkTip(int row) const = 0;
  // A cell's own tooltip (empty: the row's mark tooltip, else the cell's text).
  virtual std::u16string CellTip(int row, int column) const {
    (void)row, (void)column;
    return {};
  }
  // A mark of one cell, drawn on it (Warning or Stale; None: the row's mark alone).
  virtual CListCtrl::RowMark CellMark(int row, int column) const {
    (void)row, (void)column;
    return CListCtrl::RowMark::None;
  }
};

// What a list showing a source is told, right after the rows changed.
class IRowListener {
 public:
  virtual ~IRowListener() = default;
  // Every row may have changed, and their count too.
  virtual void RowsReset() = 0;
  // Rows first .. first + count - 1 are new; the rows from first on were moved down.
  virtual void RowsInserted(int first, int count) = 0;
  // The rows first .. first + count - 1 went; the rows after them moved up.
  virtual void RowsRemoved(int first, int count) = 0;
  // Cells, item data or marks of the rows first .. last changed.
  virtual void RowsChanged(int first, int last) = 0;
};

}  // namespace flopdex
