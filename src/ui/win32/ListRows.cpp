/*
 * Keeps the rows in program order in m_rows and, while a filter is set, two maps between row
 * numbers and places in the view. A change to the set of rows, their order or the filter ends in
 * Rebuild, which makes both maps anew by asking Passes about each row; without a filter the maps
 * stay empty and a row number is its own view number. Passes compares folded text, which it caches
 * in the row until SetCell drops it.
 */
#include "ui/win32/ListRows.h"

#include <algorithm>
#include <numeric>

#include "common/Text.h"

namespace flopdex {
namespace {

// Latin-1 letters without their accents, from U+00C0 on (lower case).
constexpr char16_t kLatin1Base[] = u"aaaaaaaceeeeiiii" u"dnooooo*ouuuuyts" u"aaaaaaaceeeeiiii" u"dnooooo/ouuuuyty";

char16_t FoldUnit(char16_t c) {
  if (c < 0x80) return AsciiLower(c);
  // The table starts at U+00C0, so U+00C9 (É) reads entry 9, an e. The multiplication and division
  // signs are no letters and stay as they are.
  if (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) return kLatin1Base[c - 0xC0];
  // Latin Extended-A pairs upper/lower case on even/odd code points.
  if (c >= 0x100 && c <= 0x17F) return static_cast<char16_t>(c | 1);
  return c;
}

// True only when each cell is an optional minus and digits; one empty cell or a lone minus makes
// the column text. On false, `values` may be partly filled and must not be used.
bool AllNumbers(const std::vector<ListRows::Row>& rows, int column, std::vector<long long>& values) {
  values.resize(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto c = static_cast<std::size_t>(column);
    const std::u16string empty;
    const std::u16string& text = c < rows[i].cells.size() ? rows[i].cells[c] : empty;
    // At most 18 characters, so the sum below cannot overflow a 64-bit value.
    if (text.empty() || text.size() > 18) return false;
    long long value = 0;
    std::size_t at = 0;
    const bool negative = text[0] == u'-';
    if (negative) at = 1;
    if (at == text.size()) return false;
    for (; at < text.size(); ++at) {
      if (text[at] < u'0' || text[at] > u'9') return false;
      value = value * 10 + (text[at] - u'0');
    }
    values[i] = negative ? -value : value;
  }
  return true;
}

}  // namespace

std::u16string FoldForListFilter(std::u16string_view text) {
  std::u16string folded;
  folded.reserve(text.size());
  for (char16_t c : text) {
    // One letter becomes two, so a folded text can be longer than its source: "Straße" gives
    // "strasse".
    if (c == 0xDF) {
      folded += u"ss";
      continue;
    }
    folded.push_back(FoldUnit(c));
  }
  return folded;
}

// A row or column out of range gives a shared empty string. The reference otherwise points into
// the row and lasts only until the rows change.
const std::u16string& ListRows::Cell(int row, int column) const {
  static const std::u16string empty;
  if (!Valid(row) || column < 0) return empty;
  const auto& cells = At(row).cells;
  return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)] : empty;
}

int ListRows::Insert(int row, const std::u16string& text) {
  if (row < 0 || row > Count()) row = Count();
  Row r;
  r.cells.push_back(text);
  m_rows.insert(m_rows.begin() + row, std::move(r));
  Rebuild();
  return row;
}

void ListRows::Append(std::vector<ListRow> rows) {
  m_rows.reserve(m_rows.size() + rows.size());
  for (ListRow& row : rows) {
    Row r;
    r.cells = std::move(row.cells);
    r.data = row.data;
    m_rows.push_back(std::move(r));
  }
  // Once for the whole block, not per row.
  Rebuild();
}

bool ListRows::Erase(int row) {
  if (!Valid(row)) return false;
  m_rows.erase(m_rows.begin() + row);
  Rebuild();
  return true;
}

void ListRows::Clear() {
  m_rows.clear();
  Rebuild();
}

bool ListRows::SetCell(int row, int column, const std::u16string& text) {
  if (!Valid(row) || column < 0) return false;
  auto& cells = At(row).cells;
  if (static_cast<std::size_t>(column) >= cells.size()) cells.resize(static_cast<std::size_t>(column) + 1);
  cells[static_cast<std::size_t>(column)] = text;
  // The size no longer matches the cells, which tells Passes to fold this row again.
  At(row).folded.clear();
  // A cell outside the filtered columns cannot change which rows are shown, so the view is left
  // alone.
  if (Filtering() && std::find(m_filterColumns.begin(), m_filterColumns.end(), column) != m_filterColumns.end()) {
    Rebuild();
  }
  return true;
}

void ListRows::SetFilter(const std::u16string& text, std::vector<int> columns) {
  m_filter = FoldForListFilter(text);
  m_filterColumns = std::move(columns);
  Rebuild();
}

bool ListRows::Passes(Row& row) const {
  if (row.folded.size() != row.cells.size()) row.folded.assign(row.cells.size(), std::u16string());
  for (int column : m_filterColumns) {
    const auto c = static_cast<std::size_t>(column);
    // A short row has no text in this column; a negative column turns into a huge index and is
    // skipped too.
    if (c >= row.cells.size()) continue;
    if (row.folded[c].empty() && !row.cells[c].empty()) row.folded[c] = FoldForListFilter(row.cells[c]);
    if (row.folded[c].find(m_filter) != std::u16string::npos) return true;
  }
  return false;
}

// With four rows of which 1 and 3 pass, m_shown becomes {1, 3} and m_viewOf {-1, 0, -1, 1}. A
// hidden row loses its selection but keeps its focus bit.
void ListRows::Rebuild() {
  m_shown.clear();
  m_viewOf.clear();
  if (!Filtering()) return;
  m_viewOf.assign(m_rows.size(), -1);
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    if (Passes(m_rows[i])) {
      m_viewOf[i] = static_cast<int>(m_shown.size());
      m_shown.push_back(static_cast<int>(i));
    } else {
      m_rows[i].state &= ~CListCtrl::kStateSelected;
    }
  }
}

bool ListRows::Shown(int row) const { return Valid(row) && (!Filtering() || m_viewOf[static_cast<std::size_t>(row)] >= 0); }

int ListRows::RowAt(int view) const {
  if (view < 0 || view >= ShownCount()) return -1;
  return Filtering() ? m_shown[static_cast<std::size_t>(view)] : view;
}

int ListRows::ViewOf(int row) const {
  if (!Valid(row)) return -1;
  return Filtering() ? m_viewOf[static_cast<std::size_t>(row)] : row;
}

// Sorts a list of row indexes first and moves the rows afterwards, because `numbers` and `keys`
// are indexed by the old row numbers. Rows take their data, state and marks along, so row numbers
// held by a caller are stale after a move.
bool ListRows::Sort(int column, bool descending, const SortKey& key) {
  if (column < 0 || m_rows.size() < 2) return false;
  std::vector<int> rowsInOrder(m_rows.size());
  std::iota(rowsInOrder.begin(), rowsInOrder.end(), 0);
  std::vector<long long> numbers;
  const bool numeric = AllNumbers(m_rows, column, numbers);
  std::vector<std::string> keys;
  if (!numeric && key) {
    keys.reserve(m_rows.size());
    for (int r = 0; r < Count(); ++r) keys.push_back(key(Cell(r, column)));
  }
  auto compare = [&](int a, int b) {
    const auto x = static_cast<std::size_t>(a), y = static_cast<std::size_t>(b);
    if (numeric) return numbers[x] < numbers[y] ? -1 : numbers[x] > numbers[y] ? 1 : 0;
    if (!keys.empty()) return keys[x].compare(keys[y]);
    return CompareNatural(Cell(a, column), Cell(b, column));
  };
  std::stable_sort(rowsInOrder.begin(), rowsInOrder.end(), [&](int a, int b) {
    const int cmp = compare(a, b);
    // Descending turns the comparison round instead of reversing the result, so equal rows keep
    // their order both ways.
    return descending ? cmp > 0 : cmp < 0;
  });
  bool moved = false;
  std::vector<Row> rows;
  rows.reserve(m_rows.size());
  for (std::size_t i = 0; i < rowsInOrder.size(); ++i) {
    // A row has moved when the index at a place differs from the place: {0, 2, 1} counts, {0, 1,
    // 2} does not.
    moved = moved || rowsInOrder[i] != static_cast<int>(i);
    rows.push_back(std::move(m_rows[static_cast<std::size_t>(rowsInOrder[i])]));
  }
  m_rows = std::move(rows);
  Rebuild();
  return moved;
}

}  // namespace flopdex
