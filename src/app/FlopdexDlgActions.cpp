// The main window's commands: edits by key and by context menu, undo and redo,
// and Ctrl+S. Each key is the shortcut of an action, and each list's context
// menu lists its actions with their keys; what an action does is the editor's
// (SlotListEditor), as for a drop.

#include <QAction>
#include <QInputDialog>
#include <QMessageBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/FlopdexDlg.h"
#include "common/Translate.h"
#include "resources/Templates.h"
#include "ui/qt/QtListCtrl.h"

namespace flopdex {
namespace {

QAction* MakeAction(QWidget& owner, const QString& text, const QList<QKeySequence>& keys, Qt::ShortcutContext context) {
  auto* action = new QAction(text, &owner);
  action->setShortcuts(keys);
  action->setShortcutContext(context);
  action->setShortcutVisibleInContextMenu(true);
  return action;
}

QAction* Separator(QWidget& owner) {
  auto* action = new QAction(&owner);
  action->setSeparator(true);
  return action;
}

}  // namespace

void CFlopdexDlg::CreateActions() {
  QtListCtrl& adfList = *m_listAdfs;
  QtListCtrl& slotList = *m_listSlots;
  constexpr auto kInList = Qt::WidgetWithChildrenShortcut;
  m_actions.add = MakeAction(adfList, tr("&Add to Slot List"), {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Insert}, kInList);
  m_actions.addAsDiskB = MakeAction(adfList, tr("Add as &Disk B"),
                                    {QKeySequence(Qt::SHIFT | Qt::Key_Return), QKeySequence(Qt::SHIFT | Qt::Key_Enter)},
                                    kInList);
  m_actions.remove = MakeAction(slotList, tr("&Remove from Slot List"), {QKeySequence::Delete}, kInList);
  m_actions.moveUp = MakeAction(slotList, tr("Move &Up"), {QKeySequence(Qt::ALT | Qt::Key_Up), QKeySequence(Qt::CTRL | Qt::Key_Up)},
                                kInList);
  m_actions.moveDown = MakeAction(
      slotList, tr("Move &Down"), {QKeySequence(Qt::ALT | Qt::Key_Down), QKeySequence(Qt::CTRL | Qt::Key_Down)}, kInList);
  m_actions.fixNames = MakeAction(slotList, tr("&Fix Slot Names"), {}, kInList);
  m_actions.relink = MakeAction(slotList, tr("Re-&link"), {}, kInList);
  m_actions.restore = MakeAction(slotList, tr("Restore an earlier table\u2026"), {}, kInList);
  m_actions.undo = MakeAction(*this, tr("&Undo"), {QKeySequence::Undo}, Qt::WindowShortcut);
  // Both usual redo keys, whatever the platform's first choice is.
  QList<QKeySequence> redoKeys = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};
  for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Redo)) {
    if (!redoKeys.contains(key)) redoKeys.append(key);
  }
  m_actions.redo = MakeAction(*this, tr("&Redo"), redoKeys, Qt::WindowShortcut);
  m_actions.save = MakeAction(*this, tr("&Save"), {QKeySequence::Save}, Qt::WindowShortcut);
  m_actions.find = MakeAction(*this, tr("&Filter"), {QKeySequence::Find}, Qt::WindowShortcut);

  connect(m_actions.add, &QAction::triggered, this, [this] { m_editor->AddSelectedAdfs(false); });
  connect(m_actions.addAsDiskB, &QAction::triggered, this, [this] { m_editor->AddSelectedAdfs(true); });
  connect(m_actions.remove, &QAction::triggered, this, [this] { m_editor->RemoveSelectedSlots(); });
  connect(m_actions.moveUp, &QAction::triggered, this, [this] { m_editor->MoveSelectedSlots(-1); });
  connect(m_actions.moveDown, &QAction::triggered, this, [this] { m_editor->MoveSelectedSlots(1); });
  connect(m_actions.fixNames, &QAction::triggered, this, [this] { m_editor->FixSlotNames(); });
  connect(m_actions.relink, &QAction::triggered, this, [this] { m_editor->Relink(); });
  connect(m_listSlots, &QtListCtrl::cellEdited, this, [this](int row, int column, const QString& text) {
    for (const bool diskB : {false, true}) {
      if (column == m_editor->DisplayNameColumn(diskB)) m_editor->SetDisplayName(row, text.toStdU16String(), diskB);
    }
  });
  connect(m_actions.restore, &QAction::triggered, this, [this] { OnRestoreBackup(); });
  connect(m_actions.undo, &QAction::triggered, this, [this] { m_editor->Undo(); });
  connect(m_actions.redo, &QAction::triggered, this, [this] { m_editor->Redo(); });
  connect(m_actions.save, &QAction::triggered, this, [this] { OnSave(); });
  connect(m_actions.find, &QAction::triggered, this, [this] {
    m_filter->setFocus(Qt::ShortcutFocusReason);
    m_filter->selectAll();
  });

  // The window's keys work wherever the focus is in it; the lists' menus show
  // their own commands, then undo and redo.
  addActions({m_actions.undo, m_actions.redo, m_actions.save, m_actions.find});
  adfList.addActions({m_actions.add, m_actions.addAsDiskB, Separator(adfList), m_actions.undo, m_actions.redo});
  slotList.addActions({m_actions.remove, m_actions.moveUp, m_actions.moveDown, Separator(slotList), m_actions.fixNames,
                       m_actions.relink, m_actions.restore, Separator(slotList), m_actions.undo, m_actions.redo});
  // Selections change row by row during an edit of hundreds of rows: the
  // commands follow them once the event loop is back. An edit's end (the
  // history handler) updates them at once.
  m_updateActions.setSingleShot(true);
  m_updateActions.setInterval(0);
  connect(&m_updateActions, &QTimer::timeout, this, [this] { UpdateActions(); });
  for (QtListCtrl* list : {&adfList, &slotList}) {
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, &m_updateActions,
            qOverload<>(&QTimer::start));
    // Removing selected rows changes the selection without that signal.
    connect(list->model(), &QAbstractItemModel::rowsRemoved, &m_updateActions, qOverload<>(&QTimer::start));
  }
  m_editor->SetHistoryHandler([this] { UpdateActions(); });
  // The notice line above the slot list follows the table.
  m_tableNotice = findChild<QLabel*>(QStringLiteral("tableNotice"));
  if (m_tableNotice != nullptr) m_editor->SetNoticeHandler([this] { ShowTableNotice(); });
  UpdateActions();
}

void CFlopdexDlg::ShowTableNotice() {
  if (m_tableNotice == nullptr) return;
  const QString text = QString::fromStdU16String(m_editor->TableNotice());
  m_tableNotice->setText(text);
  const bool hold = m_editor->HoldsNoticeLine(!m_tableNotice->isHidden());
  m_tableNotice->setMinimumHeight(hold ? m_tableNotice->height() : 0);
  m_tableNotice->setVisible(!text.isEmpty() || hold);
  UpdateActions();
}

void CFlopdexDlg::OnRestoreBackup() {
  const std::vector<JournalEntry> backups = m_editor->Backups();
  if (backups.empty()) {
    m_messages.ShowOk(Tr(kNoBackups));
    return;
  }
  QStringList items;
  for (const JournalEntry& backup : backups) items << QString::fromStdU16String(SlotListEditor::BackupText(backup));
  bool chosen = false;
  const QString item = QInputDialog::getItem(this, QString::fromStdU16String(Tr(kRestoreTitle)),
                                             QString::fromStdU16String(Tr(kRestoreLabel)), items, 0, false, &chosen);
  const auto at = items.indexOf(item);
  if (!chosen || at < 0) return;
  m_editor->RestoreBackup(backups[static_cast<std::size_t>(at)]);
}

void CFlopdexDlg::UpdateActions() {
  if (m_actions.add == nullptr) return;
  m_updateActions.stop();
  const bool adfRows = m_listAdfs->selectionModel()->hasSelection();
  const bool slotRows = m_listSlots->selectionModel()->hasSelection();
  m_actions.add->setEnabled(adfRows);
  m_actions.addAsDiskB->setEnabled(m_editor->CanAddAsDiskB());
  m_actions.remove->setEnabled(slotRows);
  m_actions.moveUp->setEnabled(slotRows);
  m_actions.moveDown->setEnabled(slotRows);
  m_actions.fixNames->setEnabled(m_editor->CanFixSlotNames());
  m_actions.relink->setEnabled(m_editor->CanRelink());
  m_listSlots->SetEditableColumns({m_editor->DisplayNameColumn(false), m_editor->DisplayNameColumn(true)});
  m_actions.restore->setEnabled(m_editor->State() == TableState::Loaded);
  const EditHistory& history = m_editor->History();
  // Save (the button and Ctrl+S) only while there is something to save; Close is the way out.
  const bool loaded = m_editor->State() == TableState::Loaded;
  const bool canSave = loaded && m_editor->IsModified();
  auto& saveButton = *m_built.As<QPushButton>(IDOK);
  saveButton.setEnabled(canSave);
  m_actions.save->setEnabled(canSave);
  saveButton.setToolTip(canSave    ? QString()
                        : loaded   ? tr("Nothing to save: the slot list is unchanged since it was loaded or saved.")
                                   : tr("Nothing to save: no slot file is loaded."));
  m_actions.undo->setEnabled(history.CanUndo());
  m_actions.redo->setEnabled(history.CanRedo());
  // "&Undo Move", "&Redo Remove": the menu names the step.
  // The step's name is one of the core's texts.
  auto step = [](const std::u16string& name) { return QString::fromStdU16String(Tr(name)); };
  m_actions.undo->setText(history.CanUndo() ? tr("&Undo %1").arg(step(history.UndoName())) : tr("&Undo"));
  m_actions.redo->setText(history.CanRedo() ? tr("&Redo %1").arg(step(history.RedoName())) : tr("&Redo"));
}

}  // namespace flopdex
