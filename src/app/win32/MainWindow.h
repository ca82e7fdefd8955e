#pragma once
// The main window on Win32: dialog template 102 made in memory
// (ui/win32/DialogBuilder), its controls behind the program's control
// interfaces (ui/win32), and the same SlotListEditor as the Qt window. The
// window turns messages into the editor's calls: the start-up timer, the
// buttons and the drive box, the keys and context menus of the lists, the
// drag between the lists (its own picture, the insertion line, auto-scroll),
// the question about unsaved edits on every way out, busy states while a
// device call waits, and drives that come and go (WM_DEVICECHANGE).

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/SlotListEditor.h"
#include "ui/win32/DialogBuilder.h"
#include "ui/win32/Win32Controls.h"
#include "ui/win32/Win32ListCtrl.h"

namespace flopdex {

class StateLog;

class MainWindow {
 public:
  MainWindow(HINSTANCE instance, DialogServices& services, AdfListFiller fillAdfList);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Loads of the ADF list on a thread of their own, as in the Qt window.
  void UseThreadedLoads(const DriveTable& drives);
  // Shows the window and runs its message loop until it is closed.
  int Run();

  // A device call waits (true) or returned (false): the drive actions are
  // disabled meanwhile and the hourglass shows.
  void SetDeviceWait(bool waiting);
  // Drives came or went.
  void OnDrivesChanged();

  HWND Handle() const { return m_hwnd; }

 private:
  struct Posted;
  class BusyMessages;
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void OnInit();
  void InstallThreadedLoads(const DriveTable& drives);
  // What the window shows, for the test hook (StateLog).
  std::string Snapshot() const;
  void Layout();
  bool PreTranslate(MSG& msg);
  void OnCommand(int id, int code, HWND control);
  bool OnNotify(const NMHDR& header, LRESULT& result);
  void OnContextMenu(HWND list, POINT screen);
  void OnTimer(UINT_PTR id);
  bool TryClose();
  void Save();
  void CopyToClipboard();
  void ShowAbout();
  void RestoreBackup();
  void UpdateActions();
  void UpdateHints();
  void UpdateTitle();
  void EditDisplayName(int row);
  void EndNameEdit(bool keep);

  // The drag.
  void BeginDrag(Win32ListCtrl& list, int row);
  void DragTo(POINT client);
  void EndDrag(bool drop);
  DragWindow WindowAt(POINT client) const;
  Win32ListCtrl* ListOf(HWND hwnd) const;

  void RunPosted();
  void EnterBusy();
  void LeaveBusy();
  HWND Item(int id) const { return ::GetDlgItem(m_hwnd, id); }
  int Dlu(int units, bool vertical) const;

  HINSTANCE m_instance;
  DialogServices& m_services;
  AdfListFiller m_fillAdfList;
  const DriveTable* m_threadedDrives = nullptr;
  Win32DialogTemplate m_template;
  HWND m_hwnd = nullptr;
  HWND m_filter = nullptr;
  HWND m_notice = nullptr;
  int m_noticeHeight = 0;  // of the notice line when last laid out with text
  HWND m_nameEdit = nullptr;
  int m_nameEditRow = -1;
  HACCEL m_accelerators = nullptr;
  HICON m_bigIcon = nullptr;
  HICON m_smallIcon = nullptr;
  int m_dpi = 96;

  std::unique_ptr<Win32ListCtrl> m_listSlots;
  std::unique_ptr<Win32ListCtrl> m_listAdfs;
  std::unique_ptr<Win32Edit> m_editAdfCount;
  std::unique_ptr<Win32Edit> m_editCfgChanges;
  std::unique_ptr<Win32ComboBox> m_comboLastUsed;
  std::unique_ptr<Win32ComboBox> m_comboDrive;
  Win32WaitCursor m_waitCursor;
  std::unique_ptr<Win32MessageBox> m_messages;
  std::unique_ptr<BusyMessages> m_busyMessages;
  std::unique_ptr<SlotListEditor> m_editor;
  std::unique_ptr<StateLog> m_log;

  // Tasks of the load's thread, run on the window's thread.
  std::shared_ptr<Posted> m_posted;
  std::deque<std::function<void()>> m_heldTasks;
  int m_busyDepth = 0;
  int m_deviceWaits = 0;
  std::vector<std::pair<HWND, bool>> m_waitDisabled;
  bool m_scanPending = true;
  bool m_drivesPending = false;
  bool m_closing = false;

  // The drag.
  HIMAGELIST m_dragImage = nullptr;
  bool m_endingDrag = false;
  POINT m_lastDragPos{};
  Win32ListCtrl* m_scrollList = nullptr;
  int m_scrollDirection = 0;
  DragCursor m_dragCursor = DragCursor::Arrow;
};

}  // namespace flopdex
