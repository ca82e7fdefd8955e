/*
 * Shows the rows of a ListRows in a virtual list view that stores no cells itself. Callers use row
 * indexes while the control uses view positions among the shown rows; ViewOf and RowAt translate,
 * and a negative result means there is no counterpart. Changes go to the rows first, then
 * UpdateCount or a redraw brings the control up to date, unless SetRedraw holds it back. OnNotify
 * takes the other direction: it supplies cell texts, copies the user's selection and focus into
 * the rows, and runs sorting and custom drawing.
 */
#include "ui/win32/Win32ListCtrl.h"

#include <algorithm>

#include "common/Text.h"

namespace flopdex {
namespace {

// The pointer is borrowed from `text` and ends with it.
const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// Copies at most room - 1 units and then the terminator: 8 units into a room of 5 leave the first
// 4 and a zero. A null buffer or no room writes nothing.
void CopyOut(const std::u16string& text, wchar_t* out, int room) {
  if (out == nullptr || room <= 0) return;
  const auto n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(room - 1));
  std::copy_n(reinterpret_cast<const wchar_t*>(text.data()), n, out);
  out[n] = L'\0';
}

// These bits are passed to ListView_SetItemState and compared with its notifications unconverted,
// so they must have the values of LVIS_SELECTED and LVIS_FOCUSED.
constexpr unsigned kStateMask = CListCtrl::kStateSelected | CListCtrl::kStateFocused;

// The key of the user's locale's order, digits by value and case ignored
// (what Qt's collator in numeric mode gives the Qt window): made once per
// row, compared byte by byte.
std::string SortKeyOf(std::u16string_view text) {
  // With SORT_DIGITSASNUMBERS "disk2" comes before "disk10", which a comparison by characters
  // would turn round.
  constexpr DWORD kFlags = LCMAP_SORTKEY | NORM_IGNORECASE | SORT_DIGITSASNUMBERS;
  const auto* in = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  // The first call only asks for the size, which LCMAP_SORTKEY counts in bytes and not in
  // characters. Empty text also gets no key here and ends with an empty string from the fallback.
  const int bytes = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, kFlags, in, length, nullptr, 0, nullptr, nullptr, 0);
  if (bytes <= 0) {
    // Without a key from the system: the text's own code units, big-endian.
    std::string plain;
    // The high byte goes first so that comparing bytes orders the code units by value: U+0141
    // becomes 01 41 and sorts behind "z", which is 00 7A.
    for (char16_t c : text) {
      plain += static_cast<char>(c >> 8);
      plain += static_cast<char>(c & 0xFF);
    }
    return plain;
  }
  // The API takes a wchar_t pointer even for a sort key, but fills it with bytes, hence the cast.
  // The zeros at the end are no part of the order and are cut off.
  std::string key(static_cast<std::size_t>(bytes), '\0');
  ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, kFlags, in, length, reinterpret_cast<wchar_t*>(key.data()), bytes, nullptr,
                  nullptr, 0);
  while (!key.empty() && key.back() == '\0') key.pop_back();
  return key;
}

}  // namespace

// The italic font for marked rows is a copy of the control's own font with one field changed. If
// the control has no font set, m_italic stays null and CustomDraw does without it.
Win32ListCtrl::Win32ListCtrl(HWND list, int dpi) : m_list(list), m_dpi(dpi) {
  ListView_SetExtendedListViewStyle(m_list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP);
  LOGFONTW font{};
  if (HFONT own = reinterpret_cast<HFONT>(::SendMessageW(m_list, WM_GETFONT, 0, 0));
      own != nullptr && ::GetObjectW(own, sizeof(font), &font) != 0) {
    font.lfItalic = TRUE;
    m_italic = ::CreateFontIndirectW(&font);
  }
}

Win32ListCtrl::~Win32ListCtrl() {
  // The italic font was created here and is released here; the list window is left alone.
  if (m_italic != nullptr) ::DeleteObject(m_italic);
}

// Converts from 96 DPI to the current one, rounded to the nearest pixel: 80 at 144 DPI gives 120.
int Win32ListCtrl::Scaled(int pixels) const { return ::MulDiv(pixels, m_dpi, 96); }

// --- Columns -------------------------------------------------------------------

int Win32ListCtrl::GetColumnCount() const { return static_cast<int>(m_headings.size()); }

// A position out of range appends the column. A negative width starts at 80 pixels before scaling;
// for kAutosizeUseHeader it is then replaced by the measured one.
int Win32ListCtrl::InsertColumn(int column, const std::u16string& heading, int width) {
  if (column < 0 || column > GetColumnCount()) column = GetColumnCount();
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
  col.fmt = LVCFMT_LEFT;
  col.cx = width >= 0 ? Scaled(width) : Scaled(80);
  col.pszText = const_cast<wchar_t*>(W(heading));
  col.iSubItem = column;
  const int at = ListView_InsertColumn(m_list, column, &col);
  if (at < 0) return -1;
  // The three vectors run parallel to the control's columns and are indexed by column number, so
  // each takes its entry at the position the control reported. After a failed insertion they stay
  // untouched.
  m_headings.insert(m_headings.begin() + at, heading);
  m_nameColumns.insert(m_nameColumns.begin() + at, false);
  m_autoColumns.insert(m_autoColumns.begin() + at, width == kAutosizeUseHeader);
  // The list view's own LVSCW_AUTOSIZE_USEHEADER stretches the last column
  // over the rest of the list: the width of the heading and the cells is
  // measured here.
  if (width == kAutosizeUseHeader) FitAutoColumns(0);
  return at;
}

// The result is the bare text in the control's font, without cell padding; FitAutoColumns adds
// Scaled(14) for that.
int Win32ListCtrl::TextWidth(const std::u16string& text) const {
  return static_cast<int>(::SendMessageW(m_list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(W(text))));
}

void Win32ListCtrl::FitAutoColumns(int firstRow) {
  for (int c = 0; c < GetColumnCount(); ++c) {
    if (!m_autoColumns[static_cast<std::size_t>(c)]) continue;
    // From row 0 on, the width is worked out afresh and may shrink. For later rows the present
    // width is the lower limit, so appended rows can only widen the column.
    int widest = firstRow == 0 ? TextWidth(m_headings[static_cast<std::size_t>(c)]) + Scaled(14)
                               : ListView_GetColumnWidth(m_list, c);
    // The longest cells (by their code units) are measured, not every cell:
    // a column of 15,000 rows costs one pass and a few measurements.
    constexpr std::size_t kMeasured = 16;
    // Pairs of length and row, longest first, at most kMeasured of them. When full with a shortest
    // length of 12, another cell of 12 is skipped, while one of 13 pushes the last pair out.
    std::vector<std::pair<std::size_t, int>> longest;
    for (int row = firstRow; row < m_rows.Count(); ++row) {
      const std::size_t length = m_rows.Cell(row, c).size();
      if (length == 0 || (longest.size() == kMeasured && length <= longest.back().first)) continue;
      if (longest.size() == kMeasured) longest.pop_back();
      longest.insert(std::upper_bound(longest.begin(), longest.end(), std::make_pair(length, row),
                                      [](const auto& a, const auto& b) { return a.first > b.first; }),
                     std::make_pair(length, row));
    }
    for (const auto& [length, row] : longest) widest = std::max(widest, TextWidth(m_rows.Cell(row, c)) + Scaled(14));
    // The width is set only when it differs, which spares the control a needless layout.
    if (widest != ListView_GetColumnWidth(m_list, c)) ListView_SetColumnWidth(m_list, c, widest);
  }
}

bool Win32ListCtrl::DeleteColumn(int column) {
  if (column < 0 || column >= GetColumnCount()) return false;
  // The control goes first: if it refuses, the vectors still match its columns.
  if (!ListView_DeleteColumn(m_list, column)) return false;
  m_headings.erase(m_headings.begin() + column);
  m_nameColumns.erase(m_nameColumns.begin() + column);
  m_autoColumns.erase(m_autoColumns.begin() + column);
  return true;
}

std::u16string Win32ListCtrl::GetColumnHeading(int column) const {
  if (column < 0 || column >= GetColumnCount()) return {};
  return m_headings[static_cast<std::size_t>(column)];
}

// Marks the column in addition to those marked before; all name columns then share the room.
void Win32ListCtrl::SetNameColumn(int column) {
  if (column < 0 || column >= GetColumnCount()) return;
  m_nameColumns[static_cast<std::size_t>(column)] = true;
  FitNameColumns();
}

// Needs to run again when the list or another column changes its width, as the result is fixed in
// pixels.
void Win32ListCtrl::FitNameColumns() {
  RECT client{};
  ::GetClientRect(m_list, &client);
  const int names = static_cast<int>(std::count(m_nameColumns.begin(), m_nameColumns.end(), true));
  if (names == 0) return;
  int fixed = 0;
  for (int c = 0; c < GetColumnCount(); ++c) {
    if (!m_nameColumns[static_cast<std::size_t>(c)]) fixed += ListView_GetColumnWidth(m_list, c);
  }
  // The scroll bar's width is kept free so that its appearance needn't bring a horizontal one.
  // With a client width of 600, other columns of 200 and a bar of 17, two name columns get 383 / 2
  // = 191 each. Below 60 scaled pixels per column the list scrolls sideways instead.
  const int room = std::max<int>(Scaled(60) * names, client.right - fixed - ::GetSystemMetrics(SM_CXVSCROLL));
  for (int c = 0; c < GetColumnCount(); ++c) {
    if (m_nameColumns[static_cast<std::size_t>(c)]) ListView_SetColumnWidth(m_list, c, room / names);
  }
}

// --- Rows ----------------------------------------------------------------------

void Win32ListCtrl::UpdateCount() {
  // While redrawing is off nothing is sent; the last SetRedraw(true) calls this again and catches
  // up on all changes at once.
  if (m_redrawOff > 0) return;
  // The count has to be set before PushStates, which addresses items by view positions up to the
  // new count.
  ListView_SetItemCountEx(m_list, m_rows.ShownCount(), LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
  PushStates();
  ::InvalidateRect(m_list, nullptr, TRUE);
}

void Win32ListCtrl::PushStates() {
  if (m_redrawOff > 0) return;
  // The control sends its change notifications during these calls. Without the flag, clearing all
  // items would come back through OnNotify and wipe the selection stored in the rows.
  m_pushing = true;
  ListView_SetItemState(m_list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  for (int row = 0; row < m_rows.Count(); ++row) {
    // Everything was cleared above, so just the rows with a state need a message. A hidden row has
    // no view position and is passed over.
    const unsigned state = m_rows.At(row).state & kStateMask;
    const int view = state != 0 ? m_rows.ViewOf(row) : -1;
    if (view >= 0) ListView_SetItemState(m_list, view, state, kStateMask);
  }
  m_pushing = false;
}

int Win32ListCtrl::InsertItem(int item, const std::u16string& text) {
  const int at = m_rows.Insert(item, text);
  UpdateCount();
  return at;
}

bool Win32ListCtrl::SetItemText(int item, int column, const std::u16string& text) {
  const bool filtered = m_rows.Filtering();
  // A new text can move the row into or out of the filter. A changed number of shown rows needs
  // the full update; otherwise repainting this one row will do.
  const int shownBefore = m_rows.ShownCount();
  if (!m_rows.SetCell(item, column, text)) return false;
  if (filtered && shownBefore != m_rows.ShownCount()) {
    UpdateCount();
  } else if (m_redrawOff == 0) {
    const int view = m_rows.ViewOf(item);
    if (view >= 0) ListView_RedrawItems(m_list, view, view);
  }
  return true;
}

std::u16string Win32ListCtrl::GetItemText(int item, int column) const { return m_rows.Cell(item, column); }

// The data isn't visible in the list, so nothing is repainted.
bool Win32ListCtrl::SetItemData(int item, std::uint32_t data) {
  if (!m_rows.Valid(item)) return false;
  m_rows.At(item).data = data;
  return true;
}

std::uint32_t Win32ListCtrl::GetItemData(int item) const { return m_rows.Valid(item) ? m_rows.At(item).data : 0; }

bool Win32ListCtrl::DeleteItem(int item) {
  if (!m_rows.Erase(item)) return false;
  UpdateCount();
  return true;
}

bool Win32ListCtrl::DeleteAllItems() {
  m_rows.Clear();
  // An emptied list forgets its sorting, so rows appended later keep the order they come in.
  m_sortColumn = 0;
  m_sortDescending = false;
  UpdateCount();
  return true;
}

void Win32ListCtrl::AppendRows(std::vector<ListRow> rows) {
  const int first = m_rows.Count();
  m_rows.Append(std::move(rows));
  // This has to come before the sort: `first` marks the new rows only as long as they stand at the
  // end.
  FitAutoColumns(first);
  // Rows that come while the user has sorted the list by a column take their places.
  if (m_sortable && (m_sortColumn != 0 || m_sortDescending)) m_rows.Sort(m_sortColumn, m_sortDescending, SortKeyOf);
  UpdateCount();
}

// --- States --------------------------------------------------------------------

bool Win32ListCtrl::SetItemState(int item, unsigned state, unsigned mask) {
  // Other bits are dropped, so a caller can't store states the list doesn't track.
  mask &= kStateMask;
  if (item == -1) {
    for (int row = 0; row < m_rows.Count(); ++row) {
      unsigned wanted = state;
      // A row hidden by the filter can't be selected, or commands on the selection would reach
      // rows the user doesn't see.
      if (!m_rows.Shown(row)) wanted &= ~kStateSelected;
      m_rows.At(row).state = (m_rows.At(row).state & ~mask) | (wanted & mask);
    }
    PushStates();
    return true;
  }
  if (!m_rows.Valid(item)) return false;
  if (!m_rows.Shown(item)) state &= ~kStateSelected;
  unsigned& own = m_rows.At(item).state;
  if ((state & mask & kStateFocused) != 0) {
    // One row has the focus.
    for (int row = 0; row < m_rows.Count(); ++row) m_rows.At(row).state &= ~kStateFocused;
  }
  // Bits outside the mask survive: a selected and focused row given state 0 with the mask
  // kStateSelected stays focused.
  own = (own & ~mask) | (state & mask);
  const int view = m_rows.ViewOf(item);
  if (view >= 0 && m_redrawOff == 0) {
    // One item is pushed here instead of all; the flag keeps the control's echo away from the
    // rows, as in PushStates.
    m_pushing = true;
    ListView_SetItemState(m_list, view, state & mask, mask);
    m_pushing = false;
  }
  return true;
}

unsigned Win32ListCtrl::GetItemState(int item, unsigned mask) const {
  return m_rows.Valid(item) ? m_rows.At(item).state & mask : 0;
}

// Counts by walking the rows, so the answer is right even while the control lags behind with
// redrawing off.
int Win32ListCtrl::GetSelectedCount() const {
  int count = 0;
  for (int row = 0; row < m_rows.Count(); ++row) count += (m_rows.At(row).state & kStateSelected) != 0 ? 1 : 0;
  return count;
}

// The search begins behind `start`: -1 begins at row 0, and passing the last result back in walks
// through all matches until -1 comes. Without kNextSelected it simply gives the next row, shown or
// not.
int Win32ListCtrl::GetNextItem(int start, unsigned flags) const {
  for (int row = std::max(start + 1, 0); row < m_rows.Count(); ++row) {
    if ((flags & kNextSelected) == 0 || (m_rows.At(row).state & kStateSelected) != 0) return row;
  }
  return -1;
}

// Replaces the whole selection but leaves the focus where it is. Hidden rows in `rows` are left
// out.
void Win32ListCtrl::SelectOnly(const std::vector<int>& rows) {
  for (int row = 0; row < m_rows.Count(); ++row) m_rows.At(row).state &= ~kStateSelected;
  for (int row : rows) {
    if (m_rows.Shown(row)) m_rows.At(row).state |= kStateSelected;
  }
  PushStates();
}

// Takes a change the control has already made, so nothing is pushed back. `view` is a position in
// the control and is turned into a row first.
void Win32ListCtrl::TakeState(int view, unsigned newState, unsigned changed) {
  changed &= kStateMask;
  const int row = m_rows.RowAt(view);
  if (row < 0 || changed == 0) return;
  if ((changed & newState & kStateFocused) != 0) {
    // The focus is taken from all rows before one gets it, so two rows never hold it after this
    // step.
    for (int r = 0; r < m_rows.Count(); ++r) m_rows.At(r).state &= ~kStateFocused;
  }
  unsigned& own = m_rows.At(row).state;
  own = (own & ~changed) | (newState & changed);
}

// --- Marks, insertion line -----------------------------------------------------

void Win32ListCtrl::SetRowMark(int item, RowMark mark, const std::u16string& tip) {
  if (!m_rows.Valid(item)) return;
  ListRows::Row& row = m_rows.At(item);
  // An unchanged mark returns early and saves the repaint when marks are set over and over.
  if (row.mark == mark && row.markTip == tip) return;
  row.mark = mark;
  row.markTip = tip;
  const int view = m_rows.ViewOf(item);
  if (view >= 0 && m_redrawOff == 0) ListView_RedrawItems(m_list, view, view);
}

CListCtrl::RowMark Win32ListCtrl::GetRowMark(int item) const {
  return m_rows.Valid(item) ? m_rows.At(item).mark : RowMark::None;
}

std::u16string Win32ListCtrl::GetRowMarkTip(int item) const {
  return m_rows.Valid(item) ? m_rows.At(item).markTip : std::u16string();
}

// `item` is a row, a number from the row count up for the place behind the last row, or one of the
// kInsertMark constants. The drawing itself waits for the next paint.
void Win32ListCtrl::SetInsertMark(int item) {
  if (item == m_insertMark) return;
  m_insertMark = item;
  ::InvalidateRect(m_list, nullptr, FALSE);
}

RECT Win32ListCtrl::RowRect(int item) const {
  RECT rect{};
  const int view = m_rows.ViewOf(item);
  // An empty rectangle stands for a row that isn't shown; DrawInsertMark tests for it by equal top
  // and bottom.
  if (view < 0 || !ListView_GetItemRect(m_list, view, &rect, LVIR_BOUNDS)) return RECT{};
  return rect;
}

std::u16string Win32ListCtrl::RowText(int item) const {
  std::u16string text;
  for (int c = 0; c < GetColumnCount(); ++c) {
    if (c > 0) text += u"    ";
    text += m_rows.Cell(item, c);
  }
  return text;
}

void Win32ListCtrl::SetEmptyText(const std::u16string& text) {
  if (text == m_emptyText) return;
  m_emptyText = text;
  ::InvalidateRect(m_list, nullptr, TRUE);
}

void Win32ListCtrl::DrawInsertMark(HDC dc) {
  if (m_insertMark == kInsertMarkNone) return;
  RECT client{};
  ::GetClientRect(m_list, &client);
  RECT header{};
  if (HWND h = ListView_GetHeader(m_list)) ::GetWindowRect(h, &header);
  // The header lies inside the list's client area, so its height is where the rows begin. The
  // difference of two screen coordinates needs no conversion, and without a header it is 0.
  const int top = header.bottom - header.top;
  // A system colour brush belongs to the system and must not be deleted.
  HBRUSH brush = ::GetSysColorBrush(COLOR_WINDOWTEXT);
  const int thick = std::max(2, Scaled(2));
  if (m_insertMark == kInsertMarkWholeList) {
    RECT frame{client.left, top, client.right, client.bottom};
    // FrameRect draws one pixel thick, so the frame is drawn repeatedly, each time one pixel
    // further in.
    for (int i = 0; i < thick; ++i) {
      ::FrameRect(dc, &frame, brush);
      ::InflateRect(&frame, -1, -1);
    }
    return;
  }
  int y = top;
  if (m_rows.Count() > 0) {
    // A mark at or past the row count goes under the last row, any other above its row. In an
    // empty list the line stays right below the header.
    const bool after = m_insertMark >= m_rows.Count();
    const RECT row = RowRect(after ? m_rows.Count() - 1 : m_insertMark);
    if (row.bottom == row.top) return;
    y = after ? row.bottom : row.top;
  }
  // The line is centred on the edge between two rows: y = 100 with a thickness of 2 covers 99 to
  // 101.
  RECT line{client.left, y - thick / 2, client.right, y - thick / 2 + thick};
  ::FillRect(dc, &line, brush);
}

void Win32ListCtrl::DrawEmptyText(HDC dc) {
  // Shown rows count here, so the hint also appears when the filter hides every row.
  if (m_emptyText.empty() || m_rows.ShownCount() > 0) return;
  RECT client{};
  ::GetClientRect(m_list, &client);
  RECT header{};
  if (HWND h = ListView_GetHeader(m_list)) ::GetWindowRect(h, &header);
  RECT box{client.left + Scaled(12), client.top + (header.bottom - header.top) + Scaled(12), client.right - Scaled(12),
           client.bottom - Scaled(12)};
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(m_list, WM_GETFONT, 0, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
  // DT_CALCRECT changes the rectangle it is given, so it gets a copy and `box` keeps its full
  // width for centring.
  RECT measure = box;
  ::DrawTextW(dc, W(m_emptyText), -1, &measure, DT_CENTER | DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
  const int height = measure.bottom - measure.top;
  // Half of the spare height goes above the text: a box of 300 and a text of 40 move the top down
  // by 130. Text taller than the box starts at the top.
  box.top += std::max<LONG>(0, (box.bottom - box.top - height) / 2);
  ::DrawTextW(dc, W(m_emptyText), -1, &box, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  ::SelectObject(dc, old);
}

LRESULT Win32ListCtrl::CustomDraw(NMLVCUSTOMDRAW& draw) {
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      // The control reports the later stages only when asked here; without these flags neither the
      // marks nor the insertion line would be drawn.
      return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT: {
      // dwItemSpec holds the view position, not the row.
      const int row = m_rows.RowAt(static_cast<int>(draw.nmcd.dwItemSpec));
      if (row < 0) return CDRF_DODEFAULT;
      switch (m_rows.At(row).mark) {
        case RowMark::InUse:
          draw.clrText = ::GetSysColor(COLOR_GRAYTEXT);
          return CDRF_NEWFONT;
        case RowMark::NotAnImage:
          draw.clrText = ::GetSysColor(COLOR_GRAYTEXT);
          // The control draws with the font selected in its DC, and CDRF_NEWFONT tells it that
          // this one has changed. Without an italic font the row is just grey.
          if (m_italic != nullptr) ::SelectObject(draw.nmcd.hdc, m_italic);
          return CDRF_NEWFONT;
        case RowMark::Stale:
          draw.clrText = RGB(0xC0, 0x00, 0x00);
          return CDRF_NEWFONT;
        case RowMark::Warning:
          draw.clrText = RGB(0xA0, 0x60, 0x00);
          return CDRF_NEWFONT;
        case RowMark::None:
          break;
      }
      return CDRF_DODEFAULT;
    }
    case CDDS_POSTPAINT:
      // Drawn after all items, so the rows can't paint over the line or the hint.
      DrawInsertMark(draw.nmcd.hdc);
      DrawEmptyText(draw.nmcd.hdc);
      return CDRF_DODEFAULT;
    default:
      return CDRF_DODEFAULT;
  }
}

// --- View ----------------------------------------------------------------------

bool Win32ListCtrl::EnsureVisible(int item, bool partialOk) {
  // A row hidden by the filter can't be scrolled to and gives false.
  const int view = m_rows.ViewOf(item);
  if (view < 0) return false;
  return ListView_EnsureVisible(m_list, view, partialOk ? TRUE : FALSE) != FALSE;
}

int Win32ListCtrl::HitTest(ListPoint point) const {
  LVHITTESTINFO hit{};
  hit.pt = POINT{point.x, point.y};
  const int view = static_cast<int>(::SendMessageW(m_list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  // A point beside the items, such as the empty space below the last row, counts as no hit.
  if (view < 0 || (hit.flags & LVHT_ONITEM) == 0) return -1;
  return m_rows.RowAt(view);
}

void Win32ListCtrl::RedrawItems(int first, int last) {
  if (m_redrawOff > 0) return;
  const int a = m_rows.ViewOf(first), b = m_rows.ViewOf(last);
  // If either end is hidden or the ends come in the wrong order, there is no usable range and the
  // whole list is repainted.
  if (a >= 0 && b >= a) {
    ListView_RedrawItems(m_list, a, b);
  } else {
    ::InvalidateRect(m_list, nullptr, FALSE);
  }
}

void Win32ListCtrl::SetFocus() { ::SetFocus(m_list); }

void Win32ListCtrl::SetRedraw(bool redraw) {
  if (!redraw) {
    // Calls nest, and just the outermost pair reaches the control: after off, off, on the count is
    // 1 and the list is still frozen; the next on thaws it.
    if (m_redrawOff++ == 0) ::SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
    return;
  }
  // A surplus SetRedraw(true) is ignored, so it can't upset the count for later pairs.
  if (m_redrawOff == 0 || --m_redrawOff > 0) return;
  ::SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
  UpdateCount();
}

// The number of shown rows may change, so the control gets its new count and the states for the
// new view positions.
void Win32ListCtrl::SetRowFilter(const std::u16string& text, std::vector<int> columns) {
  m_rows.SetFilter(text, std::move(columns));
  UpdateCount();
}

void Win32ListCtrl::Sort(int column, bool descending) {
  // Column and direction are remembered even if no row moves, since the next heading click and
  // AppendRows go by them.
  m_sortColumn = column;
  m_sortDescending = descending;
  if (m_rows.Sort(column, descending, SortKeyOf)) UpdateCount();
}

// --- Notifications -------------------------------------------------------------

bool Win32ListCtrl::OnNotify(const NMHDR& header, LRESULT& result) {
  // False leaves notifications of other controls to the window that received them.
  if (header.hwndFrom != m_list) return false;
  result = 0;
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      // The answer is written into the notification itself, hence the cast that takes const away.
      auto& info = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header));
      if ((info.item.mask & LVIF_TEXT) != 0) {
        const int row = m_rows.RowAt(info.item.iItem);
        // The text is copied into the control's own buffer, cut to its size. A position without a
        // row gives an empty cell instead of leaving old text in the buffer.
        CopyOut(row >= 0 ? m_rows.Cell(row, info.item.iSubItem) : std::u16string(), info.item.pszText,
                info.item.cchTextMax);
      }
      return true;
    }
    case LVN_ITEMCHANGED: {
      if (m_pushing) return true;
      const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
      if ((change.uChanged & LVIF_STATE) == 0) return true;
      // The bits that differ between old and new: from focused to focused and selected, only the
      // selected bit is passed on.
      const unsigned changed = change.uNewState ^ change.uOldState;
      // A negative item means the change applies to all items, as when a plain click clears the
      // old selection.
      if (change.iItem < 0) {
        for (int view = 0; view < m_rows.ShownCount(); ++view) TakeState(view, change.uNewState, changed);
      } else {
        TakeState(change.iItem, change.uNewState, changed);
      }
      return true;
    }
    case LVN_ODSTATECHANGED: {
      if (m_pushing) return true;
      const auto& change = reinterpret_cast<const NMLVODSTATECHANGE&>(header);
      const unsigned changed = change.uNewState ^ change.uOldState;
      // A range selected with Shift comes as one notification for a virtual list, and iTo belongs
      // to the range.
      for (int view = change.iFrom; view <= change.iTo; ++view) TakeState(view, change.uNewState, changed);
      return true;
    }
    case LVN_GETINFOTIPW: {
      auto& tip = const_cast<NMLVGETINFOTIPW&>(reinterpret_cast<const NMLVGETINFOTIPW&>(header));
      const int row = m_rows.RowAt(tip.iItem);
      // Rows without a mark tip leave the buffer alone, so the control's own tip for a cut-off
      // text remains.
      if (row >= 0 && !m_rows.At(row).markTip.empty()) CopyOut(m_rows.At(row).markTip, tip.pszText, tip.cchTextMax);
      return true;
    }
    case LVN_COLUMNCLICK: {
      if (!m_sortable) return true;
      const auto& click = reinterpret_cast<const NMLISTVIEW&>(header);
      // Clicking the current sort column turns the direction round; another column starts
      // ascending.
      const bool descending = click.iSubItem == m_sortColumn ? !m_sortDescending : false;
      Sort(click.iSubItem, descending);
      return true;
    }
    case NM_CUSTOMDRAW:
      // The control acts on the value returned for this notification, so the window must hand
      // `result` back as the answer to WM_NOTIFY.
      result = CustomDraw(const_cast<NMLVCUSTOMDRAW&>(reinterpret_cast<const NMLVCUSTOMDRAW&>(header)));
      return true;
    default:
      return false;
  }
}

}  // namespace flopdex
