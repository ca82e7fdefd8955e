#pragma once
// Dialog templates as data, and the one builder that turns a template into a
// dialog's widgets. A template gives the client size and every control's kind,
// text, position and size in dialog units (DialogUnits.h) and its styles; the
// builder places each control at its converted rectangle, in template order,
// which is also the tab order. Controls are placed once: resizing the dialog
// moves none of them.

#include <QDialog>
#include <QFont>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/qt/DialogUnits.h"

namespace flopdex {

inline constexpr int kIdStatic = -1;  // controls that are never addressed

enum class ControlKind {
  DefPushButton,  // the default button (Enter presses it)
  PushButton,
  ListView,  // QtListCtrl
  Edit,      // QtEdit
  ComboBox,  // QtComboBox: drop-down with edit field
  Label,     // plain text
  Icon,      // the dialog's icon
};

namespace style {
inline constexpr unsigned kTabStop = 1u << 0;
inline constexpr unsigned kDisabled = 1u << 1;
inline constexpr unsigned kBorder = 1u << 2;
inline constexpr unsigned kSorted = 1u << 3;       // combo box keeps its entries sorted
inline constexpr unsigned kVScroll = 1u << 4;
inline constexpr unsigned kAutoHScroll = 1u << 5;  // edit scrolls its text sideways
inline constexpr unsigned kNoPrefix = 1u << 6;     // '&' in a label is plain text
inline constexpr unsigned kReport = 1u << 7;       // list view: report view with columns
inline constexpr unsigned kAlignLeft = 1u << 8;
// Dialog styles.
inline constexpr unsigned kResizableFrame = 1u << 16;
inline constexpr unsigned kSystemMenu = 1u << 17;
inline constexpr unsigned kAppWindow = 1u << 18;  // own task-bar button
}  // namespace style

struct ControlTemplate {
  int id;
  ControlKind kind;
  std::u16string_view text;
  int x, y, cx, cy;  // dialog units
  unsigned styles;
};

struct DialogTemplate {
  int id;
  int cx, cy;  // client size, dialog units
  std::u16string_view fontFace;
  int pointSize;
  std::u16string_view caption;
  unsigned styles;
  std::span<const ControlTemplate> controls;
};

// The font a template names. "MS Shell Dlg" is the system's dialog font: here
// the desktop's general font family, at the template's point size.
QFont DialogFont(std::u16string_view face, int pointSize);

class BuiltDialog {
 public:
  struct Control {
    const ControlTemplate* def;
    QWidget* widget;  // owned by the dialog
  };

  // The first control with this id, or nullptr.
  QWidget* Find(int id) const;
  template <typename T>
  T* As(int id) const {
    return dynamic_cast<T*>(Find(id));
  }
  const std::vector<Control>& Controls() const { return m_controls; }
  DialogBaseUnits BaseUnits() const { return m_base; }

 private:
  friend BuiltDialog BuildDialog(QDialog& dialog, const DialogTemplate& tpl);
  std::vector<Control> m_controls;
  DialogBaseUnits m_base;
};

// Sets the dialog's caption, font and client size and creates its controls.
// An icon control shows the dialog's window icon, so set that first.
BuiltDialog BuildDialog(QDialog& dialog, const DialogTemplate& tpl);

}  // namespace flopdex
