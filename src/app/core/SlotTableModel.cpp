/*
 * Holds the slot rows in memory and tells one listener of each edit that changes them. Edits check
 * the row index, change m_rows first and then go through Changed, Inserted or Removed, which
 * either call the listener or, while redraw is off, only note that something happened. Reads for
 * the view lay two computed column pairs, links and shown names, over the stored cells.
 * StoredSlotBytes works separately: it indexes the loaded rows by content, so that rows can later
 * be matched to their original bytes wherever they have moved.
 */
#include "app/core/SlotTableModel.h"

#include <algorithm>
#include <iterator>

namespace flopdex {

// A negative index is refused, one past the end is cut to an append: item 99 in a table of 3 rows
// inserts at 3, and 3 is returned. Callers need the returned row, not the one they asked for.
int SlotTableModel::InsertItem(int item, const std::u16string& text) {
  if (item < 0) return -1;
  item = std::min(item, GetItemCount());
  Row row;
  row.cells.push_back(text);
  m_rows.insert(m_rows.begin() + item, std::move(row));
  Inserted(item, 1);
  return item;
}

bool SlotTableModel::SetItemText(int item, int column, const std::u16string& text) {
  if (!Valid(item) || column < 0) return false;
  auto& cells = m_rows[static_cast<std::size_t>(item)].cells;
  // Rows hold only as many cells as were written. Empty text past the end succeeds without growing
  // the row, since reading there gives empty text anyway; other text at column 5 of a 2-cell row
  // grows it to 6, with cells 2 to 4 empty.
  if (column >= static_cast<int>(cells.size())) {
    if (text.empty()) return true;
    cells.resize(static_cast<std::size_t>(column) + 1);
  }
  if (cells[static_cast<std::size_t>(column)] == text) return true;
  cells[static_cast<std::size_t>(column)] = text;
  Changed(item, item);
  return true;
}

std::u16string SlotTableModel::GetItemText(int item, int column) const {
  if (!Valid(item) || column < 0) return {};
  const auto& cells = m_rows[static_cast<std::size_t>(item)].cells;
  return column < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(column)] : std::u16string();
}

bool SlotTableModel::SetItemData(int item, std::uint32_t data) {
  if (!Valid(item)) return false;
  Row& row = m_rows[static_cast<std::size_t>(item)];
  if (row.data == data) return true;
  row.data = data;
  Changed(item, item);
  return true;
}

std::uint32_t SlotTableModel::GetItemData(int item) const {
  return Valid(item) ? m_rows[static_cast<std::size_t>(item)].data : 0;
}

bool SlotTableModel::DeleteItem(int item) {
  if (!Valid(item)) return false;
  m_rows.erase(m_rows.begin() + item);
  Removed(item, 1);
  return true;
}

bool SlotTableModel::DeleteAllItems() {
  m_rows.clear();
  if (m_holding) {
    m_heldChanges = true;
  } else if (m_listener != nullptr) {
    m_listener->RowsReset();
  }
  return true;
}

void SlotTableModel::AppendRows(std::vector<ListRow> rows) {
  if (rows.empty()) return;
  const int first = GetItemCount();
  m_rows.reserve(m_rows.size() + rows.size());
  for (ListRow& row : rows) m_rows.push_back(Row{std::move(row.cells), row.data, RowMark::None, {}});
  Inserted(first, static_cast<int>(rows.size()));
}

void SlotTableModel::SetRowMark(int item, RowMark mark, const std::u16string& tip) {
  if (!Valid(item)) return;
  Row& row = m_rows[static_cast<std::size_t>(item)];
  // An unmarked row keeps no tooltip, so clearing a row that is already clear compares equal and
  // tells nobody.
  const std::u16string& shown = mark == RowMark::None ? std::u16string() : tip;
  if (row.mark == mark && row.markTip == shown) return;
  row.mark = mark;
  row.markTip = shown;
  Changed(item, item);
}

void SlotTableModel::SetRowMarks(std::vector<std::pair<RowMark, std::u16string>> marks) {
  int first = -1;
  int last = -1;
  // Surplus marks, or rows without a mark in the list, are left alone. The listener gets one range
  // from the first to the last changed row: changes in rows 2 and 7 are told as 2 to 7, including
  // the unchanged rows between.
  for (std::size_t r = 0; r < std::min(marks.size(), m_rows.size()); ++r) {
    auto& [mark, tip] = marks[r];
    if (mark == RowMark::None) tip.clear();
    Row& row = m_rows[r];
    if (row.mark == mark && row.markTip == tip) continue;
    row.mark = mark;
    row.markTip = std::move(tip);
    if (first < 0) first = static_cast<int>(r);
    last = static_cast<int>(r);
  }
  if (first >= 0) Changed(first, last);
}

CListCtrl::RowMark SlotTableModel::Mark(int row) const {
  return Valid(row) ? m_rows[static_cast<std::size_t>(row)].mark : RowMark::None;
}

std::u16string SlotTableModel::MarkTip(int row) const {
  return Valid(row) ? m_rows[static_cast<std::size_t>(row)].markTip : std::u16string();
}

void SlotTableModel::SetLinks(int firstColumn, std::vector<std::array<Link, 2>> links) {
  if (firstColumn == m_linkColumn && links == m_links) return;
  m_linkColumn = firstColumn;
  m_links = std::move(links);
  AllChanged();
}

void SlotTableModel::SetShownNames(int firstColumn, std::array<int, 2> storedCells,
                                   std::vector<std::array<CellNote, 2>> notes) {
  if (firstColumn == m_shownColumn && storedCells == m_shownCells && notes == m_shownNotes) return;
  m_shownColumn = firstColumn;
  m_shownCells = storedCells;
  m_shownNotes = std::move(notes);
  AllChanged();
}

void SlotTableModel::AllChanged() {
  // Without rows the range would be 0 to -1, so nothing is told.
  if (!m_rows.empty()) Changed(0, GetItemCount() - 1);
}

int SlotTableModel::ShownDisk(int column) const {
  if (m_shownColumn < 0 || column < m_shownColumn || column > m_shownColumn + 1) return -1;
  return column - m_shownColumn;
}

const SlotTableModel::CellNote* SlotTableModel::NoteAt(int row, int column) const {
  const int disk = ShownDisk(column);
  if (disk < 0 || row < 0 || static_cast<std::size_t>(row) >= m_shownNotes.size()) return nullptr;
  const CellNote& note = m_shownNotes[static_cast<std::size_t>(row)][static_cast<std::size_t>(disk)];
  // An unmarked note counts as no note, so CellTip shows no tooltip for it even if it carries one.
  return note.mark == RowMark::None ? nullptr : &note;
}

const SlotTableModel::Link* SlotTableModel::LinkAt(int row, int column) const {
  if (m_linkColumn < 0 || column < m_linkColumn || column > m_linkColumn + 1) return nullptr;
  // The links are set apart from the rows, so their own count is checked, not the row count.
  if (row < 0 || static_cast<std::size_t>(row) >= m_links.size()) return nullptr;
  return &m_links[static_cast<std::size_t>(row)][static_cast<std::size_t>(column - m_linkColumn)];
}

int SlotTableModel::CellCount(int row) const {
  if (!Valid(row)) return 0;
  int cells = static_cast<int>(m_rows[static_cast<std::size_t>(row)].cells.size());
  // Both computed columns count even where a row stores fewer cells: links from column 8 on make
  // at least 10 cells.
  if (m_linkColumn >= 0) cells = std::max(cells, m_linkColumn + 2);
  if (m_shownColumn >= 0) cells = std::max(cells, m_shownColumn + 2);
  return cells;
}

std::u16string SlotTableModel::CellText(int row, int column) const {
  // The shown names first: SELECTOR.ADF's come right after its one link.
  if (const int disk = ShownDisk(column); disk >= 0) {
    const int stored = m_shownCells[static_cast<std::size_t>(disk)];
    return stored >= 0 ? GetItemText(row, stored) : std::u16string();
  }
  if (const Link* link = LinkAt(row, column)) return link->text;
  return GetItemText(row, column);
}

std::u16string SlotTableModel::CellTip(int row, int column) const {
  if (ShownDisk(column) >= 0) {
    const CellNote* note = NoteAt(row, column);
    return note != nullptr ? note->tip : std::u16string();
  }
  const Link* link = LinkAt(row, column);
  return link != nullptr ? link->tip : std::u16string();
}

CListCtrl::RowMark SlotTableModel::CellMark(int row, int column) const {
  const CellNote* note = NoteAt(row, column);
  return note != nullptr ? note->mark : RowMark::None;
}

void SlotTableModel::SetRedraw(bool redraw) {
  if (!redraw) {
    m_holding = true;
    return;
  }
  // Read before the flags are cleared, and the flags are cleared before the call, so that edits
  // the listener makes in reply are told directly. Holds don't nest: one call with true ends any
  // number with false.
  const bool tell = m_holding && m_heldChanges;
  m_holding = false;
  m_heldChanges = false;
  if (tell && m_listener != nullptr) m_listener->RowsReset();
}

void SlotTableModel::Changed(int first, int last) {
  if (m_holding) {
    m_heldChanges = true;
  } else if (m_listener != nullptr) {
    m_listener->RowsChanged(first, last);
  }
}

void SlotTableModel::Inserted(int first, int count) {
  if (m_holding) {
    m_heldChanges = true;
  } else if (m_listener != nullptr) {
    m_listener->RowsInserted(first, count);
  }
}

void SlotTableModel::Removed(int first, int count) {
  if (m_holding) {
    m_heldChanges = true;
  } else if (m_listener != nullptr) {
    m_listener->RowsRemoved(first, count);
  }
}

StoredSlotBytes::StoredSlotBytes(const CListCtrl& loaded, std::vector<std::vector<std::uint8_t>> slots, int lastColumn)
    : m_slots(std::move(slots)), m_lastColumn(lastColumn) {
  const std::size_t rows = std::min(m_slots.size(), static_cast<std::size_t>(std::max(loaded.GetItemCount(), 0)));
  m_byKey.reserve(rows);
  // Slots without a loaded row get no key and are never handed out.
  for (std::size_t r = 0; r < rows; ++r) m_byKey.emplace(Key(loaded, static_cast<int>(r)), r);
}

// Cell 0 is left out, so a different text there doesn't break the match. The separator keeps cells
// "AB", "" apart from "A", "B". The item data follows as two 16-bit units, low half first:
// 0x00012345 adds 0x2345, then 0x0001.
std::u16string StoredSlotBytes::Key(const CListCtrl& rows, int row) const {
  std::u16string key;
  for (int c = 1; c <= m_lastColumn; ++c) {
    key += rows.GetItemText(row, c);
    key += u'\x1F';
  }
  const std::uint32_t data = rows.GetItemData(row);
  for (int shift = 0; shift < 32; shift += 16) key += static_cast<char16_t>((data >> shift) & 0xFFFF);
  return key;
}

// The spans point into m_slots and hold only as long as this object keeps those bytes.
std::vector<std::span<const std::uint8_t>> StoredSlotBytes::For(const CListCtrl& rows) const {
  std::vector<std::span<const std::uint8_t>> out(static_cast<std::size_t>(std::max(rows.GetItemCount(), 0)));
  if (m_byKey.empty()) return out;
  std::vector<bool> used(m_slots.size(), false);
  for (std::size_t r = 0; r < out.size(); ++r) {
    auto [first, last] = m_byKey.equal_range(Key(rows, static_cast<int>(r)));
    std::size_t best = m_slots.size();
    // The multimap promises no load order among equal keys, so the lowest unused slot is searched
    // for. If slots 2 and 5 are alike, the first matching row takes 2, the second 5, and a third
    // gets an empty span.
    for (auto it = first; it != last; ++it) {
      if (!used[it->second] && it->second < best) best = it->second;
    }
    if (best == m_slots.size()) continue;
    used[best] = true;
    out[r] = m_slots[best];
  }
  return out;
}

// Call this once the loaded rows are filled in, as the keys are taken from the rows as they are
// now. It replaces the earlier bytes, which ends the spans StoredSlots gave out before.
void SlotTableModel::KeepStoredSlots(std::vector<std::vector<std::uint8_t>> slots, int lastColumn) {
  m_stored = StoredSlotBytes(*this, std::move(slots), lastColumn);
}

}  // namespace flopdex
