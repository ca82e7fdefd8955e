/*
 * Turns a dialog description into the packed stream of 16-bit words that Windows reads as a
 * DLGTEMPLATEEX: header, caption, font, then one record per control. The constructor writes
 * through Word, Dword, Text and AlignDword, which only append to m_words, so the order of its
 * calls is the binary layout. ControlStyle and DialogStyle turn the portable style flags into
 * Win32 bits, and ClassOf picks the window class. The control ids are gathered in m_ids in the
 * same pass.
 */
#include "ui/win32/DialogBuilder.h"

#include <commctrl.h>

namespace flopdex {
namespace {

constexpr std::u16string_view kButton = u"Button";
constexpr std::u16string_view kEdit = u"Edit";
constexpr std::u16string_view kStatic = u"Static";
constexpr std::u16string_view kComboBox = u"ComboBox";
constexpr std::u16string_view kListView = u"SysListView32";

std::u16string_view ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::DefPushButton:
    case ControlKind::PushButton:
      return kButton;
    case ControlKind::ListView:
      return kListView;
    case ControlKind::Edit:
      return kEdit;
    case ControlKind::ComboBox:
      return kComboBox;
    case ControlKind::Label:
    case ControlKind::Icon:
      return kStatic;
  }
  return kStatic;
}

}  // namespace

// Flags common to all kinds are applied first, then those of the kind; a flag the kind does not
// use, such as kReport on an edit field, is ignored.
DWORD ControlStyle(const ControlTemplate& control) {
  DWORD s = WS_CHILD | WS_VISIBLE;
  const unsigned t = control.styles;
  if ((t & style::kTabStop) != 0) s |= WS_TABSTOP;
  if ((t & style::kDisabled) != 0) s |= WS_DISABLED;
  if ((t & style::kBorder) != 0) s |= WS_BORDER;
  if ((t & style::kVScroll) != 0) s |= WS_VSCROLL;
  switch (control.kind) {
    case ControlKind::DefPushButton:
      s |= BS_DEFPUSHBUTTON;
      break;
    case ControlKind::PushButton:
      s |= BS_PUSHBUTTON;
      break;
    case ControlKind::ListView:
      s |= LVS_OWNERDATA | LVS_SHOWSELALWAYS;
      if ((t & style::kReport) != 0) s |= LVS_REPORT;
      if ((t & style::kAlignLeft) != 0) s |= LVS_ALIGNLEFT;
      break;
    case ControlKind::Edit:
      s |= ES_LEFT;
      if ((t & style::kAutoHScroll) != 0) s |= ES_AUTOHSCROLL;
      break;
    case ControlKind::ComboBox:
      // The program keeps a sorted box in order itself.
      s |= CBS_DROPDOWN | CBS_AUTOHSCROLL;
      break;
    case ControlKind::Label:
      s |= SS_LEFT;
      if ((t & style::kNoPrefix) != 0) s |= SS_NOPREFIX;
      break;
    case ControlKind::Icon:
      s |= SS_ICON;
      break;
  }
  return s;
}

DWORD DialogStyle(const DialogTemplate& tpl) {
  DWORD s = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN | DS_SHELLFONT | DS_MODALFRAME;
  // A sizing border replaces the modal frame, so the bit set above has to be cleared here.
  if ((tpl.styles & style::kResizableFrame) != 0) s = (s & ~DWORD{DS_MODALFRAME}) | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  if ((tpl.styles & style::kSystemMenu) != 0) s |= WS_SYSMENU;
  return s;
}

// Low word first, as a little-endian DWORD lies in memory: 0x00017000 becomes 0x7000, 0x0001.
void Win32DialogTemplate::Dword(std::uint32_t d) {
  Word(static_cast<std::uint16_t>(d & 0xFFFF));
  Word(static_cast<std::uint16_t>(d >> 16));
}

void Win32DialogTemplate::Text(std::u16string_view text) {
  for (char16_t c : text) Word(c);
  Word(0);
}

// Each control record must begin on a DWORD boundary; an odd count of words, say 31, gets one zero
// word of padding.
void Win32DialogTemplate::AlignDword() {
  if (m_words.size() % 2 != 0) Word(0);
}

Win32DialogTemplate::Win32DialogTemplate(const DialogTemplate& tpl,
                                         const std::function<std::u16string(std::u16string_view)>& translate) {
  // DLGTEMPLATEEX
  Word(1);       // dlgVer
  Word(0xFFFF);  // signature
  Dword(0);      // helpID
  Dword((tpl.styles & style::kAppWindow) != 0 ? WS_EX_APPWINDOW | WS_EX_CONTROLPARENT : WS_EX_CONTROLPARENT);
  Dword(DialogStyle(tpl));
  Word(static_cast<std::uint16_t>(tpl.controls.size()));
  Word(0);  // x, y: centred by the window
  Word(0);
  Word(static_cast<std::uint16_t>(tpl.cx));
  Word(static_cast<std::uint16_t>(tpl.cy));
  Word(0);  // no menu
  Word(0);  // the dialog class
  Text(translate(tpl.caption));
  // DS_SHELLFONT in the dialog style makes Windows expect these font fields; without them the
  // control records would be read from the wrong place.
  Word(static_cast<std::uint16_t>(tpl.pointSize));
  Word(FW_NORMAL);
  Word(DEFAULT_CHARSET << 8);  // italic 0, charset
  Text(tpl.fontFace);

  int nextStatic = kFirstStaticId;
  for (const ControlTemplate& control : tpl.controls) {
    // Controls that share kIdStatic are numbered as they come: the first gets 0x7000, the second
    // 0x7001.
    const int id = control.id == kIdStatic ? nextStatic++ : control.id;
    m_ids.push_back(id);
    AlignDword();
    Dword(0);  // helpID
    Dword(0);  // exStyle
    Dword(ControlStyle(control));
    Word(0);
    Word(0);
    Word(static_cast<std::uint16_t>(control.cx));
    Word(static_cast<std::uint16_t>(control.cy));
    Dword(static_cast<std::uint32_t>(id));
    Text(ClassOf(control.kind));
    if (control.kind == ControlKind::Icon) {
      // 0xFFFF in place of a string says that the next word is a resource ordinal.
      Word(0xFFFF);
      Word(kAppIconResource);
    } else {
      Text(control.text.empty() ? std::u16string() : translate(control.text));
    }
    Word(0);  // no creation data
  }
}

}  // namespace flopdex
