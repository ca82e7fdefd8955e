#include "app/FlopdexDlg.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QToolTip>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <initializer_list>
#include <QScrollBar>

#include "app/WindowLayout.h"
#include "app/core/AdfFill.h"
#include "resources/Templates.h"
#include "ui/qt/QtControls.h"
#include "ui/qt/QtListCtrl.h"
#include "ui/qt/QtMessageBox.h"

// The icon resource lives in a static library: registering it here makes the
// linker keep it.
static void RegisterResources() { Q_INIT_RESOURCE(flopdex); }

namespace flopdex {
namespace {

// The drag picture sits below and right of the pointer, so that it never hides
// the insertion line at the pointer.
constexpr QPoint kDragPictureOffset(12, 12);
constexpr int kScanTimerMs = 100;
constexpr int kDragRetryMs = 250;
// A list scrolls one step this often while a drag rests near its edge.
constexpr int kAutoScrollMs = 50;

}  // namespace

// The window's message boxes, counted as running actions while they are open.
class CFlopdexDlg::BusyMessages final : public IMessageBox {
 public:
  BusyMessages(CFlopdexDlg& dialog, IMessageBox& inner) : m_dialog(dialog), m_inner(inner) {}
  void ShowOk(const std::u16string& text) override {
    const Scope busy(m_dialog);
    m_inner.ShowOk(text);
  }
  void ShowInfo(const std::u16string& text) override {
    const Scope busy(m_dialog);
    m_inner.ShowInfo(text);
  }
  bool AskYesNo(const std::u16string& text) override {
    const Scope busy(m_dialog);
    return m_inner.AskYesNo(text);
  }
  SaveChoice AskSaveDiscardCancel(const std::u16string& text) override {
    const Scope busy(m_dialog);
    return m_inner.AskSaveDiscardCancel(text);
  }

 private:
  struct Scope {
    explicit Scope(CFlopdexDlg& d) : dialog(d) { dialog.EnterBusy(); }
    ~Scope() { dialog.LeaveBusy(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    CFlopdexDlg& dialog;
  };
  CFlopdexDlg& m_dialog;
  IMessageBox& m_inner;
};

QIcon ApplicationIcon() {
  RegisterResources();
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/flopdex/icons/flopdex-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

CFlopdexDlg::CFlopdexDlg(DialogServices& services, AdfListFiller fillAdfList, IMessageBox* messages, QWidget* parent)
    : QDialog(parent),
      m_ownMessages(messages == nullptr ? std::make_unique<QtMessageBox>(this) : nullptr),
      m_messages(messages != nullptr ? *messages : *m_ownMessages) {
  setWindowIcon(ApplicationIcon());
  m_built = BuildDialog(*this, MainDialogTemplate(), [this](BuiltDialog& built) { m_filter = &ArrangeMainWindow(*this, built); });
  m_listSlots = &m_built.Need<QtListCtrl>(IDC_LIST_SLOTS);
  m_listAdfs = &m_built.Need<QtListCtrl>(IDC_LIST_ADFS);
  m_editAdfCount = &m_built.Need<QtEdit>(IDC_EDIT_ADF_COUNT);
  m_editCfgChanges = &m_built.Need<QtEdit>(IDC_EDIT_CFG_CHANGES);
  m_comboLastUsed = &m_built.Need<QtComboBox>(IDC_COMBO_LAST_USED);
  m_comboDrive = &m_built.Need<QtComboBox>(IDC_COMBO_DRIVE);

  const DialogControls controls{*m_listSlots, *m_listAdfs, *m_editAdfCount, *m_editCfgChanges, *m_comboLastUsed,
                                *m_comboDrive};
  m_busyMessages = std::make_unique<BusyMessages>(*this, m_messages);
  m_editor = std::make_unique<SlotListEditor>(controls, services, *m_busyMessages, m_waitCursor, std::move(fillAdfList));

  // Set-up before the window is shown: the controls show the members' values,
  // as the first data exchange does. Window managers own the window menu on
  // this platform, so "&About Flopdex..." lives on the About button only.
  m_editor->UpdateData(false);
  m_listSlots->SetFullRowSelect(true);
  m_listAdfs->SetFullRowSelect(true);
  m_editor->InitLists();
  // The filter narrows the ADF list to the rows whose name or path holds its text.
  m_listAdfs->SetSortable(true);
  connect(m_filter, &QLineEdit::textChanged, this,
          [this](const QString& text) { m_listAdfs->SetRowFilter(text, {kAdfNameColumn, kAdfPathColumn}); });
  m_filter->installEventFilter(this);

  connect(&m_built.Need<QPushButton>(IDOK), &QPushButton::clicked, this, [this] { OnSave(); });
  connect(&m_built.Need<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
  connect(&m_built.Need<QPushButton>(IDC_BUTTON_SAFE_REMOVAL), &QPushButton::clicked, this,
          [this] { OnSafeRemoval(); });
  connect(&m_built.Need<QPushButton>(IDC_BUTTON_CLIPBOARD), &QPushButton::clicked, this,
          [this] { OnCopyToClipboard(); });
  connect(&m_built.Need<QPushButton>(IDC_BUTTON_ABOUT), &QPushButton::clicked, this, [this] { OnAbout(); });
  connect(m_comboDrive, &QComboBox::activated, this, [this](int index) { OnDriveActivated(index); });
  connect(m_comboLastUsed, &QComboBox::activated, this, [this] { m_editor->OnLastUsedChanged(); });
  // The hint inside the empty slot list while no drive is there, and the one
  // inside the empty ADF list when the drive's volume was refused.
  m_emptyHint = MakeListHint(*m_listSlots);
  m_emptyAdfHint = MakeListHint(*m_listAdfs);
  m_editor->SetEntriesChangedHandler([this] { UpdateEmptyHint(); });
  // The field is too narrow for a whole entry ("E:\SELECTOR.ADF — LABEL
  // (/media/user/LABEL)"): it shows the entry from its start (the letter and
  // the slot file), its tooltip is the whole entry, and the drop-down is as
  // wide as the widest entry.
  if (QLineEdit* field = m_comboDrive->lineEdit()) {
    connect(field, &QLineEdit::textChanged, field, [this, field](const QString& text) {
      field->setCursorPosition(0);
      m_comboDrive->setToolTip(text);
    });
  }
  auto fitDropDown = [this] {
    QAbstractItemView& view = *m_comboDrive->view();
    int widest = 0;
    for (int i = 0; i < m_comboDrive->count(); ++i) {
      widest = std::max(widest, view.fontMetrics().horizontalAdvance(m_comboDrive->itemText(i)));
    }
    // Room for the item's margins, the frame and a scroll bar.
    view.setMinimumWidth(widest + 4 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2 * view.frameWidth() +
                         style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
  };
  connect(m_comboDrive->model(), &QAbstractItemModel::rowsInserted, this, fitDropDown);
  connect(m_comboDrive->model(), &QAbstractItemModel::rowsRemoved, this, fitDropDown);
  // The title carries the modified mark while the table has unsaved edits.
  m_editor->SetModifiedHandler([this](bool modified) {
    setWindowModified(modified);
    UpdateActions();
  });
  CreateActions();
  m_loadProgress.setInterval(kLoadProgressMs);
  connect(&m_loadProgress, &QTimer::timeout, this, [this] { m_editor->ShowAdfLoadProgress(); });
  m_autoScroll.setInterval(kAutoScrollMs);
  connect(&m_autoScroll, &QTimer::timeout, this, [this] { AutoScrollStep(); });
  // The wheel reaches only the focused control: over another combo box it
  // neither moves the focus there nor changes the entry.
  for (QComboBox* combo : {static_cast<QComboBox*>(m_comboDrive), static_cast<QComboBox*>(m_comboLastUsed)}) {
    combo->setFocusPolicy(Qt::StrongFocus);
    combo->installEventFilter(this);
  }
  for (QtListCtrl* list : {m_listSlots, m_listAdfs}) {
    connect(list, &QtListCtrl::beginDrag, this, [this, list](int row, QPoint pos) { OnBeginDrag(*list, row, pos); });
    connect(list, &QtListCtrl::dragMoved, this, [this, list](QPoint pos) {
      if (m_editor->m_bDragging) DragTo(list->mapTo(this, pos));
    });
    connect(list, &QtListCtrl::dragEnded, this, [this, list](QPoint pos) { OnDrop(list->mapTo(this, pos)); });
    connect(list, &QtListCtrl::dragCancelled, this, [this] { OnDrop(QPoint(-1, -1)); });  // over nothing: no drop
    connect(list, &QtListCtrl::rowDoubleClicked, this, [this, list] { m_editor->OnDoubleClick(*list); });
  }
}

CFlopdexDlg::~CFlopdexDlg() = default;

void CFlopdexDlg::UseThreadedLoads(const DriveTable& drives, std::size_t rowsPerBatch) {
  // The progress line follows the load every kLoadProgressMs while it runs; a
  // load quicker than that never repaints for it.
  m_editor->SetAdfLoadRunningHandler([this](bool running) {
    if (running) {
      m_loadProgress.start();
    } else {
      m_loadProgress.stop();
      ShowTableNotice();  // the line held its place while the load ran
    }
  });
  // Queued to this window: an event posted after the window went is dropped
  // with it (the editor's loads have stopped and ended by then).
  m_editor->SetAdfListLoader(MakeThreadedAdfLoader(
      drives,
      [this](std::function<void()> task) {
        // Moved on, never copied: a task may carry the rows of a whole stick.
        QMetaObject::invokeMethod(
            this, [this, task = std::move(task)]() mutable { RunLoadEvent(std::move(task)); }, Qt::QueuedConnection);
      },
      rowsPerBatch));
}

void CFlopdexDlg::RunLoadEvent(std::function<void()> task) {
  // Inside an action's nested event loop (a message box, a wait for the
  // system) the load's events wait until the action returned, in order, as a
  // change of the drives does.
  if (m_busyDepth > 0 || !m_heldLoadEvents.empty()) {
    m_heldLoadEvents.push_back(std::move(task));
    return;
  }
  task();
}

void CFlopdexDlg::RunHeldLoadEvents() {
  while (m_busyDepth == 0 && !m_heldLoadEvents.empty()) {
    std::function<void()> task = std::move(m_heldLoadEvents.front());
    m_heldLoadEvents.erase(m_heldLoadEvents.begin());
    task();
  }
}

void CFlopdexDlg::done(int result) {
  m_editor->StopAdfLoad();
  QDialog::done(result);
}

void CFlopdexDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // the window system showing it again, e.g. after minimising
  setWindowTitle(QString::fromStdU16String(kShownTitle) + QStringLiteral("[*]"));
  if (!m_shown) m_timerId = startTimer(kScanTimerMs);
  m_shown = true;
}

void CFlopdexDlg::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_timerId && m_timerId != 0) {
    killTimer(m_timerId);
    m_timerId = 0;
    m_editor->OnScanTimer();
  }
  QDialog::timerEvent(event);
}

void CFlopdexDlg::OnDriveActivated(int index) {
  if (index < 0) return;
  m_editor->OnDriveChosen();
}

void CFlopdexDlg::reject() {
  if (m_deviceWaits > 0) return;
  if (!m_editor->MayDropEdits()) return;
  QDialog::reject();
}

void CFlopdexDlg::keyPressEvent(QKeyEvent* event) {
  // Enter in a list is the list's key: it never presses the default button (Save).
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  QWidget* focus = focusWidget();
  const bool inList = focus != nullptr && (focus == m_listSlots || focus == m_listAdfs ||
                                           m_listSlots->isAncestorOf(focus) || m_listAdfs->isAncestorOf(focus));
  if (enter && inList) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool CFlopdexDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_filter && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !m_filter->text().isEmpty()) {
    // Escape empties the filter; in an empty filter it closes the window, as elsewhere.
    m_filter->clear();
    return true;
  }
  if (watched == m_filter && event->type() == QEvent::KeyPress) {
    // Enter in the filter never presses Save: it goes to the first row shown,
    // where the next Enter adds it (one key press never changes the table).
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      for (int row = 0; row < m_listAdfs->GetItemCount(); ++row) {
        if (m_listAdfs->IsRowFiltered(row)) continue;
        m_listAdfs->SetItemState(-1, 0, CListCtrl::kStateSelected);
        m_listAdfs->SetItemState(row, CListCtrl::kStateSelected | CListCtrl::kStateFocused,
                                 CListCtrl::kStateSelected | CListCtrl::kStateFocused);
        m_listAdfs->setFocus(Qt::OtherFocusReason);
        break;
      }
      return true;
    }
  }
  if (event->type() == QEvent::Resize && watched == m_listSlots->viewport() && m_emptyHint != nullptr) {
    m_emptyHint->setGeometry(m_listSlots->viewport()->rect().adjusted(12, 12, -12, -12));
  }
  if (event->type() == QEvent::Resize && watched == m_listAdfs->viewport() && m_emptyAdfHint != nullptr) {
    m_emptyAdfHint->setGeometry(m_listAdfs->viewport()->rect().adjusted(12, 12, -12, -12));
  }
  if (event->type() == QEvent::Wheel) {
    auto* combo = qobject_cast<QComboBox*>(watched);
    if (combo != nullptr && !combo->hasFocus()) {
      event->ignore();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// --- Live drives ---------------------------------------------------------------

void CFlopdexDlg::OnDrivesChanged() {
  // Before the first scan there are no entries to follow; the scan finds the drive.
  if (ScanPending()) return;
  if (m_busyDepth > 0) {
    m_drivesPending = true;
    return;
  }
  if (m_editor->m_bDragging) {
    // The drag holds rows of the lists: look again shortly.
    m_drivesPending = true;
    QTimer::singleShot(kDragRetryMs, this, [this] {
      if (m_drivesPending) OnDrivesChanged();
    });
    return;
  }
  m_drivesPending = false;
  m_editor->OnDrivesChanged();
}

void CFlopdexDlg::EnterBusy() { ++m_busyDepth; }

void CFlopdexDlg::LeaveBusy() {
  if (m_busyDepth == 1 && !m_heldLoadEvents.empty()) QTimer::singleShot(0, this, [this] { RunHeldLoadEvents(); });
  if (--m_busyDepth > 0 || !m_drivesPending) return;
  // The action that ran the nested loop may go on: the change is taken from
  // the event loop, after the action returned.
  QTimer::singleShot(0, this, [this] {
    if (m_drivesPending) OnDrivesChanged();
  });
}

void CFlopdexDlg::SetDeviceWait(bool waiting) {
  if (waiting) {
    EnterBusy();
    if (m_deviceWaits++ == 0) {
      m_waitCursor.Begin();
      // Each control gets back the state it had, whoever else enables or disables it.
      m_waitDisabled.clear();
      for (QWidget* w : std::initializer_list<QWidget*>{Control(IDOK), Control(IDC_BUTTON_SAFE_REMOVAL), m_comboDrive,
                                                        m_listSlots, m_listAdfs}) {
        if (w == nullptr) continue;
        m_waitDisabled.emplace_back(w, w->isEnabled());
        w->setEnabled(false);
      }
    }
    return;
  }
  if (m_deviceWaits == 0) return;
  if (--m_deviceWaits == 0) {
    for (const auto& [widget, enabled] : m_waitDisabled) {
      if (widget != nullptr) widget->setEnabled(enabled);
    }
    m_waitDisabled.clear();
    m_waitCursor.End();
  }
  LeaveBusy();
}

void CFlopdexDlg::UpdateEmptyHint() {
  // The entries name the stick after the root and file ("— LABEL (/mount/folder)"):
  // the open list is as wide as its longest entry, even where the box is narrower.
  QAbstractItemView* popup = m_comboDrive->view();
  popup->setMinimumWidth(popup->sizeHintForColumn(0) + 2 * popup->frameWidth() + 24);
  const QString hint = QString::fromStdU16String(m_editor->EmptyListHint());
  m_emptyHint->setText(hint);
  m_emptyHint->setGeometry(m_listSlots->viewport()->rect().adjusted(12, 12, -12, -12));
  m_emptyHint->setVisible(!hint.isEmpty());
  const QString adfHint = QString::fromStdU16String(m_editor->EmptyAdfListHint());
  m_emptyAdfHint->setText(adfHint);
  m_emptyAdfHint->setGeometry(m_listAdfs->viewport()->rect().adjusted(12, 12, -12, -12));
  m_emptyAdfHint->setVisible(!adfHint.isEmpty());
}

QLabel* CFlopdexDlg::MakeListHint(QtListCtrl& list) {
  auto* hint = new QLabel(list.viewport());
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignCenter);
  hint->setForegroundRole(QPalette::PlaceholderText);
  hint->setAttribute(Qt::WA_TransparentForMouseEvents);
  hint->hide();
  list.viewport()->installEventFilter(this);
  return hint;
}

// --- Drag and drop -------------------------------------------------------------
//
// The drag is the window's own and lives in window coordinates: no global
// positions, no windows of its own and no explicit mouse grab (Wayland gives
// none of them). While the button is down the pointer's implicit grab brings
// every move and the release to the list where the drag began, on every
// platform; the list hands them on (QtListCtrl::dragMoved, dragEnded).

void CFlopdexDlg::OnBeginDrag(QtListCtrl& list, int row, QPoint posInList) {
  if (m_editor->m_bDragging) return;
  const QPoint pos = list.mapTo(this, posInList);
  const QPixmap picture = list.CreateDragImage(row);
  if (!picture.isNull()) {
    // A translucent picture of the row above the other controls; the pointer
    // goes through it.
    m_pDragImage = std::make_unique<QLabel>(this);
    m_pDragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pDragImage->setPixmap(picture);
    auto* fade = new QGraphicsOpacityEffect(m_pDragImage.get());
    fade->setOpacity(0.7);
    m_pDragImage->setGraphicsEffect(fade);
    m_pDragImage->resize(picture.size() / picture.devicePixelRatio());
    m_pDragImage->move(pos + kDragPictureOffset);
    m_pDragImage->raise();
    m_pDragImage->show();
  }
  m_editor->BeginDrag(list, row);
  m_dragCursor.emplace(Qt::ArrowCursor);
}

DragWindow CFlopdexDlg::WindowAt(QPoint pos) const {
  if (!rect().contains(pos)) return {};
  QWidget* child = childAt(pos);
  if (child == nullptr || child == m_pDragImage.get()) return DragWindow{this, nullptr};
  for (QtListCtrl* list : {m_listSlots, m_listAdfs}) {
    if (child != list && !list->isAncestorOf(child)) continue;
    // The rows and the scroll bars are the list; its header is a window of its own.
    if (child == list->header() || list->header()->isAncestorOf(child)) return DragWindow{list->header(), nullptr};
    return DragWindow{list, list};
  }
  return DragWindow{child, nullptr};
}

void CFlopdexDlg::DragTo(QPoint pos) {
  m_lastDragPos = pos;
  if (m_pDragImage) m_pDragImage->move(pos + kDragPictureOffset);
  const DragWindow window = WindowAt(pos);
  ListPoint client;
  if (window.list != nullptr) {
    const QPoint p = static_cast<QtListCtrl*>(window.list)->mapFrom(this, pos);
    client = ListPoint{p.x(), p.y()};
  }
  const DragCursor cursor = m_editor->DragMove(window, client);
  if (m_dragCursor) m_dragCursor->SetShape(cursor == DragCursor::Arrow ? Qt::ArrowCursor : Qt::ForbiddenCursor);

  // Near the top or bottom edge of a list that takes the drop (or over its
  // header) the list scrolls while the pointer stays there.
  m_scrollList = nullptr;
  m_scrollDirection = 0;
  if (cursor == DragCursor::Arrow || window.list == nullptr) {
    for (QtListCtrl* list : {m_listSlots, m_listAdfs}) {
      const bool overList = window.list == list;
      const bool overHeader = window.id == list->header();
      if (!overList && !overHeader) continue;
      if (overHeader && list == m_listAdfs && m_editor->m_pDragList == m_listAdfs) continue;  // refused there
      const QPoint inViewport = list->viewport()->mapFrom(this, pos);
      const int margin = std::max(list->fontMetrics().height(), 8);
      if (overHeader || inViewport.y() < margin) {
        m_scrollDirection = -1;
      } else if (inViewport.y() >= list->viewport()->height() - margin) {
        m_scrollDirection = 1;
      }
      if (m_scrollDirection != 0) m_scrollList = list;
    }
  }
  if (m_scrollList != nullptr && !m_autoScroll.isActive()) {
    m_autoScroll.start();
  } else if (m_scrollList == nullptr) {
    m_autoScroll.stop();
  }
}

void CFlopdexDlg::AutoScrollStep() {
  if (!m_editor->m_bDragging || m_scrollList == nullptr) {
    m_autoScroll.stop();
    return;
  }
  QScrollBar* bar = m_scrollList->verticalScrollBar();
  const int before = bar->value();
  bar->setValue(before + m_scrollDirection * bar->singleStep());
  if (bar->value() == before) return;
  // The rows moved under the pointer: the drop place follows them.
  DragTo(m_lastDragPos);
}

void CFlopdexDlg::OnDrop(QPoint pos) {
  if (!m_editor->m_bDragging) return;
  // Picture, scrolling and cursor go before the drop, which may ask questions.
  m_autoScroll.stop();
  m_scrollList = nullptr;
  m_pDragImage.reset();
  m_dragCursor.reset();
  m_editor->EndDrag(WindowAt(pos).list);
}

// --- Buttons -------------------------------------------------------------------

void CFlopdexDlg::OnSave() {
  if (m_editor->OnSave()) accept();
}

void CFlopdexDlg::OnCopyToClipboard() {
  // Qt text: the platform's own encoding of the clipboard (UTF-8 on Linux desktops).
  QGuiApplication::clipboard()->setText(QString::fromStdU16String(m_editor->BuildClipboardText()));
  // The button says what it did, at once and as its tooltip.
  const int mode = m_editor->m_nMode;
  const int count = mode == kModeSelector || mode == kModeHxc ? m_listSlots->GetItemCount() : 0;
  QWidget& button = *Control(IDC_BUTTON_CLIPBOARD);
  button.setToolTip(count == 1 ? tr("1 slot copied") : tr("%1 slots copied").arg(count));
  QToolTip::showText(button.mapToGlobal(QPoint(0, button.height())), button.toolTip(), &button);
}

void CFlopdexDlg::OnSafeRemoval() { m_editor->OnSafeRemoval(); }

void CFlopdexDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowIcon(ApplicationIcon());
  // The window's keys, as `man flopdex` lists them.
  m_keys = new QLabel(tr("Keys:\n"
                         "Enter, Insert: add the selected images to the slot list\n"
                         "Shift+Enter: add the image as Disk B (HXCSDFE.CFG)\n"
                         "Delete: remove the selected slots\n"
                         "Alt+Up, Alt+Down: move the selected slots\n"
                         "Ctrl+Z, Ctrl+Y: undo, redo\n"
                         "F2: edit the name the emulator shows\n"
                         "Ctrl+F: filter the image list\n"
                         "Ctrl+S: save"),
                      this);
  m_keys->setTextFormat(Qt::PlainText);
  m_built = BuildDialog(*this, AboutDialogTemplate(),
                        [this](const BuiltDialog& built) { ArrangeAboutBox(*this, built, m_keys); });
  if (auto* ok = m_built.As<QPushButton>(IDOK)) connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace flopdex
