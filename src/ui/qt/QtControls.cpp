#include "ui/qt/QtControls.h"

#include <QSignalBlocker>
#include <QStringList>
#include <algorithm>

namespace flopdex {

QtComboBox::QtComboBox(bool sorted, QWidget* parent) : QComboBox(parent), m_sorted(sorted) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setMaxVisibleItems(12);
  connect(this, &QComboBox::currentIndexChanged, this, [this] {
    if (lineEdit() != nullptr) lineEdit()->setCursorPosition(0);
  });
}

int QtComboBox::GetCount() const { return count(); }

int QtComboBox::AddString(const std::u16string& text) {
  int at = count();
  if (m_sorted) {
    // After the last entry that does not sort after the text. A sorted box only
    // ever gets its entries here, so they are in order: a binary search finds
    // the place (a load adds up to 1,000 entries).
    int low = 0;
    int high = count();
    while (low < high) {
      const int mid = low + (high - low) / 2;
      if (CompareComboText(itemText(mid).toStdU16String(), text) <= 0) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    at = low;
  }
  const int selected = currentIndex();
  {
    const QSignalBlocker quiet(this);
    insertItem(at, QString::fromStdU16String(text));
    // The first entry of an empty box would select itself.
    if (selected < 0) setCurrentIndex(-1);
  }
  return at;
}

int QtComboBox::InsertString(int index, const std::u16string& text) {
  if (m_sorted || index < 0 || index > count()) return kError;
  const int selected = currentIndex();
  const QSignalBlocker quiet(this);
  insertItem(index, QString::fromStdU16String(text));
  setCurrentIndex(selected < 0 ? -1 : (selected >= index ? selected + 1 : selected));
  return index;
}

int QtComboBox::DeleteString(int index) {
  if (!Valid(index)) return kError;
  const int selected = currentIndex();
  const QSignalBlocker quiet(this);
  removeItem(index);
  if (selected == index) {
    setCurrentIndex(-1);
  } else if (selected > index) {
    setCurrentIndex(selected - 1);
  }
  return count();
}

void QtComboBox::ResetContent() {
  const QSignalBlocker quiet(this);
  clear();
  setCurrentIndex(-1);
}

void QtComboBox::SetStrings(const std::vector<std::u16string>& texts) {
  std::vector<const std::u16string*> order;
  order.reserve(texts.size());
  for (const std::u16string& text : texts) order.push_back(&text);
  if (m_sorted) {
    std::stable_sort(order.begin(), order.end(),
                     [](const std::u16string* a, const std::u16string* b) { return CompareComboText(*a, *b) < 0; });
  }
  QStringList items;
  items.reserve(static_cast<qsizetype>(order.size()));
  for (const std::u16string* text : order) items.append(QString::fromStdU16String(*text));
  // One insertion into the box's model instead of one per entry (a load
  // gives it up to 1,000).
  const QSignalBlocker quiet(this);
  clear();
  addItems(items);
  setCurrentIndex(-1);
}

int QtComboBox::GetCurSel() const { return currentIndex() >= 0 ? currentIndex() : kError; }

int QtComboBox::SetCurSel(int index) {
  const QSignalBlocker quiet(this);
  if (!Valid(index)) {
    setCurrentIndex(-1);
    return kError;
  }
  setCurrentIndex(index);
  // A box narrower than its entry shows the entry's start, as a closed list does.
  if (lineEdit() != nullptr) lineEdit()->setCursorPosition(0);
  return index;
}

std::u16string QtComboBox::GetLBText(int index) const {
  return Valid(index) ? itemText(index).toStdU16String() : std::u16string();
}

bool QtComboBox::SetItemData(int index, std::uint32_t data) {
  if (!Valid(index)) return false;
  setItemData(index, QVariant::fromValue(data), Qt::UserRole);
  return true;
}

std::uint32_t QtComboBox::GetItemData(int index) const {
  if (!Valid(index)) return static_cast<std::uint32_t>(kError);
  return itemData(index, Qt::UserRole).value<std::uint32_t>();
}

bool QtComboBox::SetItemToolTip(int index, const std::u16string& text) {
  if (!Valid(index)) return false;
  setItemData(index, QString::fromStdU16String(text), Qt::ToolTipRole);
  return true;
}

}  // namespace flopdex
