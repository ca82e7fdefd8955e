/*
 * Shows modal message boxes with QMessageBox and turns the button that closed a box into the
 * caller's answer. Each method builds its box on the stack with m_owner as parent and blocks in
 * exec() until the user responds.
 */
#include "ui/qt/QtMessageBox.h"

#include <QMessageBox>

namespace flopdex {

void QtMessageBox::ShowOk(const std::u16string& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromStdU16String(kAppCaption), QString::fromStdU16String(text),
                  QMessageBox::Ok, m_owner);
  // Left to itself, Qt guesses the format, and a text that looks like HTML, such as a name with
  // tags in it, would be drawn as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool QtMessageBox::AskYesNo(const std::u16string& text) {
  QMessageBox box(QMessageBox::Question, QString::fromStdU16String(kAppCaption), QString::fromStdU16String(text),
                  QMessageBox::Yes | QMessageBox::No, m_owner);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

void QtMessageBox::ShowInfo(const std::u16string& text) {
  QMessageBox box(QMessageBox::Information, QString::fromStdU16String(kAppCaption), QString::fromStdU16String(text),
                  QMessageBox::Ok, m_owner);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

SaveChoice QtMessageBox::AskSaveDiscardCancel(const std::u16string& text) {
  QMessageBox box(QMessageBox::Question, QString::fromStdU16String(kAppCaption), QString::fromStdU16String(text),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, m_owner);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Save:
      return SaveChoice::Save;
    case QMessageBox::Discard:
      return SaveChoice::Discard;
    // Escape and the window's close button arrive here as Cancel.
    default:
      return SaveChoice::Cancel;
  }
}

}  // namespace flopdex
