/*
 * Keeps a combo box's entries, an edit's text and a wait cursor's calls in plain members, so that
 * window logic can run without widgets. The combo box adjusts its selected index as entries are
 * added or deleted, which keeps the selection on the same entry. The wait cursor only counts, and
 * its counts are read back afterwards.
 */
#pragma once
// In-memory combo box, edit and wait cursor, for tests of the window's logic.

#include <vector>

#include "ui/Controls.h"

namespace flopdex {

class MemoryComboBox final : public CComboBox {
 public:
  explicit MemoryComboBox(bool sorted = false) : m_sorted(sorted) {}

  int GetCount() const override { return static_cast<int>(m_entries.size()); }
  int AddString(const std::u16string& text) override {
    std::size_t at = m_entries.size();
    if (m_sorted) {
      // The search passes entries that compare equal, so a repeated text goes after the ones
      // already there. It relies on the entries being in order.
      at = 0;
      while (at < m_entries.size() && CompareComboText(m_entries[at].text, text) <= 0) ++at;
    }
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), Entry{text, 0, {}});
    // The selected entry moves down when the new one lands at or before it: with 2 selected, an
    // insert at 2 makes it 3.
    if (m_sel >= static_cast<int>(at)) ++m_sel;
    return static_cast<int>(at);
  }
  int InsertString(int index, const std::u16string& text) override {
    // A sorted box refuses a chosen place, which could break the order AddString searches by. An
    // index equal to the count appends.
    if (m_sorted || index < 0 || index > GetCount()) return kError;
    m_entries.insert(m_entries.begin() + index, Entry{text, 0, {}});
    if (m_sel >= index) ++m_sel;
    return index;
  }
  int DeleteString(int index) override {
    if (!Valid(index)) return kError;
    m_entries.erase(m_entries.begin() + index);
    // Deleting the selected entry leaves nothing selected; the selection does not pass to a
    // neighbour.
    if (m_sel == index) {
      m_sel = kError;
    } else if (m_sel > index) {
      --m_sel;
    }
    return GetCount();
  }
  void ResetContent() override {
    m_entries.clear();
    m_sel = kError;
  }
  void SetStrings(const std::vector<std::u16string>& texts) override {
    // The reset also drops the selection, so a caller that wants to keep it must set it again.
    ResetContent();
    for (const std::u16string& text : texts) AddString(text);
  }
  int GetCurSel() const override { return m_sel; }
  int SetCurSel(int index) override {
    // An index outside the entries clears the selection instead of leaving the old one.
    m_sel = Valid(index) ? index : kError;
    return m_sel;
  }
  std::u16string GetLBText(int index) const override { return Valid(index) ? At(index).text : std::u16string(); }
  bool SetItemData(int index, std::uint32_t data) override {
    if (!Valid(index)) return false;
    m_entries[static_cast<std::size_t>(index)].data = data;
    return true;
  }
  std::uint32_t GetItemData(int index) const override {
    // Stored data of this same value cannot be told from a bad index.
    return Valid(index) ? At(index).data : static_cast<std::uint32_t>(kError);
  }
  bool SetItemToolTip(int index, const std::u16string& text) override {
    if (!Valid(index)) return false;
    m_entries[static_cast<std::size_t>(index)].toolTip = text;
    return true;
  }

  std::u16string ToolTip(int index) const { return Valid(index) ? At(index).toolTip : std::u16string(); }
  std::vector<std::u16string> Texts() const {
    std::vector<std::u16string> texts;
    for (const Entry& e : m_entries) texts.push_back(e.text);
    return texts;
  }

 private:
  struct Entry {
    std::u16string text;
    std::uint32_t data;
    std::u16string toolTip;
  };
  bool Valid(int index) const { return index >= 0 && index < GetCount(); }
  const Entry& At(int index) const { return m_entries[static_cast<std::size_t>(index)]; }

  bool m_sorted;
  std::vector<Entry> m_entries;
  int m_sel = kError;
};

class MemoryEdit final : public CEdit {
 public:
  std::u16string GetWindowText() const override { return m_text; }
  void SetWindowText(const std::u16string& text) override { m_text = text; }

 private:
  std::u16string m_text;
};

// Counts how often the hourglass was shown and whether it is shown now.
class CountingWaitCursor final : public IWaitCursor {
 public:
  void Begin() override {
    // Calls may nest: Begin, Begin, End leaves a depth of 1 with two showings counted.
    ++m_depth;
    ++m_shown;
  }
  void End() override { --m_depth; }
  int Depth() const { return m_depth; }
  int TimesShown() const { return m_shown; }

 private:
  int m_depth = 0;
  int m_shown = 0;
};

}  // namespace flopdex
