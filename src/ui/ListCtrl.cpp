/*
 * Walks the selected rows with a position that is the row index plus one, so row 0 is position 1
 * and 0 ends the walk.
 */
#include "ui/ListCtrl.h"

namespace flopdex {

CListCtrl::Position CListCtrl::GetFirstSelectedItemPosition() const {
  return GetNextItem(-1, kNextSelected) + 1;
}

int CListCtrl::GetNextSelectedItem(Position& position) const {
  const int item = position - 1;
  position = GetNextItem(item, kNextSelected) + 1;
  return item;
}

}  // namespace flopdex
