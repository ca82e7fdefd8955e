#pragma once
// Reading a list control's rows back in tests.

#include <string>
#include <vector>

#include "common/Text.h"
#include "ui/ListCtrl.h"

namespace flopdex::test {

// The cells of one column, top to bottom, as UTF-8.
inline std::vector<std::string> Column(const CListCtrl& list, int column) {
  std::vector<std::string> cells;
  for (int r = 0; r < list.GetItemCount(); ++r) cells.push_back(WideToUtf8(list.GetItemText(r, column)));
  return cells;
}

// The first row whose cell in `column` is `text`; -1 when there is none.
inline int RowWithText(const CListCtrl& list, int column, const std::string& text) {
  for (int r = 0; r < list.GetItemCount(); ++r) {
    if (WideToUtf8(list.GetItemText(r, column)) == text) return r;
  }
  return -1;
}

// The selected rows, in ascending order.
inline std::vector<int> Selected(const CListCtrl& list) {
  std::vector<int> rows;
  for (int r = list.GetNextItem(-1, CListCtrl::kNextSelected); r != -1;
       r = list.GetNextItem(r, CListCtrl::kNextSelected)) {
    rows.push_back(r);
  }
  return rows;
}

}  // namespace flopdex::test
