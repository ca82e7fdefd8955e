/*
 * Gives a list that stores its own rows the shared defaults: showing a row source, appending rows
 * in bulk and walking the selection. A RowCopy fills the list when it is made, then repeats each
 * change it is told of through the list's own row calls. It holds references to the source and the
 * list, so both must outlive it, and the copied rows stay in the list when it goes.
 */
#include "ui/ListCtrl.h"

#include <algorithm>

#include "ui/RowSource.h"

namespace flopdex {
namespace {

// A list that holds its rows itself, kept a copy of the source's rows.
class RowCopy final : public IRowListener {
 public:
  RowCopy(const IRowSource& source, CListCtrl& list) : m_source(source), m_list(list) { RowsReset(); }
  void RowsReset() override {
    m_list.SetRedraw(false);
    m_list.DeleteAllItems();
    RowsInserted(0, m_source.RowCount());
    m_list.SetRedraw(true);
  }
  void RowsInserted(int first, int count) override {
    for (int r = first; r < first + count; ++r) {
      m_list.InsertItem(r, m_source.CellText(r, 0));
      Copy(r);
    }
  }
  void RowsRemoved(int first, int count) override {
    // Each deletion moves the later rows up, so the same index is deleted again: first 2 and count
    // 3 take the old rows 2, 3 and 4.
    for (int i = 0; i < count; ++i) m_list.DeleteItem(first);
  }
  void RowsChanged(int first, int last) override {
    for (int r = first; r <= last; ++r) Copy(r);
  }

 private:
  void Copy(int row) {
    // Going up to the larger of the two also overwrites old texts in columns for which the
    // source's row has no cell.
    const int cells = std::max(m_list.GetColumnCount(), m_source.CellCount(row));
    for (int c = 0; c < cells; ++c) m_list.SetItemText(row, c, m_source.CellText(row, c));
    m_list.SetItemData(row, m_source.RowData(row));
    m_list.SetRowMark(row, m_source.Mark(row), m_source.MarkTip(row));
  }

  const IRowSource& m_source;
  CListCtrl& m_list;
};

}  // namespace

std::unique_ptr<IRowListener> CListCtrl::ShowRows(const IRowSource& source) {
  return std::make_unique<RowCopy>(source, *this);
}

CListCtrl::Position CListCtrl::GetFirstSelectedItemPosition() const {
  // A position is the row plus one, so row 0 gives 1 and GetNextItem's -1 gives 0, the end of the
  // walk.
  return GetNextItem(-1, kNextSelected) + 1;
}

void CListCtrl::AppendRows(std::vector<ListRow> rows) {
  for (const ListRow& row : rows) {
    const int item = InsertItem(GetItemCount(), row.cells.empty() ? std::u16string() : row.cells[0]);
    for (std::size_t c = 1; c < row.cells.size(); ++c) SetItemText(item, static_cast<int>(c), row.cells[c]);
    SetItemData(item, row.data);
  }
}

void CListCtrl::AppendRowBlock(const RowBlock& rows) {
  std::vector<ListRow> listed(rows.Rows());
  for (std::size_t r = 0; r < rows.Rows(); ++r) {
    listed[r].data = rows.Data(r);
    for (std::size_t c = 0; c < rows.Cells(r); ++c) listed[r].cells.emplace_back(rows.Cell(r, c));
  }
  AppendRows(std::move(listed));
}

int CListCtrl::GetNextSelectedItem(Position& position) const {
  const int item = position - 1;
  position = GetNextItem(item, kNextSelected) + 1;
  return item;
}

}  // namespace flopdex
