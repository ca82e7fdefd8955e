#include "ui/qt/QtMessageBox.h"

#include <QMessageBox>

namespace flopdex {

void QtMessageBox::ShowOk(const std::u16string& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromStdU16String(kAppCaption), QString::fromStdU16String(text),
                  QMessageBox::Ok, m_owner);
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

}  // namespace flopdex
