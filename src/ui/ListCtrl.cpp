#include "ui/ListCtrl.h"

namespace flopdex {

CListCtrl::Position CListCtrl::GetFirstSelectedItemPosition() const {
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
