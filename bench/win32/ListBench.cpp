// flopdex-win32listbench: the Win32 list's figures for the ADF list of a big
// stick, on a real list view (under wine: in a virtual desktop on Xvfb).
//
//   flopdex-win32listbench [RUNS]
//
// A list view of template 102's ADF list, 15,000 rows as a stick of 1,000
// folders gives them (index, "Game 0042 (Disk 2 of 3).adf", "ROOT\set 12-03
// d\"), then, each with the repaint it causes:
//   fill    the 15,000 rows appended in one change;
//   marks   a mark on every row (in one change, as the marks of a load);
//   filter  each keystroke of a folder's name typed into the filter and
//           taken back key by key;
//   sort    a sort by Filename, Filepath and Index.
// Each figure is the median (and for filter and sort the slowest) of RUNS runs
// (default 9). Prints a Markdown table. A benchmark, not a test.

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "resources/Templates.h"
#include "ui/win32/DialogBuilder.h"
#include "ui/win32/Win32ListCtrl.h"

namespace {

using flopdex::CListCtrl;
using flopdex::ListRow;
using flopdex::Win32ListCtrl;

flopdex::Win32ListCtrl* g_list = nullptr;

INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_NOTIFY && g_list != nullptr) {
    LRESULT result = 0;
    if (g_list->OnNotify(*reinterpret_cast<const NMHDR*>(lParam), result)) {
      ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
      return TRUE;
    }
  }
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

double Now() {
  LARGE_INTEGER count, frequency;
  ::QueryPerformanceCounter(&count);
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void Pump(HWND window) {
  ::UpdateWindow(window);
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

std::u16string Digits(int value, int width) {
  std::u16string text;
  for (char c : std::to_string(value)) text += static_cast<char16_t>(c);
  while (static_cast<int>(text.size()) < width) text.insert(text.begin(), u'0');
  return text;
}

std::vector<ListRow> StickRows() {
  std::vector<ListRow> rows;
  for (int i = 0; i < 15000; ++i) {
    const int folder = i / 15;
    std::u16string name = u"Game ";
    name += Digits(i / 3, 4);
    name += u" (Disk ";
    name += Digits(i % 3 + 1, 1);
    name += u" of 3).adf";
    std::u16string path = u"ROOT\\set ";
    path += Digits(folder % 12 + 1, 2);
    path += u"-";
    path += Digits(folder % 28 + 1, 2);
    path += u" ";
    path += static_cast<char16_t>(u'a' + folder % 26);
    path += u"\\";
    rows.push_back(ListRow{{Digits(i + 1, 5), name, path}, static_cast<std::uint32_t>(i)});
  }
  return rows;
}

struct Figures {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  double Median() {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
  }
  double Slowest() { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  const flopdex::Win32DialogTemplate tpl(flopdex::MainDialogTemplate(),
                                         [](std::u16string_view text) { return std::u16string(text); });
  HWND dialog = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), tpl.Get(), nullptr, Proc, 0);
  if (dialog == nullptr) {
    std::fprintf(stderr, "no window (error %lu)\n", ::GetLastError());
    return 1;
  }
  HWND listWindow = ::GetDlgItem(dialog, flopdex::IDC_LIST_ADFS);
  ::SetWindowPos(listWindow, nullptr, 10, 10, 700, 500, SWP_NOZORDER);
  ::ShowWindow(dialog, SW_SHOW);
  Figures fill, marks, filter, sort;
  const std::u16string typed = u"set 12-03 d";
  for (int run = 0; run < runs; ++run) {
    auto list = std::make_unique<Win32ListCtrl>(listWindow, 96);
    g_list = list.get();
    list->SetSortable(true);
    list->InsertColumn(0, u"Index", flopdex::CListCtrl::kAutosizeUseHeader);
    list->InsertColumn(1, u"Filename", 250);
    list->InsertColumn(2, u"Filepath", 150);
    Pump(dialog);
    std::vector<ListRow> rows = StickRows();
    double start = Now();
    list->AppendRows(std::move(rows));
    Pump(dialog);
    fill.Add(Now() - start);

    start = Now();
    list->SetRedraw(false);
    for (int r = 0; r < list->GetItemCount(); ++r) {
      list->SetRowMark(r, r % 7 == 0 ? CListCtrl::RowMark::InUse : CListCtrl::RowMark::None, u"In the slot list");
    }
    list->SetRedraw(true);
    Pump(dialog);
    marks.Add(Now() - start);

    for (std::size_t n = 1; n <= typed.size() * 2; ++n) {
      const std::size_t length = n <= typed.size() ? n : typed.size() * 2 - n;
      start = Now();
      list->SetRowFilter(typed.substr(0, length), {1, 2});
      Pump(dialog);
      filter.Add(Now() - start);
    }
    for (int column : {1, 2, 0}) {
      start = Now();
      list->Sort(column, false);
      Pump(dialog);
      sort.Add(Now() - start);
    }
    g_list = nullptr;
    list->DeleteAllItems();
    for (int c = 2; c >= 0; --c) list->DeleteColumn(c);
  }
  std::printf("| Win32 list, 15,000 rows | ms |\n|---|---|\n");
  std::printf("| fill, median | %.1f |\n", fill.Median());
  std::printf("| marks on every row, median | %.1f |\n", marks.Median());
  std::printf("| filter keystroke, median | %.1f |\n", filter.Median());
  std::printf("| filter keystroke, slowest | %.1f |\n", filter.Slowest());
  std::printf("| sort by a column, median | %.1f |\n", sort.Median());
  std::printf("| sort by a column, slowest | %.1f |\n", sort.Slowest());
  std::fflush(stdout);
  ::DestroyWindow(dialog);
  return 0;
}
