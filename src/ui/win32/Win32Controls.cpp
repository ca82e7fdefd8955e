/*
 * Wraps plain Win32 controls behind the interfaces the main window works with. The combo box talks
 * to its control by messages and keeps the tooltips in a vector beside it, one per entry, so
 * inserting, deleting, resetting and refilling must change both together. Positions are checked
 * against the live entry count before they are used. The wait cursor counts nested calls, and the
 * message boxes turn the button pressed into a bool or a SaveChoice.
 */
#include "ui/win32/Win32Controls.h"

#include <commctrl.h>

#include <algorithm>

#include "common/Translate.h"

namespace flopdex {
namespace {

// wchar_t has 16 bits on Windows, so the cast keeps the code units as they are. The pointer is
// good only while `text` lives and stays unchanged.
const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

}  // namespace

// The length call leaves out the terminator, hence one unit more in the buffer: "ABC" gives 3, a
// buffer of 4, and is cut back to 3. The final size comes from what was copied, as the length
// reported first may be larger than the text.
std::u16string WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  std::u16string text(static_cast<std::size_t>(std::max(length, 0)) + 1, u'\0');
  const int got = ::GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), length + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

// --- Combo box -----------------------------------------------------------------

int Win32ComboBox::GetCount() const { return static_cast<int>(::SendMessageW(m_combo, CB_GETCOUNT, 0, 0)); }

// Shared by AddString and InsertString, which choose the position. The selection is read before
// the insertion, because afterwards its index may mean another entry.
int Win32ComboBox::Put(int index, const std::u16string& text) {
  const int sel = GetCurSel();
  const int at = static_cast<int>(::SendMessageW(m_combo, CB_INSERTSTRING, static_cast<WPARAM>(index),
                                                 reinterpret_cast<LPARAM>(W(text))));
  // Both failure codes, CB_ERR and CB_ERRSPACE, are negative. Leaving here keeps m_tips as long as
  // the list.
  if (at < 0) return kError;
  m_tips.insert(m_tips.begin() + at, std::u16string());
  // The box keeps its selection on the entry it was on.
  if (sel >= at) ::SendMessageW(m_combo, CB_SETCURSEL, static_cast<WPARAM>(sel + 1), 0);
  return at;
}

// In a sorted box the scan steps over entries that compare equal, so a duplicate lands behind
// those already there. SetStrings gets the same order from its stable sort.
int Win32ComboBox::AddString(const std::u16string& text) {
  int at = GetCount();
  if (m_sorted) {
    at = 0;
    while (at < GetCount() && CompareComboText(GetLBText(at), text) <= 0) ++at;
  }
  return Put(at, text);
}

// A sorted box refuses a position from the caller, since it could break the order AddString relies
// on. An index equal to the count is allowed and appends.
int Win32ComboBox::InsertString(int index, const std::u16string& text) {
  if (m_sorted || index < 0 || index > GetCount()) return kError;
  return Put(index, text);
}

int Win32ComboBox::DeleteString(int index) {
  if (!Valid(index)) return kError;
  // Read before the deletion, while the index still names the old entry. Deleting the selected
  // entry leaves nothing selected; with entry 4 selected, deleting entry 1 selects 3, the same
  // entry at its new place.
  const int sel = GetCurSel();
  const int left = static_cast<int>(::SendMessageW(m_combo, CB_DELETESTRING, static_cast<WPARAM>(index), 0));
  m_tips.erase(m_tips.begin() + index);
  if (sel == index) {
    ::SendMessageW(m_combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  } else if (sel > index) {
    ::SendMessageW(m_combo, CB_SETCURSEL, static_cast<WPARAM>(sel - 1), 0);
  }
  return left;
}

void Win32ComboBox::ResetContent() {
  ::SendMessageW(m_combo, CB_RESETCONTENT, 0, 0);
  m_tips.clear();
}

void Win32ComboBox::SetStrings(const std::vector<std::u16string>& texts) {
  ::SendMessageW(m_combo, WM_SETREDRAW, FALSE, 0);
  ResetContent();
  std::vector<std::u16string> ordered = texts;
  if (m_sorted) {
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const std::u16string& a, const std::u16string& b) { return CompareComboText(a, b) < 0; });
  }
  // The storage is reserved in one go, in bytes with the terminators: a text of 3 units counts (3
  // + 1) * 2 = 8.
  std::size_t bytes = 0;
  for (const auto& text : ordered) bytes += (text.size() + 1) * sizeof(char16_t);
  ::SendMessageW(m_combo, CB_INITSTORAGE, ordered.size(), bytes);
  for (const auto& text : ordered) {
    ::SendMessageW(m_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(text)));
  }
  // New strings start without tooltips; the old ones belonged to entries that are gone.
  m_tips.assign(ordered.size(), std::u16string());
  ::SendMessageW(m_combo, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(m_combo, nullptr, TRUE);
}

int Win32ComboBox::GetCurSel() const {
  const auto sel = static_cast<int>(::SendMessageW(m_combo, CB_GETCURSEL, 0, 0));
  return sel < 0 ? kError : sel;
}

// An invalid index clears the selection and reports kError, so a caller can pass one on purpose to
// select nothing.
int Win32ComboBox::SetCurSel(int index) {
  if (!Valid(index)) {
    ::SendMessageW(m_combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return kError;
  }
  return static_cast<int>(::SendMessageW(m_combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
}

std::u16string Win32ComboBox::GetLBText(int index) const {
  if (!Valid(index)) return {};
  const auto length = static_cast<int>(::SendMessageW(m_combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
  if (length <= 0) return {};
  // One unit more than the reported length, because CB_GETLBTEXT writes a terminator too.
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  const auto got = static_cast<int>(
      ::SendMessageW(m_combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data())));
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

bool Win32ComboBox::SetItemData(int index, std::uint32_t data) {
  if (!Valid(index)) return false;
  return ::SendMessageW(m_combo, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)) != CB_ERR;
}

// An invalid index gives kError as an unsigned number, which looks the same as an entry holding
// that value as its data.
std::uint32_t Win32ComboBox::GetItemData(int index) const {
  if (!Valid(index)) return static_cast<std::uint32_t>(kError);
  return static_cast<std::uint32_t>(::SendMessageW(m_combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

bool Win32ComboBox::SetItemToolTip(int index, const std::u16string& text) {
  if (!Valid(index)) return false;
  m_tips[static_cast<std::size_t>(index)] = text;
  return true;
}

std::u16string Win32ComboBox::ToolTip(int index) const {
  return Valid(index) ? m_tips[static_cast<std::size_t>(index)] : std::u16string();
}

void Win32ComboBox::FitDropDown() {
  HDC dc = ::GetDC(m_combo);
  // A DC from GetDC starts with the system font, so the box's own font has to be selected or the
  // widths would be wrong.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(m_combo, WM_GETFONT, 0, 0)));
  int widest = 0;
  for (int i = 0; i < GetCount(); ++i) {
    const std::u16string text = GetLBText(i);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, W(text), static_cast<int>(text.size()), &size);
    widest = std::max<int>(widest, size.cx);
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(m_combo, dc);
  RECT box{};
  ::GetWindowRect(m_combo, &box);
  // The list is at least as wide as the box. With a box of 150, a widest text of 180 and a scroll
  // bar of 17 the width is 180 + 17 + 16 = 213.
  const int width = std::max<int>(box.right - box.left, widest + ::GetSystemMetrics(SM_CXVSCROLL) + 16);
  ::SendMessageW(m_combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
}

// --- Edit, cursor --------------------------------------------------------------

std::u16string Win32Edit::GetWindowText() const { return WindowText(m_edit); }
void Win32Edit::SetWindowText(const std::u16string& text) { ::SetWindowTextW(m_edit, W(text)); }

void Win32WaitCursor::Begin() {
  if (m_depth++ == 0) ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

void Win32WaitCursor::End() {
  // An End without a Begin is ignored, so the depth can't go negative and swallow a later Begin.
  if (m_depth == 0) return;
  if (--m_depth == 0) {
    // The pointer gets the shape of the window under it again.
    POINT at{};
    ::GetCursorPos(&at);
    ::SetCursorPos(at.x, at.y);
  }
}

// --- Message boxes -------------------------------------------------------------

void Win32MessageBox::ShowOk(const std::u16string& text) {
  ::MessageBoxW(m_owner, W(text), W(kAppCaption), MB_OK | MB_ICONWARNING);
}

void Win32MessageBox::ShowInfo(const std::u16string& text) {
  ::MessageBoxW(m_owner, W(text), W(kAppCaption), MB_OK | MB_ICONINFORMATION);
}

bool Win32MessageBox::AskYesNo(const std::u16string& text) {
  return ::MessageBoxW(m_owner, W(text), W(kAppCaption), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

SaveChoice Win32MessageBox::AskSaveDiscardCancel(const std::u16string& text) {
  constexpr int kSave = 100, kDiscard = 101;
  // Both texts stay in named locals because the button array holds bare pointers into them until
  // the dialog closes.
  const std::u16string save = m_translate("DialogTemplate", u"&Save");
  const std::u16string discard = m_translate("Win32Window", FLOPDEX_TR("Win32Window", "&Discard"));
  const TASKDIALOG_BUTTON buttons[] = {{kSave, W(save)}, {kDiscard, W(discard)}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = m_owner;
  // TDF_USE_HICON_MAIN makes the dialog read hMainIcon as an icon handle; the field shares its
  // storage with a resource name.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW | TDF_USE_HICON_MAIN;
  config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
  config.pszWindowTitle = W(kAppCaption);
  config.hMainIcon = ::LoadIconW(nullptr, IDI_QUESTION);
  config.pszContent = W(text);
  config.cButtons = 2;
  config.pButtons = buttons;
  config.nDefaultButton = kSave;
  int pressed = IDCANCEL;
  if (FAILED(::TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) {
    // Without the task dialog (no common controls 6): Yes saves, No discards.
    const int answer = ::MessageBoxW(m_owner, W(text), W(kAppCaption), MB_YESNOCANCEL | MB_ICONQUESTION);
    return answer == IDYES ? SaveChoice::Save : answer == IDNO ? SaveChoice::Discard : SaveChoice::Cancel;
  }
  // Escape and closing the dialog report IDCANCEL, so whatever isn't clearly Save or Discard ends
  // as Cancel.
  return pressed == kSave ? SaveChoice::Save : pressed == kDiscard ? SaveChoice::Discard : SaveChoice::Cancel;
}

}  // namespace flopdex
