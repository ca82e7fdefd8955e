/*
 * Implements the list over two vectors, one of columns and one of rows, where a row carries its
 * cells, item data, state bits and mark. Because the state lives in the row, selection and marks
 * move along when rows before it are inserted or deleted. Setters given a row that does not exist
 * change nothing, apart from -1 in SetItemState, and getters then return a neutral value.
 */
#include "ui/MemoryListCtrl.h"

#include <algorithm>

namespace flopdex {

int MemoryListCtrl::GetColumnCount() const { return static_cast<int>(m_columns.size()); }

int MemoryListCtrl::InsertColumn(int column, const std::u16string& heading, int width) {
  if (column < 0) return -1;
  // An index past the end appends: column 9 in a list of 3 columns becomes 3, which is also what
  // is returned.
  column = std::min(column, GetColumnCount());
  m_columns.insert(m_columns.begin() + column, Column{heading, width});
  return column;
}

bool MemoryListCtrl::DeleteColumn(int column) {
  if (column < 0 || column >= GetColumnCount()) return false;
  m_columns.erase(m_columns.begin() + column);
  for (Row& row : m_rows) {
    // A row may hold fewer cells than the list has columns; such a row has nothing to remove here.
    if (column < static_cast<int>(row.cells.size())) {
      row.cells.erase(row.cells.begin() + column);
    }
  }
  return true;
}

std::u16string MemoryListCtrl::GetColumnHeading(int column) const {
  if (column < 0 || column >= GetColumnCount()) return {};
  return m_columns[static_cast<std::size_t>(column)].heading;
}

int MemoryListCtrl::GetColumnWidth(int column) const {
  if (column < 0 || column >= GetColumnCount()) return 0;
  return m_columns[static_cast<std::size_t>(column)].width;
}

void MemoryListCtrl::SetNameColumn(int column) {
  // The flag is set and not taken from other columns, so several can be name columns at once.
  if (column >= 0 && column < GetColumnCount()) m_columns[static_cast<std::size_t>(column)].names = true;
}

bool MemoryListCtrl::IsNameColumn(int column) const {
  return column >= 0 && column < GetColumnCount() && m_columns[static_cast<std::size_t>(column)].names;
}

int MemoryListCtrl::GetItemCount() const { return static_cast<int>(m_rows.size()); }

int MemoryListCtrl::InsertItem(int item, const std::u16string& text) {
  if (item < 0) return -1;
  // The returned index can differ from the one passed, so callers that go on to fill the row need
  // the returned one.
  item = std::min(item, GetItemCount());
  Row row;
  row.cells.push_back(text);
  m_rows.insert(m_rows.begin() + item, std::move(row));
  return item;
}

bool MemoryListCtrl::SetItemText(int item, int column, const std::u16string& text) {
  if (!Valid(item) || column < 0) return false;
  auto& cells = m_rows[static_cast<std::size_t>(item)].cells;
  // Grows the row as far as the column and leaves the cells between empty: column 4 in a row of
  // one cell makes five cells. The column itself need not exist in the list.
  if (column >= static_cast<int>(cells.size())) cells.resize(static_cast<std::size_t>(column) + 1);
  cells[static_cast<std::size_t>(column)] = text;
  return true;
}

std::u16string MemoryListCtrl::GetItemText(int item, int column) const {
  if (!Valid(item) || column < 0) return {};
  const auto& cells = m_rows[static_cast<std::size_t>(item)].cells;
  if (column >= static_cast<int>(cells.size())) return {};
  return cells[static_cast<std::size_t>(column)];
}

bool MemoryListCtrl::SetItemData(int item, std::uint32_t data) {
  if (!Valid(item)) return false;
  m_rows[static_cast<std::size_t>(item)].data = data;
  return true;
}

std::uint32_t MemoryListCtrl::GetItemData(int item) const {
  return Valid(item) ? m_rows[static_cast<std::size_t>(item)].data : 0;
}

void MemoryListCtrl::SetRowMark(int item, RowMark mark, const std::u16string& tip) {
  if (!Valid(item)) return;
  Row& row = m_rows[static_cast<std::size_t>(item)];
  row.mark = mark;
  // Clearing the mark drops its text as well, so no tooltip outlives its mark.
  row.markTip = mark == RowMark::None ? std::u16string() : tip;
}

CListCtrl::RowMark MemoryListCtrl::GetRowMark(int item) const {
  return Valid(item) ? m_rows[static_cast<std::size_t>(item)].mark : RowMark::None;
}

std::u16string MemoryListCtrl::GetRowMarkTip(int item) const {
  return Valid(item) ? m_rows[static_cast<std::size_t>(item)].markTip : std::u16string();
}

bool MemoryListCtrl::DeleteItem(int item) {
  if (!Valid(item)) return false;
  m_rows.erase(m_rows.begin() + item);
  return true;
}

bool MemoryListCtrl::DeleteAllItems() {
  m_rows.clear();
  return true;
}

bool MemoryListCtrl::SetItemState(int item, unsigned state, unsigned mask) {
  // Bits outside the mask stay as they are: a row in state 3, given state 0 and mask 2, ends at 1,
  // deselected but still focused.
  auto apply = [&](Row& row) { row.state = (row.state & ~mask) | (state & mask); };
  // This has to come before the Valid check, which rejects -1. It succeeds on an empty list too.
  if (item == -1) {
    std::for_each(m_rows.begin(), m_rows.end(), apply);
    return true;
  }
  if (!Valid(item)) return false;
  apply(m_rows[static_cast<std::size_t>(item)]);
  return true;
}

unsigned MemoryListCtrl::GetItemState(int item, unsigned mask) const {
  return Valid(item) ? (m_rows[static_cast<std::size_t>(item)].state & mask) : 0;
}

int MemoryListCtrl::GetSelectedCount() const {
  return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(),
                                        [](const Row& r) { return (r.state & kStateSelected) != 0; }));
}

int MemoryListCtrl::GetNextItem(int start, unsigned flags) const {
  // The search begins behind start, so -1 begins at row 0; the max keeps lower values from
  // indexing before the first row.
  for (int i = std::max(start + 1, 0); i < GetItemCount(); ++i) {
    // Every given flag must be set, so kNextAll, being 0, matches any row. The flag can be tested
    // against the state directly because kNextSelected and kStateSelected have the same value.
    if ((m_rows[static_cast<std::size_t>(i)].state & flags) == flags) return i;
  }
  return -1;
}

bool MemoryListCtrl::EnsureVisible(int item, bool) {
  if (!Valid(item)) return false;
  m_lastEnsuredVisible = item;
  return true;
}

int MemoryListCtrl::HitTest(ListPoint point) const {
  // Negative values are refused before the division, which rounds towards zero and would turn y =
  // -5 into row 0.
  if (point.x < 0 || point.y < 0) return -1;
  // With rows 16 high, y = 35 gives row 2; a point below the last row gives -1.
  const int row = point.y / kRowHeight;
  return row < GetItemCount() ? row : -1;
}

void MemoryListCtrl::RedrawItems(int, int) {}

void MemoryListCtrl::Select(std::initializer_list<int> rows) {
  // The old selection is cleared first, and the mask leaves the focus bits alone. Indexes that are
  // not rows are skipped by SetItemState.
  SetItemState(-1, 0, kStateSelected);
  for (int r : rows) SetItemState(r, kStateSelected, kStateSelected);
}

}  // namespace flopdex
