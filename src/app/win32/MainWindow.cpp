/*
 * Creates the main dialog, runs its message loop and turns commands, keys, menus, timers and mouse
 * drags into calls on a SlotListEditor, whose handlers in turn refresh title, buttons, hints and
 * layout. Loader threads put tasks into a locked queue that the window's thread empties. A busy
 * depth, raised while message boxes, dialogs or device waits are active, holds those tasks and
 * drive changes back until it is zero again; a drag puts off drive changes too. Closing first
 * stops the load, then takes the window handle out of the queue, then destroys the window.
 */
#include "app/win32/MainWindow.h"

#include <commctrl.h>
#include <dbt.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "app/core/AdfFill.h"
#include "app/win32/AboutBox.h"
#include "app/win32/StateLog.h"
#include "app/win32/Texts.h"
#include "resources/Templates.h"

namespace flopdex {
namespace {

// Valid only while `text` lives unchanged; the cast relies on the 16-bit wchar_t of Windows.
const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// Carries no data of its own: it only wakes the window's thread, which then takes the work from
// the Posted queue.
constexpr UINT kPostedMessage = WM_APP + 1;
// Setting a timer again under an id already in use restarts it instead of adding a second one. The
// drive and scroll timers build on that.
constexpr UINT_PTR kScanTimer = 1;
constexpr UINT_PTR kProgressTimer = 2;
constexpr UINT_PTR kAutoScrollTimer = 3;
constexpr UINT_PTR kDrivesTimer = 4;
constexpr UINT_PTR kDragRetryTimer = 5;
constexpr UINT kScanTimerMs = 100;
constexpr UINT kProgressMs = 100;
constexpr UINT kAutoScrollMs = 50;
// Volumes come and go in bursts (a stick with several partitions, a removal
// that tells each letter): the window looks once the burst is over.
constexpr UINT kDrivesSettleMs = 300;
constexpr UINT kDragRetryMs = 250;
// The drag picture sits below and right of the pointer, so that it never
// hides the insertion line at the pointer.
constexpr int kDragPictureOffset = 12;

// The commands of the keys and the context menus.
enum Command : int {
  // The commands share OnCommand's switch with the control ids, so no value may occur in both. The
  // names below count on from this one.
  kCmdAdd = 40001,
  kCmdAddAsDiskB,
  kCmdRemove,
  kCmdMoveUp,
  kCmdMoveDown,
  kCmdFixNames,
  kCmdRelink,
  kCmdRestore,
  kCmdUndo,
  kCmdRedo,
  kCmdSave,
  kCmdFind,
  kCmdEditName,
};
// Ids of the controls created in code; the others come from the template.
constexpr int kFilterId = 1100;
constexpr int kNoticeId = 1101;
constexpr int kNameEditId = 1102;

// The high bit means held down. GetKeyState gives the state as of the message being handled, so a
// key released since then still counts for its shortcut.
bool KeyDown(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

}  // namespace

// The tasks a load's thread posts; the window's thread runs them. The window
// drops its pointer when it goes, so that later posts only queue.
struct MainWindow::Posted {
  // Guards both fields below. A thread must test the handle and post to it under one lock, or the
  // window could go between the two steps.
  std::mutex mutex;
  // Null before Run has created the window and again once it closes; tasks queued meanwhile post
  // no message.
  HWND hwnd = nullptr;
  std::deque<std::function<void()>> tasks;
};

// The window's message boxes, counted as running actions while they are open.
class MainWindow::BusyMessages final : public IMessageBox {
 public:
  BusyMessages(MainWindow& window, IMessageBox& inner) : m_window(window), m_inner(inner) {}
  void ShowOk(const std::u16string& text) override {
    // Raised before the box opens, because the box runs its own message loop, in which posted
    // tasks and drive changes still arrive.
    const Scope busy(m_window, u"ok", text);
    m_inner.ShowOk(text);
  }
  void ShowInfo(const std::u16string& text) override {
    const Scope busy(m_window, u"info", text);
    m_inner.ShowInfo(text);
  }
  bool AskYesNo(const std::u16string& text) override {
    const Scope busy(m_window, u"yesno", text);
    // The Scope ends after the answer is known but before the caller gets it. If this was the
    // outermost busy action, held tasks run in between, so a caller must expect the editor's state
    // to have moved on.
    return m_inner.AskYesNo(text);
  }
  SaveChoice AskSaveDiscardCancel(const std::u16string& text) override {
    const Scope busy(m_window, u"savediscardcancel", text);
    return m_inner.AskSaveDiscardCancel(text);
  }

 private:
  struct Scope {
    Scope(MainWindow& w, std::u16string_view kind, const std::u16string& text) : window(w) {
      window.EnterBusy();
      if (window.m_log) window.m_log->Box(kind, text);
    }
    ~Scope() {
      // The log entry is cleared first, since LeaveBusy may run held tasks that open a box and log
      // it themselves.
      if (window.m_log) window.m_log->Box(u"", u"");
      window.LeaveBusy();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    // The Scope keeps its own reference, as a nested struct has no access to the outer object's
    // members.
    MainWindow& window;
  };
  MainWindow& m_window;
  IMessageBox& m_inner;
};

// No window exists yet: the message box starts without an owner and gets it in OnInit, and the
// editor and the control wrappers are made there too.
MainWindow::MainWindow(HINSTANCE instance, DialogServices& services, AdfListFiller fillAdfList)
    : m_instance(instance),
      m_services(services),
      m_fillAdfList(std::move(fillAdfList)),
      m_template(MainDialogTemplate(), [](std::u16string_view text) { return WinTr(kTemplateContext, text); }),
      m_messages(std::make_unique<Win32MessageBox>(nullptr, WinTr)),
      m_posted(std::make_shared<Posted>()) {
  // Wraps m_messages by reference, so that object must exist first and stay as long as the wrapper
  // is used.
  m_busyMessages = std::make_unique<BusyMessages>(*this, *m_messages);
  if (std::unique_ptr<StateLog> log = StateLog::FromEnvironment()) m_log = std::move(log);
}

MainWindow::~MainWindow() {
  {
    // From here on a loader thread that finishes late only adds to the queue, which its shared
    // pointer keeps alive.
    const std::lock_guard<std::mutex> lock(m_posted->mutex);
    m_posted->hwnd = nullptr;
  }
  m_editor.reset();  // its loads stop and end before the controls go
  if (m_hwnd != nullptr) ::DestroyWindow(m_hwnd);
  if (m_accelerators != nullptr) ::DestroyAcceleratorTable(m_accelerators);
  // These icons were loaded without LR_SHARED, so they belong to this object.
  if (m_bigIcon != nullptr) ::DestroyIcon(m_bigIcon);
  if (m_smallIcon != nullptr) ::DestroyIcon(m_smallIcon);
}

// Only remembers the address: OnInit installs the loader, so this has to be called before Run, and
// `drives` must still exist then.
void MainWindow::UseThreadedLoads(const DriveTable& drives) { m_threadedDrives = &drives; }

void MainWindow::InstallThreadedLoads(const DriveTable& drives) {
  // The callback captures this shared pointer and not `this`, so a thread that outlives the window
  // still finds a valid mutex and queue.
  std::shared_ptr<Posted> posted = m_posted;
  m_editor->SetAdfListLoader(MakeThreadedAdfLoader(drives, [posted](std::function<void()> task) {
    const std::lock_guard<std::mutex> lock(posted->mutex);
    posted->tasks.push_back(std::move(task));
    // Posted while the lock is held, so the handle can't be cleared between the test and the post.
    if (posted->hwnd != nullptr) ::PostMessageW(posted->hwnd, kPostedMessage, 0, 0);
  }));
}

// Scales by the dialog's font: with base units of 8 by 16, 14 units give 28 pixels on either axis.
// Needs m_hwnd, which DialogProc sets before OnInit.
int MainWindow::Dlu(int units, bool vertical) const {
  RECT r{0, 0, units, units};
  ::MapDialogRect(m_hwnd, &r);
  return vertical ? r.bottom : r.right;
}

// --- Start-up ------------------------------------------------------------------

int MainWindow::Run() {
  // WM_INITDIALOG is sent during this call, so OnInit has finished by the time it returns.
  m_hwnd = ::CreateDialogIndirectParamW(m_instance, m_template.Get(), nullptr, DialogProc,
                                        reinterpret_cast<LPARAM>(this));
  if (m_hwnd == nullptr) return 1;
  {
    // Tasks queued from now on also post a wake-up message.
    const std::lock_guard<std::mutex> lock(m_posted->mutex);
    m_posted->hwnd = m_hwnd;
  }
  ::ShowWindow(m_hwnd, SW_SHOW);
  // Once shown: the title of a shown window, and the start-up timer.
  UpdateTitle();
  ::SetTimer(m_hwnd, kScanTimer, kScanTimerMs, nullptr);
  if (m_log) m_log->Write();
  MSG msg;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error; the comparison ends the loop on both.
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Must come before IsDialogMessageW, which would take Enter, Escape and the arrow keys for its
    // own navigation.
    if (PreTranslate(msg)) continue;
    // A true result means the message has already been translated and dispatched, so it must not
    // go through the two calls below again.
    if (m_hwnd != nullptr && ::IsDialogMessageW(m_hwnd, &msg)) {
      if (m_log && m_editor) m_log->Write();
      continue;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
    if (m_log && m_editor && m_hwnd != nullptr) {
      m_log->Write();
    }
  }
  if (m_log) m_log->Closed();
  return 0;
}

INT_PTR CALLBACK MainWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    auto* window = reinterpret_cast<MainWindow*>(lParam);
    // Set here because CreateDialogIndirectParamW has not returned yet, while OnInit already needs
    // the handle.
    window->m_hwnd = hwnd;
    window->OnInit();
    return TRUE;
  }
  auto* window = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  // Messages sent before WM_INITDIALOG find no pointer yet and get the default handling.
  if (window == nullptr) return FALSE;
  return window->Handle(message, wParam, lParam);
}

// The window's DPI: GetDpiForWindow where the system has it (Windows 10
// 1607 on), else the screen's.
int WindowDpi(HWND hwnd) {
  using GetDpi = UINT(WINAPI*)(HWND);
  // Looked up by name at run time, so the program still starts where user32 lacks the function.
  // The static keeps the result, so the lookup is made once.
  static const auto get = reinterpret_cast<GetDpi>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  // 0 tells OnInit to ask the screen's DC instead.
  return get != nullptr ? static_cast<int>(get(hwnd)) : 0;
}

// The order matters: DPI and extra controls first, then the wrappers, then the editor that uses
// them, then its handlers, and placement and layout at the end. The log's source comes last, as
// Snapshot reads nearly all of it.
void MainWindow::OnInit() {
  m_dpi = WindowDpi(m_hwnd);
  if (m_dpi <= 0) {
    HDC dc = ::GetDC(m_hwnd);
    m_dpi = ::GetDeviceCaps(dc, LOGPIXELSX);
    ::ReleaseDC(m_hwnd, dc);
  }
  m_messages->SetOwner(m_hwnd);
  const int big = ::GetSystemMetrics(SM_CXICON), small = ::GetSystemMetrics(SM_CXSMICON);
  m_bigIcon = static_cast<HICON>(::LoadImageW(m_instance, MAKEINTRESOURCEW(kAppIconResource), IMAGE_ICON, big, big, 0));
  m_smallIcon =
      static_cast<HICON>(::LoadImageW(m_instance, MAKEINTRESOURCEW(kAppIconResource), IMAGE_ICON, small, small, 0));
  ::SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon));
  ::SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));

  const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(m_hwnd, WM_GETFONT, 0, 0));
  // Beside the template's controls: the line above the slot list that says
  // why the drive will not use the table, and the filter above the ADF list.
  m_notice = ::CreateWindowExW(0, L"Static", L"", WS_CHILD | SS_LEFT | SS_NOPREFIX, 0, 0, 10, 10, m_hwnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kNoticeId)), m_instance, nullptr);
  m_filter = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0,
                               0, 10, 10, m_hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFilterId)), m_instance,
                               nullptr);
  // Windows made with CreateWindowExW don't take over the dialog's font, unlike the template's
  // controls.
  for (HWND h : {m_notice, m_filter}) ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  const std::u16string cue = WinTr(kObjectContext, u"Filter");
  ::SendMessageW(m_filter, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(W(cue)));
  // Tab reaches the filter just before the ADF list.
  ::SetWindowPos(m_filter, Item(IDC_LIST_SLOTS), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  m_listSlots = std::make_unique<Win32ListCtrl>(Item(IDC_LIST_SLOTS), m_dpi);
  m_listAdfs = std::make_unique<Win32ListCtrl>(Item(IDC_LIST_ADFS), m_dpi);
  m_editAdfCount = std::make_unique<Win32Edit>(Item(IDC_EDIT_ADF_COUNT));
  m_editCfgChanges = std::make_unique<Win32Edit>(Item(IDC_EDIT_CFG_CHANGES));
  m_comboLastUsed = std::make_unique<Win32ComboBox>(Item(IDC_COMBO_LAST_USED), true);
  m_comboDrive = std::make_unique<Win32ComboBox>(Item(IDC_COMBO_DRIVE), false);
  // Hands the wrappers over by reference, so they have to outlive the editor; the destructor
  // resets the editor first for that reason.
  const DialogControls controls{*m_listSlots, *m_listAdfs, *m_editAdfCount, *m_editCfgChanges, *m_comboLastUsed,
                                *m_comboDrive};
  // The editor gets the counting message boxes, so each question it asks holds back posted tasks
  // and drive changes.
  m_editor = std::make_unique<SlotListEditor>(controls, m_services, *m_busyMessages, m_waitCursor, m_fillAdfList);
  m_editor->UpdateData(false);
  m_editor->InitLists();
  m_listAdfs->SetSortable(true);
  if (m_threadedDrives != nullptr) InstallThreadedLoads(*m_threadedDrives);
  // The handlers are set after InitLists has run, so the calls at the end of OnInit bring buttons
  // and hints up to date for the first time.
  m_editor->SetEntriesChangedHandler([this] {
    UpdateHints();
    m_comboDrive->FitDropDown();
  });
  // The flag passed in is ignored; both functions ask the editor for its present state.
  m_editor->SetModifiedHandler([this](bool) {
    UpdateTitle();
    UpdateActions();
  });
  m_editor->SetHistoryHandler([this] { UpdateActions(); });
  // The text goes in first because Layout reads it back from the control to measure the line's
  // height.
  m_editor->SetNoticeHandler([this] {
    ::SetWindowTextW(m_notice, W(m_editor->TableNotice()));
    Layout();
    UpdateActions();
  });
  m_editor->SetAdfLoadRunningHandler([this](bool running) {
    if (running) {
      ::SetTimer(m_hwnd, kProgressTimer, kProgressMs, nullptr);
    } else {
      ::KillTimer(m_hwnd, kProgressTimer);
      Layout();  // the notice line held its place while the load ran
    }
    UpdateHints();
  });

  // The window's keys that work wherever the focus is.
  ACCEL keys[] = {
      {FVIRTKEY | FCONTROL, 'Z', kCmdUndo},
      {FVIRTKEY | FCONTROL, 'Y', kCmdRedo},
      {FVIRTKEY | FCONTROL | FSHIFT, 'Z', kCmdRedo},
      {FVIRTKEY | FCONTROL, 'S', kCmdSave},
      {FVIRTKEY | FCONTROL, 'F', kCmdFind},
  };
  // PreTranslate applies this table. The keys that depend on the focused list are not in it but
  // are tested there one by one.
  m_accelerators = ::CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));

  // The template's size, centred on the screen's work area.
  RECT window{};
  ::GetWindowRect(m_hwnd, &window);
  MONITORINFO monitor{};
  // GetMonitorInfoW fails unless the size is filled in.
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT work = monitor.rcWork;
  // A window larger than the work area is cut down to it: at a work width of 1024, one of 1100
  // becomes 1024 and starts at the left edge.
  const int w = std::min<int>(window.right - window.left, work.right - work.left);
  const int h = std::min<int>(window.bottom - window.top, work.bottom - work.top);
  ::SetWindowPos(m_hwnd, nullptr, work.left + (work.right - work.left - w) / 2, work.top + (work.bottom - work.top - h) / 2,
                 w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  // Called outright, as SetWindowPos sends no WM_SIZE when the size stays the same.
  Layout();
  UpdateActions();
  UpdateHints();
  if (m_log) m_log->SetSource([this] { return Snapshot(); });
}

// Writes the window's state as lines of key=value in UTF-8 for the log. Rectangles and row centres
// are in screen coordinates, and the values are read from the controls and the editor at the time
// of the call.
std::string MainWindow::Snapshot() const {
  std::string out;
  auto line = [&](const std::string& key, const std::u16string& value) { out += key + "=" + WideToUtf8(value) + "\n"; };
  auto number = [](long long n) { return std::to_string(n); };
  auto rect = [&](const std::string& key, HWND h) {
    RECT r{};
    ::GetWindowRect(h, &r);
    out += key + "=" + number(r.left) + "," + number(r.top) + "," + number(r.right) + "," + number(r.bottom) + "\n";
  };
  line("title", WindowText(m_hwnd));
  out += "modified=" + number(m_editor->IsModified() ? 1 : 0) + "\n";
  out += std::string("table=") +
         (m_editor->State() == TableState::Loaded ? "loaded" : m_editor->State() == TableState::Failed ? "failed" : "none") +
         "\n";
  out += "dragging=" + number(m_editor->m_bDragging ? 1 : 0) + "\n";
  out += "busy=" + number(m_busyDepth) + "\n";
  out += "scanned=" + number(m_scanPending ? 0 : 1) + "\n";
  // Asks the button itself rather than the editor, so it shows what the user sees, also while a
  // device wait has disabled it.
  out += "save-enabled=" + number(::IsWindowEnabled(Item(IDOK)) ? 1 : 0) + "\n";
  out += "drive=" + number(m_comboDrive->GetCurSel()) + "\n";
  for (int i = 0; i < m_comboDrive->GetCount(); ++i) line("entry " + number(i), m_comboDrive->GetLBText(i));
  out += "lastused=" + number(m_comboLastUsed->GetCurSel()) + "\n";
  line("adfcount", m_editAdfCount->GetWindowText());
  line("cfgchanges", m_editCfgChanges->GetWindowText());
  line("notice", m_editor->TableNotice());
  line("filter", WindowText(m_filter));
  rect("rect slots", m_listSlots->Handle());
  rect("rect adfs", m_listAdfs->Handle());
  rect("rect filter", m_filter);
  for (int id : {IDOK, IDCANCEL, IDC_BUTTON_ABOUT, IDC_COMBO_DRIVE}) rect("rect " + number(id), Item(id));
  // Run once per list with a name prefix: "slot" gives the count as "slots=", the rows as "slot
  // 0=", "slot 1=", and the selection as "slot-selected=" with the row numbers joined by commas.
  auto list = [&](const std::string& name, const Win32ListCtrl& l) {
    out += name + "s=" + number(l.GetItemCount()) + "\n";
    out += name + "-insertmark=" + number(l.GetInsertMark()) + "\n";
    std::string selected;
    for (int r = 0; r < l.GetItemCount(); ++r) {
      std::u16string cells;
      for (int c = 0; c < l.GetColumnCount(); ++c) {
        if (c > 0) cells += u"|";
        cells += l.GetItemText(r, c);
      }
      line(name + " " + number(r), cells);
      if ((l.GetItemState(r, CListCtrl::kStateSelected)) != 0) {
        if (!selected.empty()) selected += ",";
        selected += number(r);
      }
      RECT at = l.RowRect(r);
      RECT client{};
      ::GetClientRect(l.Handle(), &client);
      // A row can be wider than the list, and its centre would then lie outside the part in view.
      at.right = std::min(at.right, client.right);
      // Only rows entirely in view get a position; one cut off at the bottom, or without a height,
      // gets no "-at" line.
      if (at.bottom > at.top && at.top >= 0 && at.bottom <= client.bottom) {
        // The middle of the row's part in view.
        POINT centre{(at.left + at.right) / 2, (at.top + at.bottom) / 2};
        ::ClientToScreen(l.Handle(), &centre);
        out += name + "-at " + number(r) + "=" + number(centre.x) + "," + number(centre.y) + "\n";
      }
    }
    out += name + "-selected=" + selected + "\n";
    std::u16string headings;
    for (int c = 0; c < l.GetColumnCount(); ++c) {
      if (c > 0) headings += u"|";
      headings += l.GetColumnHeading(c);
    }
    line(name + "-columns", headings);
  };
  list("slot", *m_listSlots);
  list("adf", *m_listAdfs);
  return out;
}

// --- Layout --------------------------------------------------------------------

void MainWindow::Layout() {
  // A WM_SIZE can arrive before OnInit has made the list wrappers.
  if (m_listSlots == nullptr) return;
  RECT client{};
  ::GetClientRect(m_hwnd, &client);
  const int margin = Dlu(7, false), marginY = Dlu(7, true);
  const int gap = Dlu(4, false), gapY = Dlu(3, true);
  const int rowH = Dlu(14, true), labelH = Dlu(8, true);
  const int width = client.right - 2 * margin;

  const auto& controls = MainDialogTemplate().controls;
  // The widths designed in the template serve as minimum sizes and as proportions. An id the
  // template lacks gives 0.
  auto templateWidth = [&](int id) {
    for (const ControlTemplate& c : controls) {
      if (c.id == id) return Dlu(c.cx, false);
    }
    return 0;
  };
  // Finds a label by its untranslated template text, ampersand included, since it has no constant
  // of its own here. A text changed in the template must be changed in `fields` as well.
  auto labelId = [&](std::u16string_view text) {
    for (std::size_t i = 0; i < controls.size(); ++i) {
      if (controls[i].text == text) return m_template.IdAt(i);
    }
    return 0;
  };
  // Measures the text now shown, so a longer translation widens its control.
  auto textWidth = [&](HWND h) {
    const std::u16string text = WindowText(h);
    HDC dc = ::GetDC(h);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(h, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, W(text), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(h, dc);
    return static_cast<int>(size.cx);
  };
  // The 10 units are room for the button's border on top of the text.
  auto buttonWidth = [&](int id) { return std::max(templateWidth(id), textWidth(Item(id)) + Dlu(10, false)); };

  // The moves are collected and applied together, which spares the window the intermediate states.
  // The 24 is only the starting capacity.
  HDWP defer = ::BeginDeferWindowPos(24);
  auto place = [&](HWND h, int x, int y, int cx, int cy) {
    // DeferWindowPos returns null on failure and the whole batch is then lost, so later calls are
    // skipped, and so is EndDeferWindowPos.
    if (h != nullptr && defer != nullptr) {
      defer = ::DeferWindowPos(defer, h, nullptr, x, y, std::max(cx, 0), std::max(cy, 0),
                               SWP_NOZORDER | SWP_NOACTIVATE);
    }
  };

  // Bottom: labels over their fields, the buttons of the table at the right.
  const int bottomH = rowH + gapY + rowH;
  // Both rows are reckoned from the bottom edge upwards, so extra height goes to the lists.
  const int row1 = client.bottom - marginY - rowH;
  const int row0 = row1 - gapY - rowH;
  struct Field {
    std::u16string_view label;
    int id;
  };
  const Field fields[] = {{u"ADFs Cou&nt:", IDC_EDIT_ADF_COUNT},
                          {u"Cfg c&hanges:", IDC_EDIT_CFG_CHANGES},
                          {u"&Last used ADF idx:", IDC_COMBO_LAST_USED},
                          {u"&Flash Drive:", IDC_COMBO_DRIVE}};
  const int removeW = buttonWidth(IDC_BUTTON_SAFE_REMOVAL);
  // The buttons stand in two columns of two, each column as wide as its wider button.
  const int col6 = std::max(buttonWidth(IDC_BUTTON_CLIPBOARD), buttonWidth(IDOK));
  const int col7 = std::max(buttonWidth(IDC_BUTTON_ABOUT), buttonWidth(IDCANCEL));
  int fixed = 0;
  for (const Field& f : {fields[0], fields[1]}) fixed += std::max(templateWidth(f.id), textWidth(Item(labelId(f.label))));
  // Seven columns (four fields, the removal button and two button columns) have six gaps between
  // them; the 14 units are extra room before the right-hand buttons.
  fixed += removeW + Dlu(14, false) + col6 + col7 + 6 * gap;
  // The combo boxes share the rest in the template's proportion, no narrower than ten characters.
  const int lastW = templateWidth(IDC_COMBO_LAST_USED), driveW = templateWidth(IDC_COMBO_DRIVE);
  // Below this minimum the columns no longer fit side by side; the combo boxes keep their width
  // instead of shrinking to nothing.
  const int rest = std::max(width - fixed, Dlu(80, false));
  int x = margin;
  for (const Field& f : fields) {
    const bool combo = f.id == IDC_COMBO_LAST_USED || f.id == IDC_COMBO_DRIVE;
    const HWND label = Item(labelId(f.label));
    // With 300 pixels to share and template widths of 60 and 120, the boxes get 100 and 200.
    // Multiplying before dividing keeps the integer rounding small.
    const int w = combo ? rest * (f.id == IDC_COMBO_LAST_USED ? lastW : driveW) / (lastW + driveW)
                        : std::max(templateWidth(f.id), textWidth(label));
    // Labels are lower than the row, so they are pushed down to sit right above their fields.
    place(label, x, row0 + rowH - labelH, w, labelH);
    // A combo box's height is its drop-down's: the field itself keeps the system's height.
    place(Item(f.id), x, row1, w, combo ? Dlu(14 + 120, true) : rowH);
    x += w + gap;
  }
  place(Item(IDC_BUTTON_SAFE_REMOVAL), x, row1, removeW, rowH);
  // Reckoned from the right edge, so these buttons stay there however wide the fields turn out.
  const int x7 = client.right - margin - col7;
  const int x6 = x7 - gap - col6;
  place(Item(IDC_BUTTON_CLIPBOARD), x6, row0, col6, rowH);
  place(Item(IDOK), x6, row1, col6, rowH);
  place(Item(IDC_BUTTON_ABOUT), x7, row0, col7, rowH);
  place(Item(IDCANCEL), x7, row1, col7, rowH);

  // Top: the two lists in the template's proportion, the notice and the filter above them.
  const int top = marginY;
  const int listsBottom = client.bottom - marginY - bottomH - Dlu(7, true);
  const int slotW = templateWidth(IDC_LIST_SLOTS), adfW = templateWidth(IDC_LIST_ADFS);
  // With 600 pixels and template widths of 200 and 100, the slot list gets 400. The 1 guards
  // against dividing by zero, and the right side takes what rounding leaves over.
  const int leftW = (width - gap) * slotW / std::max(slotW + adfW, 1);
  const int rightX = margin + leftW + gap;
  const int rightW = width - leftW - gap;
  int slotTop = top;
  const std::u16string notice = WindowText(m_notice);
  // When the editor wants the line held, the last measured height is used again, so the slot list
  // doesn't jump while the text is gone.
  const bool hold = m_editor->HoldsNoticeLine(::IsWindowVisible(m_notice) != FALSE);
  if (hold) {
    slotTop = top + m_noticeHeight + gapY;  // the line keeps its place, empty
  } else if (!notice.empty()) {
    // The width is fixed to that of the slot list, so the text wraps and only the height is
    // unknown.
    RECT measure{0, 0, leftW, 0};
    HDC dc = ::GetDC(m_notice);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(m_notice, WM_GETFONT, 0, 0)));
    ::DrawTextW(dc, W(notice), -1, &measure, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_notice, dc);
    // Kept as a member for later layouts that hold the line without having a text to measure.
    m_noticeHeight = static_cast<int>(measure.bottom);
    place(m_notice, margin, top, leftW, m_noticeHeight);
    slotTop = top + m_noticeHeight + gapY;
  }
  ::ShowWindow(m_notice, notice.empty() && !hold ? SW_HIDE : SW_SHOWNA);
  place(Item(IDC_LIST_SLOTS), margin, slotTop, leftW, listsBottom - slotTop);
  place(m_filter, rightX, top, rightW, rowH);
  place(Item(IDC_LIST_ADFS), rightX, top + rowH + gapY, rightW, listsBottom - top - rowH - gapY);
  if (defer != nullptr) ::EndDeferWindowPos(defer);
  // Has to follow EndDeferWindowPos, since only then do the lists have their new widths.
  m_listSlots->FitNameColumns();
  m_listAdfs->FitNameColumns();
  // Child areas the move uncovered are painted again, not left stale.
  ::RedrawWindow(m_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

// --- Messages ------------------------------------------------------------------

INT_PTR MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      Layout();
      return TRUE;
    case WM_GETMINMAXINFO: {
      auto& info = *reinterpret_cast<MINMAXINFO*>(lParam);
      // Given in dialog units, so the smallest size grows with the font.
      info.ptMinTrackSize.x = Dlu(360, false);
      info.ptMinTrackSize.y = Dlu(160, true);
      return TRUE;
    }
    case WM_DPICHANGED: {
      // Both lists learn the new DPI before the resize, whose WM_SIZE then lays them out with it.
      m_dpi = HIWORD(wParam);
      m_listSlots->SetDpi(m_dpi);
      m_listAdfs->SetDpi(m_dpi);
      // The system's proposal for the new DPI, taken as it is.
      const RECT& wanted = *reinterpret_cast<const RECT*>(lParam);
      ::SetWindowPos(m_hwnd, nullptr, wanted.left, wanted.top, wanted.right - wanted.left, wanted.bottom - wanted.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return TRUE;
    }
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return TRUE;
    case WM_NOTIFY: {
      LRESULT result = 0;
      // The handler's answer goes back through DWLP_MSGRESULT, as the return value only says
      // whether the message was handled.
      if (!OnNotify(*reinterpret_cast<const NMHDR*>(lParam), result)) return FALSE;
      ::SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, result);
      return TRUE;
    }
    case WM_CONTEXTMENU: {
      const auto list = reinterpret_cast<HWND>(wParam);
      // Other controls keep their own context menu, such as the one of an edit field.
      if (ListOf(list) == nullptr) return FALSE;
      OnContextMenu(list, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return TRUE;
    }
    case WM_TIMER:
      OnTimer(wParam);
      return TRUE;
    case WM_SETCURSOR:
      // TRUE as the message result stops the control under the pointer from setting its own cursor
      // over the hourglass.
      if (m_waitCursor.Shown()) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        ::SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      return FALSE;
    case WM_MOUSEMOVE:
      // While the window has the capture, positions outside it arrive too and can be negative;
      // GET_X_LPARAM keeps the sign, which LOWORD would lose.
      if (m_editor->m_bDragging) DragTo(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return TRUE;
    case WM_LBUTTONUP:
      if (m_editor->m_bDragging) {
        // EndDrag looks up the drop target at this position, so the release point has to replace
        // that of the last move.
        m_lastDragPos = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        EndDrag(true);
      }
      return TRUE;
    case WM_CAPTURECHANGED:
      // The capture went elsewhere (another window, Alt+Tab): no drop.
      if (m_editor->m_bDragging && !m_endingDrag) EndDrag(false);
      return TRUE;
    case WM_DEVICECHANGE: {
      const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
      // The event is tested first, because lParam points to a device header only for some events.
      // Each volume event restarts the timer: arrivals at 0, 100 and 200 ms lead to one look at
      // about 500 ms.
      if ((wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) && header != nullptr &&
          header->dbch_devicetype == DBT_DEVTYP_VOLUME) {
        ::SetTimer(m_hwnd, kDrivesTimer, kDrivesSettleMs, nullptr);
        if (m_log) m_log->Event(wParam == DBT_DEVICEARRIVAL ? u"volume arrived" : u"volume removed");
      }
      ::SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    case kPostedMessage:
      RunPosted();
      return TRUE;
    case WM_QUERYENDSESSION: {
      // During a device wait the end of the session is refused without a question; otherwise the
      // editor decides.
      const bool may = m_deviceWaits == 0 && m_editor->MayDropEdits();
      ::SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, may ? TRUE : FALSE);
      return TRUE;
    }
    case WM_CLOSE:
      TryClose();
      return TRUE;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return TRUE;
    default:
      return FALSE;
  }
}

void MainWindow::OnCommand(int id, int code, HWND control) {
  // Checked by handle before the switch. Losing the focus ends the edit and keeps the text; the
  // edit's other codes are swallowed here.
  if (m_nameEdit != nullptr && control == m_nameEdit) {
    if (code == EN_KILLFOCUS) EndNameEdit(true);
    return;
  }
  switch (id) {
    case IDOK:
      if (code == BN_CLICKED) Save();
      return;
    case IDCANCEL:
      // Escape in the filter empties it first; Escape or Close otherwise closes.
      if (::GetFocus() == m_filter && ::GetWindowTextLengthW(m_filter) > 0) {
        ::SetWindowTextW(m_filter, L"");
        return;
      }
      TryClose();
      return;
    case IDC_BUTTON_SAFE_REMOVAL:
      if (code == BN_CLICKED) m_editor->OnSafeRemoval();
      return;
    case IDC_BUTTON_CLIPBOARD:
      if (code == BN_CLICKED) CopyToClipboard();
      return;
    case IDC_BUTTON_ABOUT:
      if (code == BN_CLICKED) ShowAbout();
      return;
    case IDC_COMBO_DRIVE:
      // CBN_SELENDOK comes when the user accepts an entry, not for each one passed while the list
      // is open, nor when it is dismissed.
      if (code == CBN_SELENDOK && m_comboDrive->GetCurSel() >= 0) m_editor->OnDriveChosen();
      return;
    case IDC_COMBO_LAST_USED:
      if (code == CBN_SELENDOK) m_editor->OnLastUsedChanged();
      return;
    case kFilterId:
      // Emptying the filter with Escape also arrives here as EN_CHANGE and so brings all rows
      // back.
      if (code == EN_CHANGE) m_listAdfs->SetRowFilter(WindowText(m_filter), {kAdfNameColumn, kAdfPathColumn});
      return;
    case kCmdAdd:
      m_editor->AddSelectedAdfs(false);
      return;
    case kCmdAddAsDiskB:
      // Shift+Enter gets here without passing the greyed menu item, so the condition is tested
      // again.
      if (m_editor->CanAddAsDiskB()) m_editor->AddSelectedAdfs(true);
      return;
    case kCmdRemove:
      m_editor->RemoveSelectedSlots();
      return;
    case kCmdMoveUp:
      m_editor->MoveSelectedSlots(-1);
      return;
    case kCmdMoveDown:
      m_editor->MoveSelectedSlots(1);
      return;
    case kCmdFixNames:
      m_editor->FixSlotNames();
      return;
    case kCmdRelink:
      m_editor->Relink();
      return;
    case kCmdRestore:
      RestoreBackup();
      return;
    case kCmdUndo:
      m_editor->Undo();
      return;
    case kCmdRedo:
      m_editor->Redo();
      return;
    case kCmdSave:
      // Ctrl+S doesn't go through the Save button, so the condition that enables the button is
      // repeated here.
      if (m_editor->State() == TableState::Loaded && m_editor->IsModified()) Save();
      return;
    case kCmdFind:
      ::SetFocus(m_filter);
      ::SendMessageW(m_filter, EM_SETSEL, 0, -1);
      return;
    case kCmdEditName: {
      // With several rows selected, the first one is edited.
      const int row = m_listSlots->GetNextItem(-1, CListCtrl::kNextSelected);
      if (row >= 0) EditDisplayName(row);
      return;
    }
    default:
      return;
  }
}

// The keys of the lists and the filter, before the dialog manager takes
// Enter (the default button) and the arrows.
bool MainWindow::PreTranslate(MSG& msg) {
  if (m_hwnd == nullptr) return false;
  // The name edit comes first: Enter keeps the text, Escape drops it, and other keys go on to the
  // edit. Otherwise Enter would press the default button and Escape would close the window.
  if (m_nameEdit != nullptr && msg.hwnd == m_nameEdit && msg.message == WM_KEYDOWN) {
    if (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE) {
      EndNameEdit(msg.wParam == VK_RETURN);
      return true;
    }
    return false;
  }
  // Keys pressed together with Alt arrive as WM_SYSKEYDOWN, which the Alt+Up and Alt+Down moves
  // need.
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  if (msg.hwnd != m_hwnd && !::IsChild(m_hwnd, msg.hwnd)) return false;
  // No shortcut may start a second action while one is still running in a nested message loop.
  if (m_busyDepth > 0) return false;
  const auto key = static_cast<int>(msg.wParam);
  const bool shift = KeyDown(VK_SHIFT), control = KeyDown(VK_CONTROL), alt = KeyDown(VK_MENU);
  auto run = [&](int command) {
    OnCommand(command, 0, nullptr);
    // Alt with a key goes on to the system, which otherwise takes the
    // release of Alt for Alt alone (the window menu's key).
    return msg.message != WM_SYSKEYDOWN;
  };
  if (msg.hwnd == m_listAdfs->Handle()) {
    // Has to stand before the next test, which doesn't look at Shift and would take Shift+Enter
    // for a plain add.
    if (key == VK_RETURN && shift) return run(kCmdAddAsDiskB);
    if ((key == VK_RETURN || key == VK_INSERT) && !control && !alt) return run(kCmdAdd);
  }
  if (msg.hwnd == m_listSlots->Handle()) {
    if (key == VK_DELETE && !control && !alt && !shift) return run(kCmdRemove);
    if (key == VK_UP && (alt || control)) return run(kCmdMoveUp);
    if (key == VK_DOWN && (alt || control)) return run(kCmdMoveDown);
    if (key == VK_F2) return run(kCmdEditName);
    // Enter in a list never presses the default button (Save).
    if (key == VK_RETURN) return true;
  }
  if (msg.hwnd == m_filter && key == VK_RETURN) {
    // Enter in the filter goes to the first row shown, where the next Enter adds it.
    const int row = m_listAdfs->ShownRowCount() > 0 ? m_listAdfs->GetNextItem(-1, CListCtrl::kNextAll) : -1;
    // Walks on from the first row past those the filter hides and stops at the first one shown.
    // With no row shown it starts at -1, and the loop doesn't run.
    for (int r = row; r >= 0 && r < m_listAdfs->GetItemCount(); ++r) {
      if (m_listAdfs->IsRowFiltered(r)) continue;
      m_listAdfs->SelectOnly({r});
      m_listAdfs->SetItemState(r, CListCtrl::kStateFocused, CListCtrl::kStateFocused);
      m_listAdfs->EnsureVisible(r, false);
      m_listAdfs->SetFocus();
      break;
    }
    return true;
  }
  // The window's keys; in the filter, the edit's own undo comes first.
  if (msg.hwnd == m_filter && control && key == 'Z') return false;
  // Sends the command as WM_COMMAND, so it ends in OnCommand like the others.
  if (m_accelerators != nullptr && ::TranslateAcceleratorW(m_hwnd, m_accelerators, &msg) != 0) return true;
  return false;
}

bool MainWindow::OnNotify(const NMHDR& header, LRESULT& result) {
  // Notifications from any other control are left to the default handling.
  Win32ListCtrl* list = ListOf(header.hwndFrom);
  if (list == nullptr) return false;
  switch (header.code) {
    case LVN_BEGINDRAG: {
      const auto& begin = reinterpret_cast<const NMLISTVIEW&>(header);
      const int row = list->HitTest(ListPoint{begin.ptAction.x, begin.ptAction.y});
      // A drag that starts beside the rows has nothing to carry.
      if (row >= 0) BeginDrag(*list, row);
      result = 0;
      return true;
    }
    case NM_DBLCLK: {
      const auto& click = reinterpret_cast<const NMITEMACTIVATE&>(header);
      // A double click on the display name edits it in place; any other goes to the editor. A
      // negative column means the list shows no such column at present.
      if (list == m_listSlots.get() && click.iItem >= 0 && click.iSubItem == m_editor->DisplayNameColumn() &&
          m_editor->DisplayNameColumn() >= 0) {
        const int row = list->HitTest(ListPoint{click.ptAction.x, click.ptAction.y});
        if (row >= 0) {
          EditDisplayName(row);
          return true;
        }
      }
      m_editor->OnDoubleClick(*list);
      return true;
    }
    case LVN_ITEMCHANGED:
    case LVN_ODSTATECHANGED: {
      // The wrapper handles the change first, so UpdateActions sees the state after it.
      const bool handled = list->OnNotify(header, result);
      UpdateActions();
      return handled;
    }
    default:
      return list->OnNotify(header, result);
  }
}

void MainWindow::OnContextMenu(HWND hwnd, POINT screen) {
  Win32ListCtrl* list = ListOf(hwnd);
  if (list == nullptr || m_editor->m_bDragging) return;
  // Windows passes -1, -1 when the menu was called up without the mouse. With no row selected, the
  // empty rectangle puts the menu at the list's top left, 8 pixels in.
  if (screen.x == -1 && screen.y == -1) {
    // From the keyboard (Shift+F10, the menu key): at the focused row.
    const int row = list->GetNextItem(-1, CListCtrl::kNextSelected);
    RECT r = row >= 0 ? list->RowRect(row) : RECT{};
    screen = POINT{r.left + 8, r.bottom};
    ::ClientToScreen(hwnd, &screen);
  }
  HMENU menu = ::CreatePopupMenu();
  // The text is translated, the key name isn't; the tab sets the key apart in a column at the
  // right.
  auto add = [&](int command, std::u16string_view text, std::u16string_view key, bool enabled) {
    std::u16string item = WinTr(kWindowContext, text);
    if (!key.empty()) {
      item += u"\t";
      item += key;
    }
    ::AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), static_cast<UINT_PTR>(command), W(item));
  };
  const bool adfRows = m_listAdfs->GetSelectedCount() > 0;
  const bool slotRows = m_listSlots->GetSelectedCount() > 0;
  if (list == m_listAdfs.get()) {
    add(kCmdAdd, u"&Add to Slot List", u"Enter", adfRows);
    add(kCmdAddAsDiskB, u"Add as &Disk B", u"Shift+Enter", m_editor->CanAddAsDiskB());
  } else {
    add(kCmdRemove, u"&Remove from Slot List", u"Del", slotRows);
    add(kCmdMoveUp, u"Move &Up", u"Alt+Up", slotRows);
    add(kCmdMoveDown, u"Move &Down", u"Alt+Down", slotRows);
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    add(kCmdFixNames, u"&Fix Slot Names", u"", m_editor->CanFixSlotNames());
    add(kCmdRelink, u"Re-&link", u"", m_editor->CanRelink());
    add(kCmdRestore, u"Restore an earlier table\u2026", u"", m_editor->State() == TableState::Loaded);
  }
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  const EditHistory& history = m_editor->History();
  // With a step to undo, its translated name is put into the text; otherwise the bare word is
  // shown greyed.
  const std::u16string undo = history.CanUndo()
                                  ? FormatText(WinTr(kWindowContext, u"&Undo %1"), {Tr(history.UndoName())})
                                  : WinTr(kWindowContext, u"&Undo");
  const std::u16string redo = history.CanRedo()
                                  ? FormatText(WinTr(kWindowContext, u"&Redo %1"), {Tr(history.RedoName())})
                                  : WinTr(kWindowContext, u"&Redo");
  ::AppendMenuW(menu, MF_STRING | (history.CanUndo() ? MF_ENABLED : MF_GRAYED), kCmdUndo, W(undo + u"\tCtrl+Z"));
  ::AppendMenuW(menu, MF_STRING | (history.CanRedo() ? MF_ENABLED : MF_GRAYED), kCmdRedo, W(redo + u"\tCtrl+Y"));
  if (m_log) m_log->Event(u"menu");
  // TPM_RETURNCMD returns the command instead of sending it, and 0 if the menu was dismissed. The
  // menu is thus destroyed before the command runs.
  const int chosen = static_cast<int>(
      ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hwnd, nullptr));
  ::DestroyMenu(menu);
  if (chosen != 0) OnCommand(chosen, 0, nullptr);
}

void MainWindow::OnTimer(UINT_PTR id) {
  switch (id) {
    // Windows timers repeat until they are killed, so this one stops itself on its first tick.
    case kScanTimer:
      ::KillTimer(m_hwnd, kScanTimer);
      // Until now OnDrivesChanged returned at once; from here on a change of drives is followed
      // up.
      m_scanPending = false;
      m_editor->OnScanTimer();
      UpdateActions();
      UpdateHints();
      return;
    case kProgressTimer:
      m_editor->ShowAdfLoadProgress();
      UpdateHints();
      return;
    case kAutoScrollTimer: {
      // Also ends the timer if the drag is over or the pointer has left the edge.
      if (!m_editor->m_bDragging || m_scrollList == nullptr) {
        ::KillTimer(m_hwnd, kAutoScrollTimer);
        return;
      }
      // Compared after scrolling: at either end of the list the index stays the same and the drop
      // place needs no update.
      const int before = ListView_GetTopIndex(m_scrollList->Handle());
      RECT row{};
      // Row 0 serves only for its height. One tick scrolls by one row, up or down by the sign of
      // the direction, and by at least a pixel if no height was read.
      ListView_GetItemRect(m_scrollList->Handle(), 0, &row, LVIR_BOUNDS);
      ImageList_DragShowNolock(FALSE);
      ListView_Scroll(m_scrollList->Handle(), 0, m_scrollDirection * std::max<int>(row.bottom - row.top, 1));
      ::UpdateWindow(m_scrollList->Handle());
      ImageList_DragShowNolock(TRUE);
      // The rows moved under the pointer: the drop place follows them.
      if (ListView_GetTopIndex(m_scrollList->Handle()) != before) DragTo(m_lastDragPos);
      return;
    }
    case kDrivesTimer:
      ::KillTimer(m_hwnd, kDrivesTimer);
      OnDrivesChanged();
      return;
    case kDragRetryTimer:
      ::KillTimer(m_hwnd, kDragRetryTimer);
      // The change may have been dealt with in the meantime, which clears the flag.
      if (m_drivesPending) OnDrivesChanged();
      return;
    default:
      return;
  }
}

// --- Ways out, buttons ---------------------------------------------------------

bool MainWindow::TryClose() {
  // While waiting, busy or dragging, the close is refused silently, as code further up the stack
  // is still using the window.
  if (m_deviceWaits > 0 || m_busyDepth > 0 || m_editor->m_bDragging) return false;
  // May ask the user, so it comes before anything is torn down; a refusal leaves the window as it
  // was.
  if (!m_editor->MayDropEdits()) return false;
  m_editor->StopAdfLoad();
  {
    // The handle goes before the window does, so no thread posts to a window that no longer
    // exists.
    const std::lock_guard<std::mutex> lock(m_posted->mutex);
    m_posted->hwnd = nullptr;
  }
  // Makes OnDrivesChanged return if it is still called while the window is being destroyed.
  m_closing = true;
  ::DestroyWindow(m_hwnd);
  return true;
}

void MainWindow::Save() {
  // The window closes only if OnSave reports true; otherwise it stays open with the edits in it.
  if (m_editor->OnSave()) TryClose();
}

void MainWindow::CopyToClipboard() {
  // CF_UNICODETEXT: the system makes the 8-bit forms for programs that ask for them.
  const std::u16string text = m_editor->BuildClipboardText();
  if (::OpenClipboard(m_hwnd)) {
    ::EmptyClipboard();
    // Counts the terminating zero: 5 characters make 12 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
    // The clipboard requires movable memory, which has to be locked to get a pointer for writing.
    if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      if (void* p = ::GlobalLock(memory)) {
        std::copy_n(reinterpret_cast<const char*>(text.c_str()), bytes, static_cast<char*>(p));
        ::GlobalUnlock(memory);
        // Once SetClipboardData succeeds the memory belongs to the system, so it is freed here
        // only on failure.
        if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr) ::GlobalFree(memory);
      } else {
        ::GlobalFree(memory);
      }
    }
    ::CloseClipboard();
  }
  const int mode = m_editor->m_nMode;
  // The count is used for the log text alone; in the other modes it is 0.
  const int count = mode == kModeSelector || mode == kModeHxc ? m_listSlots->GetItemCount() : 0;
  const std::u16string said = count == 1 ? WinTr(kWindowContext, u"1 slot copied")
                                         : FormatText(WinTr(kWindowContext, u"%1 slots copied"),
                                                      {Utf8ToWide(std::to_string(count))});
  if (m_log) m_log->Event(u"clipboard: " + said);
}

void MainWindow::ShowAbout() {
  // The about box is modal with its own message loop, so posted tasks are held until it closes.
  EnterBusy();
  RunAboutBox(m_instance, m_hwnd);
  LeaveBusy();
}

void MainWindow::UpdateTitle() {
  std::u16string title = kShownTitle;
  if (m_editor && m_editor->IsModified()) title += u"*";
  ::SetWindowTextW(m_hwnd, W(title));
}

void MainWindow::UpdateActions() {
  // During a device wait Save is disabled on purpose and gets its earlier state back at the end,
  // so it must not be enabled in between.
  if (!m_editor || m_deviceWaits > 0) return;
  const bool canSave = m_editor->State() == TableState::Loaded && m_editor->IsModified();
  ::EnableWindow(Item(IDOK), canSave ? TRUE : FALSE);
}

void MainWindow::UpdateHints() {
  // The editor is missing before OnInit has made it.
  if (!m_editor) return;
  m_listSlots->SetEmptyText(m_editor->EmptyListHint());
  m_listAdfs->SetEmptyText(m_editor->EmptyAdfListHint());
}

// --- The display name, edited in its cell --------------------------------------

void MainWindow::EditDisplayName(int row) {
  const int column = m_editor->DisplayNameColumn();
  if (column < 0 || row < 0 || row >= m_listSlots->GetItemCount()) return;
  // An edit still open in another cell is closed first and its text dropped.
  EndNameEdit(false);
  // Scrolls before measuring, since the cell's rectangle depends on the scroll position.
  m_listSlots->EnsureVisible(row, false);
  RECT cell{};
  // LVM_GETSUBITEMRECT reads its input from the rectangle it fills: the column in `top` and the
  // wanted part in `left`.
  cell.top = column;
  cell.left = LVIR_LABEL;
  const HWND list = m_listSlots->Handle();
  if (!::SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell))) return;
  // The edit is a child of the list view, because the cell's rectangle is in the list's
  // coordinates.
  m_nameEdit = ::CreateWindowExW(0, L"Edit", W(m_listSlots->GetItemText(row, column)),
                                 WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, cell.left, cell.top,
                                 cell.right - cell.left, cell.bottom - cell.top, list,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kNameEditId)), m_instance, nullptr);
  ::SendMessageW(m_nameEdit, WM_SETFONT, ::SendMessageW(list, WM_GETFONT, 0, 0), FALSE);
  m_nameEditRow = row;
  ::SetFocus(m_nameEdit);
  ::SendMessageW(m_nameEdit, EM_SETSEL, 0, -1);
}

void MainWindow::EndNameEdit(bool keep) {
  if (m_nameEdit == nullptr) return;
  // The member is cleared before the window is destroyed: a focus message raised by that would
  // call this function again, and now it finds nothing to end.
  const HWND edit = std::exchange(m_nameEdit, nullptr);
  // Read before the window and its text are gone.
  const std::u16string text = WindowText(edit);
  ::DestroyWindow(edit);
  m_listSlots->SetFocus();
  if (keep) m_editor->SetDisplayName(m_nameEditRow, text);
  m_nameEditRow = -1;
}

// --- Busy states, posted tasks, drives -----------------------------------------

void MainWindow::RunPosted() {
  // Takes all that is queued on one message; the messages of tasks already taken then find the
  // queue empty.
  for (;;) {
    std::function<void()> task;
    {
      // The lock covers only the removal. The task runs without it, so threads can go on queueing
      // and the task may queue more itself.
      const std::lock_guard<std::mutex> lock(m_posted->mutex);
      if (m_posted->tasks.empty()) break;
      task = std::move(m_posted->tasks.front());
      m_posted->tasks.pop_front();
    }
    // Inside an action's nested loop (a message box, a wait for the system)
    // the load's events wait until the action returned, in order.
    if (m_busyDepth > 0 || !m_heldTasks.empty()) {
      // Tasks also line up here at depth zero while older ones are still held. With A running from
      // the held list and B waiting there, a new C goes behind B and can't overtake it.
      m_heldTasks.push_back(std::move(task));
      continue;
    }
    task();
  }
}

// Calls nest, so each needs its own LeaveBusy, or tasks and drive changes stay held for good.
void MainWindow::EnterBusy() { ++m_busyDepth; }

void MainWindow::LeaveBusy() {
  // Only the outermost call goes on to run what was held.
  if (--m_busyDepth > 0) return;
  // The depth is tested again each time round, because a task may itself start a wait that is
  // still on when it returns; the rest then stays held.
  while (m_busyDepth == 0 && !m_heldTasks.empty()) {
    // Taken out before it runs: the task may open a box, whose own LeaveBusy goes through this
    // same list.
    std::function<void()> task = std::move(m_heldTasks.front());
    m_heldTasks.pop_front();
    task();
  }
  // Goes by way of a timer rather than a direct call, so the lists change only after the present
  // action has returned to the message loop.
  if (m_drivesPending && m_hwnd != nullptr) ::SetTimer(m_hwnd, kDrivesTimer, 0, nullptr);
}

void MainWindow::SetDeviceWait(bool waiting) {
  if (waiting) {
    EnterBusy();
    // Waits nest as well: only the first one disables the controls, and only the last one to end
    // restores them.
    if (m_deviceWaits++ == 0) {
      m_waitCursor.Begin();
      m_waitDisabled.clear();
      for (int id : {IDOK, IDC_BUTTON_SAFE_REMOVAL, IDC_COMBO_DRIVE, IDC_LIST_SLOTS, IDC_LIST_ADFS}) {
        const HWND h = Item(id);
        // The earlier state is kept, so a Save button that was grey before the wait is grey again
        // after it.
        m_waitDisabled.emplace_back(h, ::IsWindowEnabled(h) != FALSE);
        ::EnableWindow(h, FALSE);
      }
    }
    return;
  }
  // An end without a beginning is ignored, which keeps the busy depth balanced.
  if (m_deviceWaits == 0) return;
  if (--m_deviceWaits == 0) {
    for (const auto& [h, enabled] : m_waitDisabled) ::EnableWindow(h, enabled ? TRUE : FALSE);
    m_waitDisabled.clear();
    m_waitCursor.End();
  }
  // Last, with the controls usable again, because held tasks may run from here.
  LeaveBusy();
}

void MainWindow::OnDrivesChanged() {
  // Before the first scan there are no entries to follow; the scan finds the drive.
  if (m_scanPending || m_closing) return;
  if (m_busyDepth > 0) {
    // LeaveBusy sees the flag and sets the timer once the depth is back to zero.
    m_drivesPending = true;
    return;
  }
  if (m_editor->m_bDragging) {
    // The drag holds rows of the lists: look again shortly.
    m_drivesPending = true;
    ::SetTimer(m_hwnd, kDragRetryTimer, kDragRetryMs, nullptr);
    return;
  }
  // Cleared before the call, so a change that comes while the editor is at work sets it anew and
  // isn't lost.
  m_drivesPending = false;
  m_editor->OnDrivesChanged();
  UpdateActions();
  UpdateHints();
}

// --- Drag and drop -------------------------------------------------------------

Win32ListCtrl* MainWindow::ListOf(HWND hwnd) const {
  // The wrappers are tested too, as messages can arrive before OnInit has made them. Null means
  // the window is neither list.
  if (m_listSlots && hwnd == m_listSlots->Handle()) return m_listSlots.get();
  if (m_listAdfs && hwnd == m_listAdfs->Handle()) return m_listAdfs.get();
  return nullptr;
}

void MainWindow::BeginDrag(Win32ListCtrl& list, int row) {
  // One drag at a time, and none while a box or a wait is open or the last drag is still being
  // wound up.
  if (m_editor->m_bDragging || m_busyDepth > 0 || m_endingDrag) return;
  // Text typed in the name edit is kept, and the edit is closed before rows can move.
  EndNameEdit(true);
  // The picture: the row's text on the selection colour, drawn here, the same
  // on every system (a list view's own drag image differs).
  const std::u16string text = list.RowText(row);
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(list.Handle(), WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, W(text), static_cast<int>(text.size()), &size);
  // The 8 and 4 are the margins that `textBox` leaves around the text. The width is limited to 400
  // pixels at 96 DPI, 600 at 144, and longer text gets an ellipsis.
  const int w = std::min<int>(size.cx + 8, ::MulDiv(400, m_dpi, 96)), h = size.cy + 4;
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, w, h);
  // The old objects have to be selected back before the bitmap can go into an image list or be
  // deleted.
  HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
  RECT all{0, 0, w, h};
  ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_HIGHLIGHT));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
  RECT textBox{4, 2, w - 4, h - 2};
  ::DrawTextW(dc, W(text), -1, &textBox, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  ::SelectObject(dc, oldBitmap);
  ::SelectObject(dc, oldFont);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  // Has no mask, so the picture is a filled rectangle. EndDrag destroys the list.
  m_dragImage = ImageList_Create(w, h, ILC_COLOR32, 1, 0);
  // The image list makes its own copy, so the bitmap can be deleted right after.
  ImageList_Add(m_dragImage, bitmap, nullptr);
  ::DeleteObject(bitmap);

  m_editor->BeginDrag(list, row);
  POINT at{};
  ::GetCursorPos(&at);
  RECT window{};
  ::GetWindowRect(m_hwnd, &window);
  // A hot spot of -12, -12 lies outside the picture and puts it 12 pixels right of and below the
  // pointer.
  ImageList_BeginDrag(m_dragImage, 0, -kDragPictureOffset, -kDragPictureOffset);
  // The position counts from the window's outer corner, frame included, not from the client area
  // as mouse messages do.
  ImageList_DragEnter(m_hwnd, at.x - window.left, at.y - window.top);
  ::SetCapture(m_hwnd);
  if (m_log) m_log->Event(u"drag started");
  ::ScreenToClient(m_hwnd, &at);
  // Sets cursor, insertion line and scrolling for the starting point without waiting for the first
  // mouse move.
  DragTo(at);
}

// Tells what a drop at this point would hit. Empty means outside the client area or covered by a
// foreign window; a result without a list means the dialog, a list's header or another control.
DragWindow MainWindow::WindowAt(POINT client) const {
  RECT own{};
  ::GetClientRect(m_hwnd, &own);
  if (!::PtInRect(&own, client)) return {};
  POINT screen = client;
  ::ClientToScreen(m_hwnd, &screen);
  const HWND under = ::WindowFromPoint(screen);
  if (under == nullptr || (under != m_hwnd && !::IsChild(m_hwnd, under))) return {};
  if (under == m_hwnd) return DragWindow{m_hwnd, nullptr};
  for (Win32ListCtrl* list : {m_listSlots.get(), m_listAdfs.get()}) {
    // A header is a child window of its list, so WindowFromPoint finds it instead of the list.
    const HWND header = ListView_GetHeader(list->Handle());
    if (under == header) return DragWindow{header, nullptr};
    if (under == list->Handle()) return DragWindow{list->Handle(), list};
  }
  return DragWindow{under, nullptr};
}

void MainWindow::DragTo(POINT client) {
  // Kept for the scroll timer, which repeats the move at this point, and for EndDrag.
  m_lastDragPos = client;
  RECT window{};
  ::GetWindowRect(m_hwnd, &window);
  POINT screen = client;
  ::ClientToScreen(m_hwnd, &screen);
  ImageList_DragMove(screen.x - window.left, screen.y - window.top);
  const DragWindow target = WindowAt(client);
  ListPoint inList;
  if (target.list != nullptr) {
    POINT p = screen;
    ::ScreenToClient(static_cast<Win32ListCtrl*>(target.list)->Handle(), &p);
    inList = ListPoint{p.x, p.y};
  }
  // The insertion line is painted with the picture hidden, so that no trace of it stays.
  ImageList_DragShowNolock(FALSE);
  m_dragCursor = m_editor->DragMove(target, inList);
  // Forces the painting now; left to a later WM_PAINT it would happen with the picture showing
  // again.
  for (Win32ListCtrl* list : {m_listSlots.get(), m_listAdfs.get()}) ::UpdateWindow(list->Handle());
  ImageList_DragShowNolock(TRUE);
  ::SetCursor(::LoadCursorW(nullptr, m_dragCursor == DragCursor::Arrow ? IDC_ARROW : IDC_NO));

  // Near the top or bottom edge of a list that takes the drop (or over its
  // header) the list scrolls while the pointer stays there.
  m_scrollList = nullptr;
  m_scrollDirection = 0;
  // Over a header `target.list` is null, so headers get through even when the cursor forbids a
  // drop.
  if (m_dragCursor == DragCursor::Arrow || target.list == nullptr) {
    for (Win32ListCtrl* list : {m_listSlots.get(), m_listAdfs.get()}) {
      const HWND header = ListView_GetHeader(list->Handle());
      const bool overList = target.list == list;
      const bool overHeader = target.id == header;
      if (!overList && !overHeader) continue;
      // Rows dragged from the ADF list don't make that same list scroll at its header.
      if (overHeader && list == m_listAdfs.get() && m_editor->m_pDragList == m_listAdfs.get()) continue;
      POINT p = screen;
      ::ScreenToClient(list->Handle(), &p);
      RECT rows{};
      ::GetClientRect(list->Handle(), &rows);
      RECT head{};
      ::GetWindowRect(header, &head);
      // The header covers the top of the list's client area, so the edge zone begins below it.
      rows.top += head.bottom - head.top;
      // The zone is 12 pixels deep at 96 DPI and 18 at 144. With the bottom at 300 and 96 DPI,
      // scrolling down starts at y 288.
      const int margin = std::max(::MulDiv(12, m_dpi, 96), 8);
      if (overHeader || p.y < rows.top + margin) {
        m_scrollDirection = -1;
      } else if (p.y >= rows.bottom - margin) {
        m_scrollDirection = 1;
      }
      if (m_scrollDirection != 0) m_scrollList = list;
    }
  }
  if (m_scrollList != nullptr) {
    ::SetTimer(m_hwnd, kAutoScrollTimer, kAutoScrollMs, nullptr);
  } else {
    ::KillTimer(m_hwnd, kAutoScrollTimer);
  }
}

void MainWindow::EndDrag(bool drop) {
  // Releasing the capture sends WM_CAPTURECHANGED while this function still runs; the flag keeps
  // that from ending the drag twice.
  if (!m_editor->m_bDragging || m_endingDrag) return;
  // Picture, scrolling and cursor go before the drop, which may ask questions.
  ::KillTimer(m_hwnd, kAutoScrollTimer);
  m_scrollList = nullptr;
  ImageList_DragLeave(m_hwnd);
  ImageList_EndDrag();
  if (m_dragImage != nullptr) ImageList_Destroy(std::exchange(m_dragImage, nullptr));
  // Null for a cancelled drag and for a release away from both lists; the editor is told either
  // way, so it can finish its side.
  CListCtrl* target = drop ? WindowAt(m_lastDragPos).list : nullptr;
  // The capture's end comes back as WM_CAPTURECHANGED, which is no cancel here.
  m_endingDrag = true;
  if (::GetCapture() == m_hwnd) ::ReleaseCapture();
  m_endingDrag = false;
  ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
  m_editor->EndDrag(target);
  if (m_log) m_log->Event(u"drop");
  UpdateActions();
}

void MainWindow::RestoreBackup() {
  // A copy held for the whole function, so the chosen index still fits even if held tasks run when
  // the dialog closes.
  const std::vector<JournalEntry> backups = m_editor->Backups();
  if (backups.empty()) {
    m_busyMessages->ShowOk(Tr(kNoBackups));
    return;
  }
  std::vector<std::u16string> items;
  // Kept in the order of `backups`, as the index returned by the dialog is applied to that vector.
  for (const JournalEntry& backup : backups) items.push_back(SlotListEditor::BackupText(backup));
  EnterBusy();
  const int chosen = ChooseFromList(m_instance, m_hwnd, Tr(kRestoreTitle), Tr(kRestoreLabel), items);
  LeaveBusy();
  // A negative index means the user cancelled.
  if (chosen >= 0) m_editor->RestoreBackup(backups[static_cast<std::size_t>(chosen)]);
}

}  // namespace flopdex
