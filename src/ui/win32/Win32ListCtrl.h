#pragma once
// CListCtrl on a Win32 list view in report style with LVS_OWNERDATA: the rows
// live in ListRows beside the control, which asks for the cells it paints
// (LVN_GETDISPINFO). Selection and focus are the rows' own and are handed to
// the control; what the user changes comes back through LVN_ITEMCHANGED and
// LVN_ODSTATECHANGED. The insertion line of a drag and the row marks are
// drawn in the control's custom draw, the same on wine as on Windows (whose
// LVM_SETINSERTMARK does nothing there). The window that owns the control
// hands it the notifications the control sends (OnNotify).

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "ui/ListCtrl.h"
#include "ui/win32/ListRows.h"

namespace flopdex {

class Win32ListCtrl final : public CListCtrl {
 public:
  // `list` is a list view child of the window, made with LVS_OWNERDATA.
  // `dpi` scales the column widths the program gives in pixels at 96 DPI.
  Win32ListCtrl(HWND list, int dpi);
  ~Win32ListCtrl() override;
  Win32ListCtrl(const Win32ListCtrl&) = delete;
  Win32ListCtrl& operator=(const Win32ListCtrl&) = delete;

  HWND Handle() const { return m_list; }
  void SetDpi(int dpi) { m_dpi = dpi; }

  int GetColumnCount() const override;
  int InsertColumn(int column, const std::u16string& heading, int width) override;
  bool DeleteColumn(int column) override;
  std::u16string GetColumnHeading(int column) const override;
  void SetNameColumn(int column) override;

  int GetItemCount() const override { return m_rows.Count(); }
  int InsertItem(int item, const std::u16string& text) override;
  bool SetItemText(int item, int column, const std::u16string& text) override;
  std::u16string GetItemText(int item, int column) const override;
  bool SetItemData(int item, std::uint32_t data) override;
  std::uint32_t GetItemData(int item) const override;
  bool DeleteItem(int item) override;
  bool DeleteAllItems() override;
  void AppendRows(std::vector<ListRow> rows) override;

  bool SetItemState(int item, unsigned state, unsigned mask) override;
  unsigned GetItemState(int item, unsigned mask) const override;
  int GetSelectedCount() const override;
  int GetNextItem(int start, unsigned flags) const override;
  void SelectOnly(const std::vector<int>& rows) override;

  void SetRowMark(int item, RowMark mark, const std::u16string& tip) override;
  RowMark GetRowMark(int item) const override;
  std::u16string GetRowMarkTip(int item) const override;

  void SetInsertMark(int item) override;
  int GetInsertMark() const override { return m_insertMark; }

  bool EnsureVisible(int item, bool partialOk) override;
  // `point` is in the list view's client coordinates (the header is inside them).
  int HitTest(ListPoint point) const override;
  void RedrawItems(int first, int last) override;
  void SetFocus() override;
  void SetRedraw(bool redraw) override;

  // The filter of the ADF list: see ListRows::SetFilter.
  void SetRowFilter(const std::u16string& text, std::vector<int> columns);
  bool IsRowFiltered(int item) const { return !m_rows.Shown(item); }
  int ShownRowCount() const { return m_rows.ShownCount(); }
  // A click on a column heading sorts by it (a second click reverses).
  void SetSortable(bool on) { m_sortable = on; }
  void Sort(int column, bool descending);
  // Fits the name columns into the room the other columns leave.
  void FitNameColumns();
  // The row's rectangle in client coordinates (empty when it is not shown).
  RECT RowRect(int item) const;
  // The text a drag picture shows: the row's cells, tab-separated.
  std::u16string RowText(int item) const;
  // The line inside the empty list (a hint), drawn in its middle.
  void SetEmptyText(const std::u16string& text);

  // A notification of this control (WM_NOTIFY to its parent); true when it
  // was handled, with the result in `result`.
  bool OnNotify(const NMHDR& header, LRESULT& result);

 private:
  void UpdateCount();
  // Hands the rows' selection and focus to the control.
  void PushStates();
  void TakeState(int view, unsigned newState, unsigned changed);
  LRESULT CustomDraw(NMLVCUSTOMDRAW& draw);
  void DrawInsertMark(HDC dc);
  void DrawEmptyText(HDC dc);
  int Scaled(int pixels) const;
  int TextWidth(const std::u16string& text) const;
  // Columns made with kAutosizeUseHeader fit their heading and the cells of
  // the rows from `firstRow` on (0: all of them, heading included).
  void FitAutoColumns(int firstRow);

  HWND m_list;
  int m_dpi;
  ListRows m_rows;
  std::vector<bool> m_nameColumns;
  std::vector<bool> m_autoColumns;
  std::vector<std::u16string> m_headings;
  int m_insertMark = kInsertMarkNone;
  int m_redrawOff = 0;
  bool m_pushing = false;
  bool m_sortable = false;
  int m_sortColumn = 0;
  bool m_sortDescending = false;
  std::u16string m_dispText;  // the text handed to the control last (it reads it after the call)
  std::u16string m_emptyText;
  HFONT m_italic = nullptr;
};

}  // namespace flopdex
