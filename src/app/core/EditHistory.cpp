/*
 * Works out what changed between two states of the slot list and replays that change in either
 * direction. Between strips the equal rows at both ends and keeps the differing run, which Undo
 * and Redo put through the shared Replace. EditHistory holds the edits in one vector with a
 * position: those before it are done, those from it on can be made again. An edit stores row
 * numbers, not row identities, so it fits only a list in the state just before or just after it;
 * edits must therefore be replayed in stack order.
 */
#include "app/core/EditHistory.h"

#include <algorithm>

namespace flopdex {

SlotListState SlotListState::Read(const CListCtrl& list, int lastColumn, int lastUsed) {
  SlotListState table;
  table.lastUsed = lastUsed;
  table.rows.reserve(static_cast<std::size_t>(std::max(list.GetItemCount(), 0)));
  for (int r = 0; r < list.GetItemCount(); ++r) {
    SlotRow row;
    for (int c = 1; c <= lastColumn; ++c) row.cells.push_back(list.GetItemText(r, c));
    row.data = list.GetItemData(r);
    table.rows.push_back(std::move(row));
  }
  return table;
}

std::optional<TableEdit> TableEdit::Between(std::u16string name, const SlotListState& before, const SlotListState& after) {
  const std::vector<SlotRow>& a = before.rows;
  const std::vector<SlotRow>& b = after.rows;
  // The rows the edit left alone at the start and at the end.
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  // The tail may not reach into the head, or a repeated row would count twice. From A, A to A, A,
  // A the head is 2 and the tail 0, which leaves one inserted row at index 2.
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  if (head == a.size() && head == b.size() && before.lastUsed == after.lastUsed) return std::nullopt;

  TableEdit edit;
  edit.m_name = std::move(name);
  edit.m_first = static_cast<int>(head);
  edit.m_before.assign(a.begin() + static_cast<std::ptrdiff_t>(head), a.end() - static_cast<std::ptrdiff_t>(tail));
  edit.m_after.assign(b.begin() + static_cast<std::ptrdiff_t>(head), b.end() - static_cast<std::ptrdiff_t>(tail));
  edit.m_lastUsedBefore = before.lastUsed;
  edit.m_lastUsedAfter = after.lastUsed;
  return edit;
}

void TableEdit::Replace(CListCtrl& list, CListCtrl& view, int first, std::size_t count,
                        const std::vector<SlotRow>& rows, int lastColumn) {
  view.SetItemState(-1, 0, CListCtrl::kStateSelected);
  // Rows that stay in place are rewritten; the rest are deleted or inserted.
  const std::size_t common = std::min(count, rows.size());
  for (std::size_t i = 0; i < common; ++i) {
    const int r = first + static_cast<int>(i);
    for (int c = 1; c <= lastColumn; ++c) {
      const auto k = static_cast<std::size_t>(c - 1);
      list.SetItemText(r, c, k < rows[i].cells.size() ? rows[i].cells[k] : std::u16string());
    }
    list.SetItemData(r, rows[i].data);
  }
  // The index stays the same because the rows below move up. With first 3, count 5 and two rows to
  // put back, row 5 is deleted three times.
  for (std::size_t i = common; i < count; ++i) list.DeleteItem(first + static_cast<int>(common));
  for (std::size_t i = common; i < rows.size(); ++i) {
    const int r = list.InsertItem(first + static_cast<int>(i), u"000");
    for (int c = 1; c <= lastColumn; ++c) {
      const auto k = static_cast<std::size_t>(c - 1);
      list.SetItemText(r, c, k < rows[i].cells.size() ? rows[i].cells[k] : std::u16string());
    }
    list.SetItemData(r, rows[i].data);
  }
  std::vector<int> changed(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) changed[i] = first + static_cast<int>(i);
  view.SelectOnly(changed);
  // The current row is the first row put back (or the row now where the
  // removed ones were), so that it is never a second highlighted row apart
  // from the selection.
  const int current = std::min(first, list.GetItemCount() - 1);
  // In an empty list the minimum is -1 and no row gets the focus.
  if (current >= 0) view.SetItemState(current, CListCtrl::kStateFocused, CListCtrl::kStateFocused);
  if (!rows.empty()) view.EnsureVisible(first, false);
}

// The rows now in the list are m_after, so its size says how many to replace; Redo swaps the two
// roles.
int TableEdit::Undo(CListCtrl& list, int lastColumn, CListCtrl* view) const {
  Replace(list, view != nullptr ? *view : list, m_first, m_after.size(), m_before, lastColumn);
  return m_lastUsedBefore;
}

int TableEdit::Redo(CListCtrl& list, int lastColumn, CListCtrl* view) const {
  Replace(list, view != nullptr ? *view : list, m_first, m_before.size(), m_after, lastColumn);
  return m_lastUsedAfter;
}

bool TableEdit::MergeWith(const TableEdit& later) {
  if (!OnlyLastUsed() || !later.OnlyLastUsed()) return false;
  // The first edit's starting value and name stay: 3 to 5 followed by 5 to 7 becomes 3 to 7 and is
  // undone in one step.
  m_lastUsedAfter = later.m_lastUsedAfter;
  return true;
}

void EditHistory::Push(TableEdit edit) {
  // Undone edits must go before the merge test, so that back() is the last edit still in effect.
  m_edits.erase(m_edits.begin() + static_cast<std::ptrdiff_t>(m_next), m_edits.end());
  if (!m_edits.empty() && m_edits.back().MergeWith(edit)) {
    // Back where the run of changes began: nothing is left to undo of it.
    if (m_edits.back().IsEmpty()) m_edits.pop_back();
    m_next = m_edits.size();
    return;
  }
  m_edits.push_back(std::move(edit));
  m_next = m_edits.size();
}

const TableEdit* EditHistory::Undo() {
  if (!CanUndo()) return nullptr;
  // The pointer leads into m_edits and holds until the next Push or Clear.
  return &m_edits[--m_next];
}

const TableEdit* EditHistory::Redo() {
  if (!CanRedo()) return nullptr;
  return &m_edits[m_next++];
}

void EditHistory::Clear() {
  m_edits.clear();
  m_next = 0;
}

}  // namespace flopdex
