#pragma once
// IMessageBox on QMessageBox: modal, owned by the window, caption "Flopdex";
// the OK box carries the warning icon, the success box the information icon,
// the Yes/No and Save/Discard/Cancel boxes the question icon.

#include <QPointer>
#include <QWidget>

#include "ui/MessageBox.h"

namespace flopdex {

class QtMessageBox final : public IMessageBox {
 public:
  explicit QtMessageBox(QWidget* owner) : m_owner(owner) {}
  void ShowOk(const std::u16string& text) override;
  bool AskYesNo(const std::u16string& text) override;
  void ShowInfo(const std::u16string& text) override;
  SaveChoice AskSaveDiscardCancel(const std::u16string& text) override;

 private:
  QPointer<QWidget> m_owner;
};

}  // namespace flopdex
