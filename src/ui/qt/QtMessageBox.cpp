#include "ui/qt/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace flopdex {
namespace {

// Runs the box; then its window is made active again with the focus where it
// was. A window manager would do that, but without one (a bare X server, a
// kiosk, the offscreen platform) nobody does, and the window's keys (Ctrl+S)
// would do nothing until a click.
int Run(QMessageBox& box) {
  const QPointer<QWidget> window = box.parentWidget() != nullptr ? box.parentWidget()->window() : nullptr;
  const QPointer<QWidget> focus = window != nullptr ? window->focusWidget() : nullptr;
  const int result = box.exec();
  if (window != nullptr && window->isVisible() && QApplication::activeModalWidget() == nullptr) {
    window->activateWindow();
    if (focus != nullptr && focus->isVisible() && focus->isEnabled()) focus->setFocus(Qt::ActiveWindowFocusReason);
  }
  return result;
}

}  // namespace

void QtMessageBox::ShowOk(const std::u16string& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromStdU16String(kAppCaption), QString::fromStdU16String(text),
                  QMessageBox::Ok, m_owner);
  box.setTextFormat(Qt::PlainText);
  Run(box);
}

bool QtMessageBox::AskYesNo(const std::u16string& text) {
  QMessageBox box(QMessageBox::Question, QString::fromStdU16String(kAppCaption), QString::fromStdU16String(text),
                  QMessageBox::Yes | QMessageBox::No, m_owner);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Yes);
  return Run(box) == QMessageBox::Yes;
}

void QtMessageBox::ShowInfo(const std::u16string& text) {
  QMessageBox box(QMessageBox::Information, QString::fromStdU16String(kAppCaption), QString::fromStdU16String(text),
                  QMessageBox::Ok, m_owner);
  box.setTextFormat(Qt::PlainText);
  Run(box);
}

SaveChoice QtMessageBox::AskSaveDiscardCancel(const std::u16string& text) {
  QMessageBox box(QMessageBox::Question, QString::fromStdU16String(kAppCaption), QString::fromStdU16String(text),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, m_owner);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (Run(box)) {
    case QMessageBox::Save:
      return SaveChoice::Save;
    case QMessageBox::Discard:
      return SaveChoice::Discard;
    default:
      return SaveChoice::Cancel;
  }
}

}  // namespace flopdex
