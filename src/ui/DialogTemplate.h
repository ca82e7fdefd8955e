#pragma once
// Dialog templates as data, without a toolkit: the client size and every
// control's kind, text, size in dialog units and styles, in template order
// (the tab order). The Qt builder (ui/qt/DialogTemplate.h) makes widgets of
// them and arranges them in layouts; the Win32 builder (ui/win32/) makes an
// in-memory dialog template of them, whose controls the window places on
// every resize. A '&' in a text marks the mnemonic letter (except in labels
// with style::kNoPrefix).

#include <span>
#include <string_view>

namespace flopdex {

inline constexpr int kIdStatic = -1;  // controls that are never addressed

enum class ControlKind {
  DefPushButton,  // the default button (Enter presses it)
  PushButton,
  ListView,  // a report view (CListCtrl)
  Edit,      // CEdit
  ComboBox,  // CComboBox: drop-down with edit field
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
  int cx, cy;  // size in dialog units; the layouts place the controls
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

}  // namespace flopdex
