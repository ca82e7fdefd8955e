#pragma once
// The list-control interface the program is written against: a report view with
// columns, rows of wide-text cells, 32-bit item data, selection and a drop
// highlight. MemoryListCtrl implements it for tests and tools; QtListCtrl
// (ui/qt) implements it on a real widget.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace flopdex {

class IRowSource;
class IRowListener;

struct ListPoint {
  int x = 0;
  int y = 0;
};

// One row to append: its cells from column 0 on (cells past the last column
// are kept, not shown) and its item data.
struct ListRow {
  std::vector<std::u16string> cells;
  std::uint32_t data = 0;
};

// Rows to append, all in one piece: the texts of every cell in one buffer,
// the cells' ends and the rows' item data in two more. Thousands of rows cost
// a few allocations, and a block that is cleared and filled again reuses its
// memory (pages touched before, which a list read again and again needs not
// fault in anew).
class RowBlock {
 public:
  // Starts a row with its item data; its cells follow from column 0 on.
  void AddRow(std::uint32_t data) {
    m_rowEnds.push_back(static_cast<std::uint32_t>(m_cellEnds.size()));
    m_data.push_back(data);
  }
  // A cell of the last row.
  void AddCell(std::u16string_view text) {
    AddCellWith([text](std::u16string& into) { into.append(text); });
  }
  // A cell of the last row whose text write(into) appends to `into`.
  template <typename Write>
  void AddCellWith(Write&& write) {
    write(m_text);
    m_cellEnds.push_back(static_cast<std::uint32_t>(m_text.size()));
    ++m_rowEnds.back();
  }
  std::size_t Rows() const { return m_data.size(); }
  bool Empty() const { return m_data.empty(); }
  std::size_t Cells(std::size_t row) const { return m_rowEnds[row] - FirstCell(row); }
  std::u16string_view Cell(std::size_t row, std::size_t cell) const {
    const std::size_t at = FirstCell(row) + cell;
    const std::size_t begin = at == 0 ? 0 : m_cellEnds[at - 1];
    return std::u16string_view(m_text).substr(begin, m_cellEnds[at] - begin);
  }
  std::uint32_t Data(std::size_t row) const { return m_data[row]; }
  // Appends the rows of another block after the last one.
  void Append(const RowBlock& other) {
    const auto textBase = static_cast<std::uint32_t>(m_text.size());
    const auto cellBase = static_cast<std::uint32_t>(m_cellEnds.size());
    m_text.append(other.m_text);
    m_cellEnds.reserve(m_cellEnds.size() + other.m_cellEnds.size());
    for (std::uint32_t end : other.m_cellEnds) m_cellEnds.push_back(textBase + end);
    m_rowEnds.reserve(m_rowEnds.size() + other.m_rowEnds.size());
    for (std::uint32_t end : other.m_rowEnds) m_rowEnds.push_back(cellBase + end);
    m_data.insert(m_data.end(), other.m_data.begin(), other.m_data.end());
  }
  // Text units the block holds room for.
  std::size_t TextCapacity() const { return m_text.capacity(); }
  // Empties the block and keeps its memory.
  void Clear() {
    m_text.clear();
    m_cellEnds.clear();
    m_rowEnds.clear();
    m_data.clear();
  }

 private:
  std::size_t FirstCell(std::size_t row) const { return row == 0 ? 0 : m_rowEnds[row - 1]; }

  std::u16string m_text;
  std::vector<std::uint32_t> m_cellEnds;  // per cell: where its text ends in m_text
  std::vector<std::uint32_t> m_rowEnds;   // per row: where its cells end in m_cellEnds
  std::vector<std::uint32_t> m_data;
};

class CListCtrl {
 public:
  // Item states, with the values of the Windows list view.
  static constexpr unsigned kStateFocused = 0x0001;
  static constexpr unsigned kStateSelected = 0x0002;

  // GetNextItem flags.
  static constexpr unsigned kNextAll = 0x0000;
  static constexpr unsigned kNextSelected = 0x0002;

  // Column width that sizes a column to fit both its header and its cells.
  static constexpr int kAutosizeUseHeader = -2;

  virtual ~CListCtrl() = default;

  // Columns.
  virtual int GetColumnCount() const = 0;
  // Inserts a left-aligned column; returns its index or -1.
  virtual int InsertColumn(int column, const std::u16string& heading, int width) = 0;
  virtual bool DeleteColumn(int column) = 0;
  virtual std::u16string GetColumnHeading(int column) const = 0;
  // Marks a column of names: name columns share the room the list has beyond
  // its columns' widths, and a name too long for its cell is shortened in the
  // middle, where names of one series differ least. Lists without a display
  // need not do anything.
  virtual void SetNameColumn(int column) { (void)column; }

  // Rows. A new row is not selected; an index past the end appends.
  virtual int GetItemCount() const = 0;
  virtual int InsertItem(int item, const std::u16string& text) = 0;
  virtual bool SetItemText(int item, int column, const std::u16string& text) = 0;
  virtual std::u16string GetItemText(int item, int column) const = 0;
  // The same into `into`, whose memory a list may reuse (a pass over
  // thousands of rows then makes no string of its own per row).
  virtual void ReadItemText(int item, int column, std::u16string& into) const { into = GetItemText(item, column); }
  // The text itself where the list keeps it as such (valid until the list
  // changes), else read into `scratch` as ReadItemText does: a look at
  // thousands of rows then copies none of them.
  virtual std::u16string_view ItemTextView(int item, int column, std::u16string& scratch) const {
    ReadItemText(item, column, scratch);
    return scratch;
  }
  virtual bool SetItemData(int item, std::uint32_t data) = 0;
  virtual std::uint32_t GetItemData(int item) const = 0;
  virtual bool DeleteItem(int item) = 0;
  virtual bool DeleteAllItems() = 0;
  // Appends the rows after the last one, in order: what InsertItem,
  // SetItemText and SetItemData row by row would make, in one change where
  // the list can do that.
  virtual void AppendRows(std::vector<ListRow> rows);
  // The same for a block of rows (by default through AppendRows).
  virtual void AppendRowBlock(const RowBlock& rows);
  // The same, and the list may keep the block's memory for the rows rather
  // than copy them: `rows` is then a block that is empty (with memory of the
  // list's own to fill again). By default the rows are copied, `rows` kept.
  virtual void TakeRowBlock(RowBlock& rows) { AppendRowBlock(rows); }

  // States. item -1 means every row.
  virtual bool SetItemState(int item, unsigned state, unsigned mask) = 0;
  virtual unsigned GetItemState(int item, unsigned mask) const = 0;
  virtual int GetSelectedCount() const = 0;
  // The next row after `start` (-1: from the first row) that has the flags.
  virtual int GetNextItem(int start, unsigned flags) const = 0;
  // Selects exactly these rows (in any order), in one change of the selection.
  virtual void SelectOnly(const std::vector<int>& rows) {
    SetItemState(-1, 0, kStateSelected);
    for (int row : rows) SetItemState(row, kStateSelected, kStateSelected);
  }

  // The insertion line of a drag: in front of row `item`, after the last row
  // for GetItemCount(), a frame around the rows for kInsertMarkWholeList (a
  // drop that lands on the list as a whole), or none (kInsertMarkNone). Lists
  // without a display need not keep it.
  static constexpr int kInsertMarkNone = -1;
  static constexpr int kInsertMarkWholeList = -2;
  virtual void SetInsertMark(int item) { (void)item; }
  virtual int GetInsertMark() const { return kInsertMarkNone; }

  // A mark on a row, with a text that tells what it means (a tooltip): the
  // file is in use already (the row is drawn dimmed, with a check mark), it
  // is not an image to add at all or one the firmware refuses (drawn dimmed
  // and in italics), the row points at nothing that is there any more (stale:
  // an error icon on the name), or it deserves a look (a warning icon there). Lists without a
  // display keep the mark only.
  enum class RowMark { None, InUse, NotAnImage, Stale, Warning };
  virtual void SetRowMark(int item, RowMark mark, const std::u16string& tip) {
    (void)item, (void)mark, (void)tip;
  }
  virtual RowMark GetRowMark(int item) const {
    (void)item;
    return RowMark::None;
  }
  virtual std::u16string GetRowMarkTip(int item) const {
    (void)item;
    return {};
  }

  // The list shows the rows of `source` from now on (its own rows are
  // replaced by them) until the returned listener goes; the source tells the
  // listener of each change, and the list's selection follows rows that come
  // and go. This list's row calls then read the source's rows; its row edits
  // are not for such a list. This form copies the rows into the list as they
  // change (InsertItem, SetItemText, SetItemData, SetRowMark); a list that can
  // ask for rows as it draws them reads them from the source instead.
  virtual std::unique_ptr<IRowListener> ShowRows(const IRowSource& source);

  // View.
  virtual bool EnsureVisible(int item, bool partialOk) = 0;
  // Row at a point in the list's client coordinates, or -1.
  virtual int HitTest(ListPoint point) const = 0;
  virtual void RedrawItems(int first, int last) = 0;
  virtual void SetFocus() = 0;
  // Suspends repainting while many rows change; pairs of false/true.
  virtual void SetRedraw(bool redraw) = 0;

  // Selected rows in ascending order: position 0 means "no more".
  using Position = int;
  Position GetFirstSelectedItemPosition() const;
  int GetNextSelectedItem(Position& position) const;
};

}  // namespace flopdex
