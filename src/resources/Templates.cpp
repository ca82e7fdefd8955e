#include "resources/Templates.h"

#include "common/Translate.h"

namespace flopdex {
namespace {

using style::kAlignLeft;
using style::kAutoHScroll;
using style::kBorder;
using style::kDisabled;
using style::kNoPrefix;
using style::kReport;
using style::kSorted;
using style::kTabStop;
using style::kVScroll;

constexpr unsigned kListStyles = kReport | kAlignLeft | kBorder | kTabStop;  // several rows selectable, unsorted
constexpr unsigned kEditStyles = kDisabled | kBorder | kTabStop | kAutoHScroll;

// Template 102, in template order (the tab order). '&' marks a mnemonic: Alt
// and the letter presses the button or moves to the field a label names.
constexpr ControlTemplate kMainControls[] = {
    {IDOK, ControlKind::DefPushButton, FLOPDEX_TR("DialogTemplate", "&Save"), 449, 309, 50, 14, kTabStop},
    {IDCANCEL, ControlKind::PushButton, FLOPDEX_TR("DialogTemplate", "&Close"), 502, 309, 50, 14, kTabStop},
    {IDC_LIST_SLOTS, ControlKind::ListView, u"", 7, 7, 233, 286, kListStyles},
    {IDC_LIST_ADFS, ControlKind::ListView, u"", 260, 7, 292, 287, kListStyles},
    {IDC_EDIT_ADF_COUNT, ControlKind::Edit, u"", 7, 308, 40, 14, kEditStyles},
    {IDC_EDIT_CFG_CHANGES, ControlKind::Edit, u"", 57, 308, 40, 14, kEditStyles},
    {IDC_COMBO_LAST_USED, ControlKind::ComboBox, u"", 111, 309, 175, 30, kSorted | kVScroll | kTabStop},
    {kIdStatic, ControlKind::Label, FLOPDEX_TR("DialogTemplate", "ADFs Cou&nt:"), 7, 296, 42, 8, 0},
    {kIdStatic, ControlKind::Label, FLOPDEX_TR("DialogTemplate", "Cfg c&hanges:"), 59, 296, 44, 8, 0},
    {kIdStatic, ControlKind::Label, FLOPDEX_TR("DialogTemplate", "&Last used ADF idx:"), 114, 296, 61, 8, 0},
    {IDC_COMBO_DRIVE, ControlKind::ComboBox, u"", 291, 309, 88, 30, kVScroll | kTabStop},
    {kIdStatic, ControlKind::Label, FLOPDEX_TR("DialogTemplate", "&Flash Drive:"), 293, 295, 39, 8, 0},
    {IDC_BUTTON_SAFE_REMOVAL, ControlKind::PushButton,
     FLOPDEX_TR("DialogTemplate", "Safe &Removal"),
     379, 308, 50, 14, kTabStop},
    {IDC_BUTTON_CLIPBOARD, ControlKind::PushButton,
     FLOPDEX_TR("DialogTemplate", "Cop&y2Clipboard"),
     437, 294, 62, 14, kTabStop},
    {IDC_BUTTON_ABOUT, ControlKind::PushButton, FLOPDEX_TR("DialogTemplate", "&About"), 502, 294, 50, 14, kTabStop},
};

constexpr DialogTemplate kMainDialog = {
    IDD_FLOPDEX_DIALOG, 559, 330, u"MS Shell Dlg", 8, u"Flopdex",
    style::kResizableFrame | style::kSystemMenu | style::kAppWindow, kMainControls,
};

// Template 100.
constexpr ControlTemplate kAboutControls[] = {
    {kIdStatic, ControlKind::Icon, u"", 14, 14, 20, 20, 0},
    {kIdStatic, ControlKind::Label, FLOPDEX_TR("DialogTemplate", "Flopdex, Version 0.2"), 42, 14, 114, 8, kNoPrefix},
    {kIdStatic, ControlKind::Label,
     FLOPDEX_TR("DialogTemplate", "Free software under the MIT License."),
     42, 26, 158, 8, 0},
    {IDOK, ControlKind::DefPushButton, FLOPDEX_TR("DialogTemplate", "OK"), 162, 85, 50, 14, kTabStop},
    {kIdStatic, ControlKind::Label,
     FLOPDEX_TR("DialogTemplate", "Report problems on the issue tracker."),
     42, 39, 150, 8, 0},
    {kIdStatic, ControlKind::Label,
     FLOPDEX_TR("DialogTemplate", "Editor for Gotek and HxC drives for Amiga"),
     41, 52, 153, 8, 0},
    {kIdStatic, ControlKind::Label,
     FLOPDEX_TR("DialogTemplate", "Will edit the file SELECTOR.ADF or HXCSDFE.CFG"),
     41, 66, 162, 8, 0},
};

constexpr DialogTemplate kAboutDialog = {
    IDD_ABOUTBOX, 219, 106, u"MS Shell Dlg", 8, FLOPDEX_TR("DialogTemplate", "About Flopdex"), style::kSystemMenu,
    kAboutControls,
};

}  // namespace

const DialogTemplate& MainDialogTemplate() { return kMainDialog; }
const DialogTemplate& AboutDialogTemplate() { return kAboutDialog; }

}  // namespace flopdex
