#pragma once
// The rows a virtual list view shows, kept beside the control: cells, item
// data, selection and focus states, marks, and the view over them (the rows a
// filter lets through, in their order). The list view asks for the cells of
// the rows it paints and holds nothing itself, so that 15,000 rows cost one
// vector and a filter or a sort costs one pass. Row numbers are the program's
// (CListCtrl indexes); view numbers are the shown rows' places in the control.
// Kept apart from the control so that another store of rows can feed the view.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/ListCtrl.h"

namespace flopdex {

// A text as the filter compares it: letters in lower case, Latin letters
// without their accents.
std::u16string FoldForListFilter(std::u16string_view text);

class ListRows {
 public:
  struct Row {
    std::vector<std::u16string> cells;
    std::uint32_t data = 0;
    unsigned state = 0;  // CListCtrl::kStateSelected | kStateFocused
    CListCtrl::RowMark mark = CListCtrl::RowMark::None;
    std::u16string markTip;
    // The cells as the filter compares them, folded once (empty: not yet).
    std::vector<std::u16string> folded;
  };

  int Count() const { return static_cast<int>(m_rows.size()); }
  bool Valid(int row) const { return row >= 0 && row < Count(); }
  const Row& At(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
  Row& At(int row) { return m_rows[static_cast<std::size_t>(row)]; }
  const std::u16string& Cell(int row, int column) const;

  // Returns the new row's index (past the end: appended).
  int Insert(int row, const std::u16string& text);
  void Append(std::vector<ListRow> rows);
  bool Erase(int row);
  void Clear();
  bool SetCell(int row, int column, const std::u16string& text);

  // The filter: rows whose cells in `columns` hold `text` (folded) are shown;
  // an empty text shows every row. Hidden rows lose their selection.
  void SetFilter(const std::u16string& text, std::vector<int> columns);
  bool Filtering() const { return !m_filter.empty(); }
  bool Shown(int row) const;
  int ShownCount() const { return Filtering() ? static_cast<int>(m_shown.size()) : Count(); }
  // The row at a place of the view, and the place of a row (-1: hidden).
  int RowAt(int view) const;
  int ViewOf(int row) const;

  // Puts the rows in the order of a column: numbers by value when every cell
  // of the column is one, other texts by their sort keys (made once per row,
  // compared byte by byte; without a key maker in the natural order of
  // CompareNatural); equal rows keep their order. False when nothing moved.
  using SortKey = std::function<std::string(std::u16string_view)>;
  bool Sort(int column, bool descending, const SortKey& key = {});

 private:
  bool Passes(Row& row) const;
  // Rebuilds the view after the rows changed.
  void Rebuild();

  std::vector<Row> m_rows;
  std::u16string m_filter;  // folded
  std::vector<int> m_filterColumns;
  std::vector<int> m_shown;   // view -> row, while filtering
  std::vector<int> m_viewOf;  // row -> view or -1, while filtering
};

}  // namespace flopdex
