#pragma once
// CListCtrl on a real widget: a report view (QTreeView without a tree) over a
// table model of wide-text cells with 32-bit item data per row. Several rows
// may be selected at once, and a drag shows where a drop lands with an insertion line
// between rows (or a frame around the rows). A left-button drag that starts on a row and passes the
// platform's start distance is reported by beginDrag, its moves by dragMoved
// and its end by dragEnded; the view itself never starts a drag of its own. A double-click anywhere in the rows area is
// reported by rowDoubleClicked.

#include <QPixmap>
#include <QTimer>
#include <QTreeView>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/ListCtrl.h"

namespace flopdex {

class ListModel;

// A text as the row filter compares it: case folded, accents dropped.
QString FoldForFilter(const QString& text);

class QtListCtrl final : public QTreeView, public CListCtrl {
  Q_OBJECT

 public:
  explicit QtListCtrl(QWidget* parent = nullptr);
  ~QtListCtrl() override;

  // Whole rows highlighted (LVS_EX_FULLROWSELECT); otherwise only column 0.
  void SetFullRowSelect(bool on);

  int GetColumnCount() const override;
  int InsertColumn(int column, const std::u16string& heading, int width) override;
  bool DeleteColumn(int column) override;
  std::u16string GetColumnHeading(int column) const override;
  void SetNameColumn(int column) override;
  // The width that shows the column's heading and its cells in view whole.
  int ContentWidth(int column) const;

  int GetItemCount() const override;
  int InsertItem(int item, const std::u16string& text) override;
  bool SetItemText(int item, int column, const std::u16string& text) override;
  std::u16string GetItemText(int item, int column) const override;
  void ReadItemText(int item, int column, std::u16string& into) const override;
  std::u16string_view ItemTextView(int item, int column, std::u16string& scratch) const override;
  bool SetItemData(int item, std::uint32_t data) override;
  std::uint32_t GetItemData(int item) const override;
  bool DeleteItem(int item) override;
  bool DeleteAllItems() override;
  void AppendRows(std::vector<ListRow> rows) override;
  void AppendRowBlock(const RowBlock& rows) override;
  // An empty list keeps the block; its own (emptied) goes back in `rows`.
  void TakeRowBlock(RowBlock& rows) override;

  bool SetItemState(int item, unsigned state, unsigned mask) override;
  unsigned GetItemState(int item, unsigned mask) const override;
  int GetSelectedCount() const override;
  int GetNextItem(int start, unsigned flags) const override;
  void SelectOnly(const std::vector<int>& rows) override;
  // Reads the source's rows as it draws them (its model asks the source).
  std::unique_ptr<IRowListener> ShowRows(const IRowSource& source) override;

  void SetRowMark(int item, RowMark mark, const std::u16string& tip) override;
  RowMark GetRowMark(int item) const override;
  std::u16string GetRowMarkTip(int item) const override;

  void SetInsertMark(int item) override;
  int GetInsertMark() const override { return m_insertMark; }
  // Where the insertion line is drawn, in viewport coordinates (null when none).
  QRect InsertMarkRect() const;

  bool EnsureVisible(int item, bool partialOk) override;
  // `point` is in this widget's coordinates (header included).
  int HitTest(ListPoint point) const override;
  void RedrawItems(int first, int last) override;
  void SetFocus() override;
  void SetRedraw(bool redraw) override;

  // Shows only the rows whose cells in `columns` hold `text`, ignoring case and
  // accents (an empty text shows every row). The rows stay in the list with
  // their indexes and item data; hidden rows leave the selection, and rows
  // added later are filtered as they come.
  void SetRowFilter(const QString& text, std::vector<int> columns);
  bool IsRowFiltered(int item) const;
  // Rows the filter lets through.
  int ShownRowCount() const;
  // A click on a column header sorts the rows by that column (a second click
  // reverses the order); emptying the list goes back to column 0, ascending.
  void SetSortable(bool on);
  void selectAll() override;

  // A picture of one row as it is drawn now; null when the row is not in view.
  QPixmap CreateDragImage(int item) const;
  // Centre of a row in this widget's coordinates (for tests and scripts).
  QPoint RowCenter(int item) const;
  // The columns whose cells F2 or a double-click edits (negative ones are
  // none; an empty cell is not edited); F2 on another cell edits the row's
  // first editable cell. An edit is reported by cellEdited, not written.
  void SetEditableColumns(std::vector<int> columns);

 signals:
  // A drag of rows: its start on `row`, each move, and the release of the
  // left button. `pos` is the pointer in this widget's coordinates, and may
  // lie outside it.
  void beginDrag(int row, QPoint pos);
  void dragMoved(QPoint pos);
  void dragEnded(QPoint pos);
  // A drag whose release never came, noticed at the next press.
  void dragCancelled();
  void rowDoubleClicked();
  // The user edited a cell of the editable column (F2, or a double-click on it).
  void cellEdited(int row, int column, const QString& text);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Name columns get their own width (set by the program, or by the user
  // dragging the header) or their cells' width, and share the room by it.
  void FitNameColumns();
  // Sets a column's width for the fit; whether it changed. The view is not
  // told (it would repaint the list at its next timer, after the paint that
  // shows the new widths): ShowFittedSections, after the last, does that.
  bool FitSection(int column, int width);
  void ShowFittedSections();
  // A whole new set of rows (the list emptied, a first block appended) laid out, its scroll
  // bars shown or hidden and the name columns fitted at once, not at the next
  // turn of events: else the list is painted, resized for its scroll bars,
  // fitted and painted again.
  void SettleRows();
  // After rows came in a block (into an empty list: `fresh`).
  void RowsAppended(bool fresh);

  bool Valid(int item) const { return item >= 0 && item < GetItemCount(); }
  // Hides or shows the rows first..last as the filter says.
  void ApplyFilter(int first, int last);
  bool IsRowSelected(int item) const;
  void SelectRow(int item, bool select);

  std::unique_ptr<ListModel> m_model;
  // Per column, the last text set and its Qt string: rows that share a text
  // (the folder path of the ADF-list rows of one folder) share one string.
  std::vector<std::pair<std::u16string, QString>> m_lastTexts;
  // Per column: the width the program gave it, and the own width of a name
  // column (0 for other columns).
  std::vector<int> m_setWidths;
  std::vector<int> m_nameWidths;
  bool m_fitting = false;
  QTimer m_refit;
  QString m_filter;  // folded; empty: no filter
  std::vector<int> m_filterColumns;
  int m_filteredOut = 0;
  int m_insertMark = kInsertMarkNone;
  int m_pressRow = -1;
  bool m_dragging = false;
  QPoint m_pressPos;
};

}  // namespace flopdex
