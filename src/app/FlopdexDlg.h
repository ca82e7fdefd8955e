#pragma once
// The main window: the modal dialog built from template 102. It owns the Qt
// controls and hands every event to SlotListEditor, which holds the window's
// behaviour: the start-up timer runs the drive scan, a change of the
// "Flash Drive:" entry loads the drive, a drag of list rows edits the slot
// list, and the buttons save, copy, show the about box and eject the drive.
//
// The drag is the window's own, in window coordinates: when a row is dragged
// past the start distance a picture of the row
// follows the pointer (below and right of it), an insertion line shows where the drop
// lands, the cursor tells whether the place takes the drop, a list scrolls
// while the pointer rests near its top or bottom edge, and releasing the
// button drops.

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/core/DialogServices.h"
#include "app/core/SlotListEditor.h"
#include "ui/qt/Cursors.h"
#include "ui/qt/DialogTemplate.h"

class QAction;
class QLineEdit;
class QPushButton;

namespace flopdex {

class QtComboBox;
class QtEdit;
class QtListCtrl;
class QtMessageBox;

class CFlopdexDlg final : public QDialog {
  Q_OBJECT

 public:
  // `messages` replaces the window's own message boxes when given.
  CFlopdexDlg(DialogServices& services, AdfListFiller fillAdfList, IMessageBox* messages = nullptr,
              QWidget* parent = nullptr);
  ~CFlopdexDlg() override;
  // From now on the ADF list of a load is read on a thread of its own
  // (MakeThreadedAdfLoader over `drives`, which must outlive the window): the
  // window stays responsive and shows the load's progress in the list.
  void UseThreadedLoads(const DriveTable& drives, std::size_t rowsPerBatch = 0);

  SlotListEditor& Editor() { return *m_editor; }
  QtListCtrl& SlotList() const { return *m_listSlots; }
  QtListCtrl& AdfList() const { return *m_listAdfs; }
  QtComboBox& DriveCombo() const { return *m_comboDrive; }
  QtComboBox& LastUsedCombo() const { return *m_comboLastUsed; }
  QLineEdit& FilterEdit() const { return *m_filter; }
  QtEdit& AdfCountEdit() const { return *m_editAdfCount; }
  QtEdit& CfgChangesEdit() const { return *m_editCfgChanges; }
  QWidget* Control(int id) const { return m_built.Find(id); }
  const BuiltDialog& Built() const { return m_built; }
  // Whether the start-up timer is still to fire (the scan has not run yet).
  bool ScanPending() const { return m_timerId != 0 || !m_shown; }
  // The picture that follows the pointer during a drag (nullptr otherwise).
  QWidget* DragImage() const { return m_pDragImage.get(); }

  // The window's commands, as the keys and context menus reach them.
  struct Actions {
    QAction* add = nullptr;        // ADF list: Enter, Insert
    QAction* addAsDiskB = nullptr; // ADF list: Shift+Enter (HXCSDFE.CFG mode)
    QAction* remove = nullptr;     // slot list: Delete
    QAction* moveUp = nullptr;     // slot list: Alt+Up, Ctrl+Up
    QAction* moveDown = nullptr;   // slot list: Alt+Down, Ctrl+Down
    QAction* fixNames = nullptr;   // slot list: names the firmware refuses, in 8.3 form
    QAction* relink = nullptr;     // slot list: a stale slot's file found by its stored name
    QAction* restore = nullptr;    // slot list: a table kept in the journal, as an edit
    QAction* undo = nullptr;       // Ctrl+Z
    QAction* redo = nullptr;       // Ctrl+Shift+Z, Ctrl+Y
    QAction* save = nullptr;       // Ctrl+S
    QAction* find = nullptr;       // Ctrl+F: the filter field
  };
  const Actions& Commands() const { return m_actions; }

  void OnAbout();
  // Close, Escape, the close box and the end of the session: unsaved edits
  // are asked about first, and Cancel keeps the window open. Ignored while a
  // call to the device manager waits for its reply.
  void reject() override;
  // The window ends: a running load stops first.
  void done(int result) override;

  // Live drives. The drive watcher calls OnDrivesChanged after a mount or an
  // unmount; the entries follow at once when the window is idle, else as soon
  // as the running action (a message box, a call to the device manager) ends.
  void OnDrivesChanged();
  // A call to the device manager begins (true) or ends (false) waiting for its
  // reply: the wait cursor shows, and the controls that would start another
  // drive action (the "Flash Drive:" box, Save, Safe Removal, the lists) are
  // disabled until it ends.
  void SetDeviceWait(bool waiting);
  bool DeviceWaiting() const { return m_deviceWaits > 0; }
  // The hint inside the empty slot list (nullptr before the window is built).
  const QLabel* EmptyListHint() const { return m_emptyHint; }
  // The hint inside the empty ADF list: why the volume was refused.
  const QLabel* EmptyAdfListHint() const { return m_emptyAdfHint; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void OnBeginDrag(QtListCtrl& list, int row, QPoint posInList);
  // The window under a point of this window: one of the lists (not its
  // header), another control, the dialog, or nothing of this window.
  DragWindow WindowAt(QPoint pos) const;
  // Feedback for the pointer at `pos`: picture, insertion line, cursor, scrolling.
  void DragTo(QPoint pos);
  void AutoScrollStep();
  // The button went up at `pos`.
  void OnDrop(QPoint pos);
  // Commands: made once (FlopdexDlgActions.cpp); their enabled state follows
  // the selections, the mode and the history.
  void CreateActions();
  void UpdateActions();
  // The notice line above the slot list, as the table's findings say.
  void ShowTableNotice();
  // "Restore an earlier table…": the backups of the loaded stick to pick from.
  void OnRestoreBackup();
  void OnSave();
  void OnCopyToClipboard();
  void OnSafeRemoval();
  void OnDriveActivated(int index);
  // Live drives: nested event loops (message boxes, device waits) of the
  // running action are counted, so that drive changes wait for it to end.
  class BusyMessages;
  void EnterBusy();
  void LeaveBusy();
  // An event of a load beside the window, now or once no action is running.
  void RunLoadEvent(std::function<void()> task);
  void RunHeldLoadEvents();
  void UpdateEmptyHint();
  // A hidden label inside the list's viewport, kept to its size.
  QLabel* MakeListHint(QtListCtrl& list);

  std::unique_ptr<QtMessageBox> m_ownMessages;
  IMessageBox& m_messages;
  QtWaitCursor m_waitCursor;
  BuiltDialog m_built;
  QtListCtrl* m_listSlots = nullptr;
  QtListCtrl* m_listAdfs = nullptr;
  QLineEdit* m_filter = nullptr;
  QtEdit* m_editAdfCount = nullptr;
  QtEdit* m_editCfgChanges = nullptr;
  QtComboBox* m_comboLastUsed = nullptr;
  QtComboBox* m_comboDrive = nullptr;
  std::unique_ptr<BusyMessages> m_busyMessages;
  std::unique_ptr<SlotListEditor> m_editor;
  QLabel* m_emptyHint = nullptr;  // child of the slot list's viewport
  QLabel* m_emptyAdfHint = nullptr;  // child of the ADF list's viewport
  QLabel* m_tableNotice = nullptr;   // the line above the slot list, a child of the window
  int m_busyDepth = 0;
  int m_deviceWaits = 0;
  std::vector<std::pair<QPointer<QWidget>, bool>> m_waitDisabled;  // controls disabled by a device wait
  bool m_drivesPending = false;
  std::vector<std::function<void()>> m_heldLoadEvents;  // in the order they came
  static constexpr int kLoadProgressMs = 100;
  QTimer m_loadProgress;  // while a load runs beside the window

  std::unique_ptr<QLabel> m_pDragImage;
  std::optional<OverrideCursorGuard> m_dragCursor;
  QTimer m_autoScroll;
  QtListCtrl* m_scrollList = nullptr;
  int m_scrollDirection = 0;  // -1 up, 1 down
  QPoint m_lastDragPos;
  Actions m_actions;
  QTimer m_updateActions;
  int m_timerId = 0;
  bool m_shown = false;
};

// The about box, built from template 100.
class CAboutDlg final : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  const BuiltDialog& Built() const { return m_built; }
  const QLabel& Keys() const { return *m_keys; }

 private:
  QLabel* m_keys = nullptr;  // owned by the box
  BuiltDialog m_built;
};

// The application icon (resource 128) in all its sizes.
QIcon ApplicationIcon();

}  // namespace flopdex
