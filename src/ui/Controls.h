#pragma once
// The other controls of the main window, as the program sees them: combo boxes,
// edits and the wait cursor. Like CListCtrl, they are plain interfaces; the Qt
// forms live in ui/qt and the in-memory forms in MemoryControls.h.

#include <cstdint>
#include <string>
#include <vector>

#include "common/Text.h"

namespace flopdex {

// A combo box: a list of text entries with 32-bit item data, at most one of
// them selected. A sorted combo box keeps its entries in text order (letter case
// ignored) and puts each new entry at its place; an unsorted one appends.
class CComboBox {
 public:
  static constexpr int kError = -1;  // CB_ERR

  virtual ~CComboBox() = default;

  virtual int GetCount() const = 0;
  // Returns the new entry's index.
  virtual int AddString(const std::u16string& text) = 0;
  // Puts an entry at `index` (0 to the count; in an unsorted box only), keeping
  // the selected entry selected. Returns the new entry's index, or kError.
  virtual int InsertString(int index, const std::u16string& text) = 0;
  // Returns the number of entries left, or kError for a bad index.
  virtual int DeleteString(int index) = 0;
  virtual void ResetContent() = 0;
  // Replaces every entry with `texts` in one change (a sorted box puts them
  // in its order, equal texts as given), nothing selected, no item data.
  virtual void SetStrings(const std::vector<std::u16string>& texts) = 0;
  // kError when nothing is selected.
  virtual int GetCurSel() const = 0;
  // -1 or an index past the end clears the selection and returns kError.
  virtual int SetCurSel(int index) = 0;
  // Empty for a bad index.
  virtual std::u16string GetLBText(int index) const = 0;
  virtual bool SetItemData(int index, std::uint32_t data) = 0;
  // 0xFFFFFFFF (kError) for a bad index.
  virtual std::uint32_t GetItemData(int index) const = 0;
  // Text shown when the pointer rests on the entry in the open list.
  virtual bool SetItemToolTip(int index, const std::u16string& text) = 0;
};

// A single-line edit.
class CEdit {
 public:
  virtual ~CEdit() = default;
  virtual std::u16string GetWindowText() const = 0;
  virtual void SetWindowText(const std::u16string& text) = 0;
};

// The hourglass: shown while at least one ScopedWaitCursor lives.
class IWaitCursor {
 public:
  virtual ~IWaitCursor() = default;
  virtual void Begin() = 0;
  virtual void End() = 0;
};

class ScopedWaitCursor {
 public:
  explicit ScopedWaitCursor(IWaitCursor& cursor) : m_cursor(cursor) { m_cursor.Begin(); }
  ~ScopedWaitCursor() { m_cursor.End(); }
  ScopedWaitCursor(const ScopedWaitCursor&) = delete;
  ScopedWaitCursor& operator=(const ScopedWaitCursor&) = delete;

 private:
  IWaitCursor& m_cursor;
};

// Text order of a sorted combo box: code units compared with ASCII letters
// folded to lower case.
inline int CompareComboText(const std::u16string& a, const std::u16string& b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = AsciiLower(a[i]);
    const char16_t y = AsciiLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace flopdex
