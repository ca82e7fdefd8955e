/*
 * Builds two modal dialogs from templates held in memory and runs them with
 * DialogBoxIndirectParamW. Each entry function keeps the template and a state struct on its own
 * stack and passes the state's address as the init parameter; this holds because the modal call
 * returns only after the dialog has ended. The dialog procedures do the layout in WM_INITDIALOG:
 * they convert dialog units to pixels, place the controls and size the window once its extent is
 * known. The chooser also stores the state pointer in its window, since later messages need the
 * list and write the result there.
 */
#include "app/win32/AboutBox.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "app/win32/Texts.h"
#include "common/Translate.h"
#include "resources/Templates.h"
#include "ui/win32/DialogBuilder.h"
#include "ui/win32/Win32Controls.h"
#include "ui/win32/Win32ListCtrl.h"

namespace flopdex {
namespace {

// The cast relies on wchar_t having 16 bits, as on Windows. The pointer is good only while `text`
// lives unchanged, so a temporary may be passed only within one call expression.
const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The window's keys, as `man flopdex` lists them.
constexpr char16_t kKeys[] =
    u"Keys:\n"
    u"Enter, Insert: add the selected images to the slot list\n"
    u"Shift+Enter: add the image as Disk B (HXCSDFE.CFG)\n"
    u"Delete: remove the selected slots\n"
    u"Alt+Up, Alt+Down: move the selected slots\n"
    u"Ctrl+Z, Ctrl+Y: undo, redo\n"
    u"F2: edit the name the emulator shows\n"
    u"Ctrl+F: filter the image list\n"
    u"Ctrl+S: save";

constexpr int kKeysId = 1200;

// MapDialogRect scales by the dialog's font, a quarter of the base width across and an eighth of
// the base height down. With base units of 8 by 16, 50 units across give 100 pixels and 14 units
// down give 28.
int Dlu(HWND dialog, int units, bool vertical) {
  RECT r{0, 0, units, units};
  ::MapDialogRect(dialog, &r);
  return vertical ? r.bottom : r.right;
}

SIZE TextSize(HWND control, const std::u16string& text, int maxWidth) {
  HDC dc = ::GetDC(control);
  // A DC from GetDC starts with the system font, so the control's own font must be selected or the
  // measured size would not fit what the control draws.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  // DT_CALCRECT draws nothing; it fits this rectangle to the text, narrower than `maxWidth` when
  // the lines are short and as high as all lines together.
  RECT r{0, 0, maxWidth, 0};
  ::DrawTextW(dc, W(text), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return SIZE{r.right, r.bottom};
}

// Puts the client area at `w` x `h`, centred over the owner.
void SizeClient(HWND dialog, int w, int h) {
  // AdjustWindowRectEx moves the left and top edges below zero to make room for the frame, so the
  // outer size must be taken as a difference of edges, not as `right` and `bottom`.
  RECT r{0, 0, w, h};
  ::AdjustWindowRectEx(&r, static_cast<DWORD>(::GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongW(dialog, GWL_EXSTYLE)));
  RECT owner{};
  HWND parent = ::GetWindow(dialog, GW_OWNER);
  // Without an owner, or if its rectangle can't be read, the dialog is centred in the work area
  // instead.
  if (parent == nullptr || !::GetWindowRect(parent, &owner)) ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &owner, 0);
  const int cw = r.right - r.left, ch = r.bottom - r.top;
  ::SetWindowPos(dialog, nullptr, owner.left + (owner.right - owner.left - cw) / 2,
                 owner.top + (owner.bottom - owner.top - ch) / 2, cw, ch, SWP_NOZORDER);
}

struct AboutState {
  const Win32DialogTemplate* tpl;
};

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // Points into RunAboutBox's stack frame. It is read in this message only, so it need not be
      // stored in the window.
      const auto& state = *reinterpret_cast<const AboutState*>(lParam);
      const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
      const std::u16string keys = WinTr(kAboutContext, kKeys);
      // The 10 by 10 size is a placeholder; the label gets its place once the template's labels
      // above it have been stacked.
      const HWND keysLabel = ::CreateWindowExW(0, L"Static", W(keys), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0,
                                               10, 10, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kKeysId)),
                                               nullptr, nullptr);
      ::SendMessageW(keysLabel, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      const int margin = Dlu(dialog, 7, false), marginY = Dlu(dialog, 7, true);
      const int iconSize = ::GetSystemMetrics(SM_CXICON);
      const int left = margin + iconSize + margin;
      const int lineGap = Dlu(dialog, 3, true);
      int y = marginY, widest = 0;
      const auto& controls = AboutDialogTemplate().controls;
      HWND ok = nullptr;
      // The index ties a template entry to its window through IdAt. Labels stack downwards in
      // template order, while OK is only remembered, because its place depends on the widest text
      // and the final height.
      for (std::size_t i = 0; i < controls.size(); ++i) {
        const HWND h = ::GetDlgItem(dialog, state.tpl->IdAt(i));
        if (controls[i].kind == ControlKind::Icon) {
          ::SetWindowPos(h, nullptr, margin, marginY, iconSize, iconSize, SWP_NOZORDER);
        } else if (controls[i].kind == ControlKind::Label) {
          const SIZE size = TextSize(h, WindowText(h), 4000);
          ::SetWindowPos(h, nullptr, left, y, size.cx, size.cy, SWP_NOZORDER);
          widest = std::max<int>(widest, size.cx);
          y += size.cy + lineGap;
        } else if (controls[i].id == IDOK) {
          ok = h;
        }
      }
      const SIZE keysSize = TextSize(keysLabel, keys, 4000);
      y += lineGap;
      ::SetWindowPos(keysLabel, nullptr, left, y, keysSize.cx, keysSize.cy, SWP_NOZORDER);
      widest = std::max<int>(widest, keysSize.cx);
      y += keysSize.cy + marginY;
      const int okW = Dlu(dialog, 50, false), okH = Dlu(dialog, 14, true);
      // With a margin of 14, an icon of 32 and a widest text of 300, `left` is 60 and the width
      // 374, unless the template's own width is larger.
      const int width = std::max(left + widest + margin, Dlu(dialog, AboutDialogTemplate().cx, false));
      if (ok != nullptr) ::SetWindowPos(ok, nullptr, width - margin - okW, y, okW, okH, SWP_NOZORDER);
      SizeClient(dialog, width, y + okH + marginY);
      // Relies on the icon being the template's first control. LR_SHARED leaves the loaded icon to
      // the system, so nothing here destroys it.
      if (HWND icon = ::GetDlgItem(dialog, state.tpl->IdAt(0))) {
        auto* image = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconResource),
                                                      IMAGE_ICON, iconSize, iconSize, LR_SHARED));
        ::SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(image), 0);
      }
      return TRUE;
    }
    case WM_COMMAND:
      // The dialog manager sends IDCANCEL for Escape too, even without a Cancel button.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) ::EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    case WM_CLOSE:
      ::EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

// The chooser: a label, a list of one column, OK and Cancel.
constexpr int kChooserList = 1300;
// ChooserProc repeats these sizes (260, 8, 120, 50, 14) when it places the controls, so the two
// must be changed together.
constexpr ControlTemplate kChooserControls[] = {
    {kIdStatic, ControlKind::Label, u"", 260, 8, 0},
    {kChooserList, ControlKind::ListView, u"", 260, 120, style::kReport | style::kBorder | style::kTabStop},
    {IDOK, ControlKind::DefPushButton, u"OK", 50, 14, style::kTabStop},
    {IDCANCEL, ControlKind::PushButton, FLOPDEX_TR("Win32Window", "Cancel"), 50, 14, style::kTabStop},
};
constexpr DialogTemplate kChooserDialog = {0, 274, 170, u"MS Shell Dlg", 8, u"", style::kSystemMenu, kChooserControls};

struct ChooserState {
  const Win32DialogTemplate* tpl;
  std::u16string title;
  std::u16string label;
  // Borrowed from ChooseFromList's caller, who stays blocked in the call while the dialog is open.
  const std::vector<std::u16string>* items;
  std::unique_ptr<Win32ListCtrl> list;
  // Written only on OK, so every other way out, a dialog that could not be created included,
  // reports -1.
  int chosen = -1;
};

INT_PTR CALLBACK ChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored the pointer, which is why that case sets `state` again
  // from lParam.
  auto* state = reinterpret_cast<ChooserState*>(::GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      state = reinterpret_cast<ChooserState*>(lParam);
      ::SetWindowTextW(dialog, W(state->title));
      const HWND label = ::GetDlgItem(dialog, state->tpl->IdAt(0));
      ::SetWindowTextW(label, W(state->label));
      const int m = Dlu(dialog, 7, false), my = Dlu(dialog, 7, true);
      const int w = Dlu(dialog, 260, false), lh = Dlu(dialog, 8, true), listH = Dlu(dialog, 120, true);
      // The buttons are placed from the right edge of the list. With m 14, w 520, bw 100 and gap
      // 8, Cancel starts at 434 and OK at 326.
      const int bw = Dlu(dialog, 50, false), bh = Dlu(dialog, 14, true), gap = Dlu(dialog, 4, false);
      ::SetWindowPos(label, nullptr, m, my, w, lh, SWP_NOZORDER);
      const HWND listWindow = ::GetDlgItem(dialog, kChooserList);
      ::SetWindowPos(listWindow, nullptr, m, my + lh + gap, w, listH, SWP_NOZORDER);
      const int by = my + lh + gap + listH + my;
      ::SetWindowPos(::GetDlgItem(dialog, IDCANCEL), nullptr, m + w - bw, by, bw, bh, SWP_NOZORDER);
      ::SetWindowPos(::GetDlgItem(dialog, IDOK), nullptr, m + w - 2 * bw - gap, by, bw, bh, SWP_NOZORDER);
      SizeClient(dialog, w + 2 * m, by + bh + my);
      HDC dc = ::GetDC(dialog);
      const int dpi = ::GetDeviceCaps(dc, LOGPIXELSX);
      ::ReleaseDC(dialog, dc);
      state->list = std::make_unique<Win32ListCtrl>(listWindow, dpi);
      ::SetWindowLongPtrW(listWindow, GWL_STYLE, ::GetWindowLongPtrW(listWindow, GWL_STYLE) | LVS_NOCOLUMNHEADER | LVS_SINGLESEL);
      // The width is given in 96-DPI pixels: at 144 DPI a list of 520 pixels counts as 347, and
      // the column gets 323.
      state->list->InsertColumn(0, u"", ::MulDiv(w, 96, dpi) - 24);
      std::vector<ListRow> rows;
      for (const auto& item : *state->items) rows.push_back(ListRow{{item}, 0});
      state->list->AppendRows(std::move(rows));
      if (!state->items->empty()) {
        state->list->SetItemState(0, CListCtrl::kStateSelected | CListCtrl::kStateFocused,
                                  CListCtrl::kStateSelected | CListCtrl::kStateFocused);
      }
      ::SetFocus(listWindow);
      // FALSE keeps the focus set just above; TRUE would let the dialog manager move it to its
      // default control.
      return FALSE;
    }
    case WM_NOTIFY: {
      // The list view can notify its parent before the wrapper around it exists.
      if (state == nullptr || !state->list) return FALSE;
      const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
      LRESULT result = 0;
      // Goes through the IDOK command, so that the selection is read in one place.
      if (header.code == NM_DBLCLK) {
        ::SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        return TRUE;
      }
      // A dialog procedure's return value only says whether the message was handled; the answer to
      // the notification itself travels in DWLP_MSGRESULT.
      if (!state->list->OnNotify(header, result)) return FALSE;
      ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        state->chosen = state->list->GetNextItem(-1, CListCtrl::kNextSelected);
        ::EndDialog(dialog, IDOK);
      } else if (LOWORD(wParam) == IDCANCEL) {
        ::EndDialog(dialog, IDCANCEL);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void RunAboutBox(HINSTANCE instance, HWND owner) {
  const Win32DialogTemplate tpl(AboutDialogTemplate(), [](std::u16string_view text) { return WinTr(kTemplateContext, text); });
  AboutState state{&tpl};
  ::DialogBoxIndirectParamW(instance, tpl.Get(), owner, AboutProc, reinterpret_cast<LPARAM>(&state));
}

int ChooseFromList(HINSTANCE instance, HWND owner, const std::u16string& title, const std::u16string& label,
                   const std::vector<std::u16string>& items) {
  // "OK" is looked up in the templates' context, the other texts in the one that FLOPDEX_TR names
  // for "Cancel" above.
  const Win32DialogTemplate tpl(kChooserDialog, [](std::u16string_view text) {
    return text == u"OK" ? WinTr(kTemplateContext, text) : WinTr("Win32Window", text);
  });
  ChooserState state{&tpl, title, label, &items, nullptr, -1};
  ::DialogBoxIndirectParamW(instance, tpl.Get(), owner, ChooserProc, reinterpret_cast<LPARAM>(&state));
  return state.chosen;
}

}  // namespace flopdex
