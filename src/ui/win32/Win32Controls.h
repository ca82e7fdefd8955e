#pragma once
// The combo box, the edit, the wait cursor and the message boxes of the main
// window on Win32 controls.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/Controls.h"
#include "ui/MessageBox.h"

namespace flopdex {

// A drop-down combo box (CBS_DROPDOWN). A sorted one keeps its entries in
// CompareComboText order itself (CBS_SORT would use the system's collation);
// a new entry never selects itself.
class Win32ComboBox final : public CComboBox {
 public:
  Win32ComboBox(HWND combo, bool sorted) : m_combo(combo), m_sorted(sorted) {}
  HWND Handle() const { return m_combo; }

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
  std::u16string ToolTip(int index) const;
  // The drop-down is as wide as the widest entry.
  void FitDropDown();

 private:
  bool Valid(int index) const { return index >= 0 && index < GetCount(); }
  int Put(int index, const std::u16string& text);

  HWND m_combo;
  bool m_sorted;
  std::vector<std::u16string> m_tips;
};

class Win32Edit final : public CEdit {
 public:
  explicit Win32Edit(HWND edit) : m_edit(edit) {}
  std::u16string GetWindowText() const override;
  void SetWindowText(const std::u16string& text) override;

 private:
  HWND m_edit;
};

// The text of a window (a control's, a caption).
std::u16string WindowText(HWND window);

// The hourglass while at least one Begin is open; the window asks Shown()
// when the system asks for its cursor (WM_SETCURSOR).
class Win32WaitCursor final : public IWaitCursor {
 public:
  void Begin() override;
  void End() override;
  bool Shown() const { return m_depth > 0; }

 private:
  int m_depth = 0;
};

// Message boxes owned by the window, caption "Flopdex". The Save/Discard/Cancel
// question is a task dialog with the three buttons (Save the default, Escape
// Cancel). `translate` gives a button text in the user's language.
class Win32MessageBox final : public IMessageBox {
 public:
  using Translator = std::function<std::u16string(const char* context, std::u16string_view text)>;
  Win32MessageBox(HWND owner, Translator translate) : m_owner(owner), m_translate(std::move(translate)) {}
  void SetOwner(HWND owner) { m_owner = owner; }

  void ShowOk(const std::u16string& text) override;
  void ShowInfo(const std::u16string& text) override;
  bool AskYesNo(const std::u16string& text) override;
  SaveChoice AskSaveDiscardCancel(const std::u16string& text) override;

 private:
  HWND m_owner;
  Translator m_translate;
};

}  // namespace flopdex
