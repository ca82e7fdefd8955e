#pragma once
// The combo box and the edit of the main window on Qt widgets.

#include <QComboBox>
#include <QLineEdit>

#include "ui/Controls.h"

namespace flopdex {

// A drop-down combo box with an edit field. A new entry never selects itself
// and removing the selected entry leaves nothing selected, as the program
// expects of a combo box; entries of a sorted one stay in text order.
class QtComboBox final : public QComboBox, public CComboBox {
 public:
  explicit QtComboBox(bool sorted, QWidget* parent = nullptr);

  bool IsSorted() const { return m_sorted; }

  int GetCount() const override;
  int AddString(const std::u16string& text) override;
  int InsertString(int index, const std::u16string& text) override;
  int DeleteString(int index) override;
  void ResetContent() override;
  void SetStrings(const std::vector<std::u16string>& texts) override;
  int GetCurSel() const override;
  int SetCurSel(int index) override;
  std::u16string GetLBText(int index) const override;
  bool SetItemData(int index, std::uint32_t data) override;
  std::uint32_t GetItemData(int index) const override;
  bool SetItemToolTip(int index, const std::u16string& text) override;

 private:
  bool Valid(int index) const { return index >= 0 && index < count(); }

  bool m_sorted;
};

class QtEdit final : public QLineEdit, public CEdit {
 public:
  explicit QtEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
  std::u16string GetWindowText() const override { return text().toStdU16String(); }
  void SetWindowText(const std::u16string& value) override { setText(QString::fromStdU16String(value)); }
};

}  // namespace flopdex
