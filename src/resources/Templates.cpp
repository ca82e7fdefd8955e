/*
 * Two dialogs are laid out here as constant tables, one for the main window and one for the about
 * box. Each dialog record refers to its array of controls, and the two functions at the end hand
 * the records out by reference, so nothing is built at run time. The letters marked with '&' in
 * the main window are S, C, N, H, L, F, R, Y and A. No two are alike, and a new control needs a
 * letter outside that set.
 */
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
// Shared by the two edit fields, the ADF count and the cfg changes. Being disabled they take no
// typing and only show values.
constexpr unsigned kEditStyles = kDisabled | kBorder | kTabStop | kAutoHScroll;

// Template 102, in template order (the tab order). '&' marks a mnemonic: Alt
// and the letter presses the button or moves to the field a label names.
constexpr ControlTemplate kMainControls[] = {
    {IDOK, ControlKind::DefPushButton, FLOPDEX_TR("DialogTemplate", "&Save"), 50, 14, kTabStop},
    {IDCANCEL, ControlKind::PushButton, FLOPDEX_TR("DialogTemplate", "&Close"), 50, 14, kTabStop},
    {IDC_LIST_SLOTS, ControlKind::ListView, u"", 233, 286, kListStyles},
    {IDC_LIST_ADFS, ControlKind::ListView, u"", 292, 287, kListStyles},
    {IDC_EDIT_ADF_COUNT, ControlKind::Edit, u"", 40, 14, kEditStyles},
    {IDC_EDIT_CFG_CHANGES, ControlKind::Edit, u"", 40, 14, kEditStyles},
    {IDC_COMBO_LAST_USED, ControlKind::ComboBox, u"", 175, 30, kSorted | kVScroll | kTabStop},
    {kIdStatic, ControlKind::Label, FLOPDEX_TR("DialogTemplate", "ADFs Cou&nt:"), 42, 8, 0},
    {kIdStatic, ControlKind::Label, FLOPDEX_TR("DialogTemplate", "Cfg c&hanges:"), 44, 8, 0},
    {kIdStatic, ControlKind::Label, FLOPDEX_TR("DialogTemplate", "&Last used ADF idx:"), 61, 8, 0},
    {IDC_COMBO_DRIVE, ControlKind::ComboBox, u"", 88, 30, kVScroll | kTabStop},
    {kIdStatic, ControlKind::Label, FLOPDEX_TR("DialogTemplate", "&Flash Drive:"), 39, 8, 0},
    {IDC_BUTTON_SAFE_REMOVAL, ControlKind::PushButton,
     FLOPDEX_TR("DialogTemplate", "Safe &Removal"),
     50, 14, kTabStop},
    {IDC_BUTTON_CLIPBOARD, ControlKind::PushButton,
     FLOPDEX_TR("DialogTemplate", "Cop&y2Clipboard"),
     62, 14, kTabStop},
    {IDC_BUTTON_ABOUT, ControlKind::PushButton, FLOPDEX_TR("DialogTemplate", "&About"), 50, 14, kTabStop},
};

// The title is a plain literal, unlike the button and label texts, which go through FLOPDEX_TR. It
// serves until the window is shown, when kShownTitle applies.
constexpr DialogTemplate kMainDialog = {
    IDD_FLOPDEX_DIALOG, 559, 330, u"MS Shell Dlg", 8, u"Flopdex",
    style::kResizableFrame | style::kSystemMenu | style::kAppWindow, kMainControls,
};

// Template 100.
constexpr ControlTemplate kAboutControls[] = {
    {kIdStatic, ControlKind::Icon, u"", 20, 20, 0},
    {kIdStatic, ControlKind::Label, FLOPDEX_TR("DialogTemplate", "Flopdex, Version 0.2"), 114, 8, kNoPrefix},
    {kIdStatic, ControlKind::Label,
     FLOPDEX_TR("DialogTemplate", "Free software under the MIT License."),
     158, 8, 0},
    {IDOK, ControlKind::DefPushButton, FLOPDEX_TR("DialogTemplate", "OK"), 50, 14, kTabStop},
    {kIdStatic, ControlKind::Label,
     FLOPDEX_TR("DialogTemplate", "Report problems on the issue tracker."),
     150, 8, 0},
    {kIdStatic, ControlKind::Label,
     FLOPDEX_TR("DialogTemplate", "Editor for Gotek and HxC drives for Amiga"),
     153, 8, 0},
    {kIdStatic, ControlKind::Label,
     FLOPDEX_TR("DialogTemplate", "Will edit the file SELECTOR.ADF or HXCSDFE.CFG"),
     162, 8, 0},
};

// Has the system menu but neither the resizable frame nor the application window style of the main
// dialog. Its title goes through FLOPDEX_TR.
constexpr DialogTemplate kAboutDialog = {
    IDD_ABOUTBOX, 219, 106, u"MS Shell Dlg", 8, FLOPDEX_TR("DialogTemplate", "About Flopdex"), style::kSystemMenu,
    kAboutControls,
};

}  // namespace

// The record has static storage, so the reference stays valid for the whole run.
const DialogTemplate& MainDialogTemplate() { return kMainDialog; }
const DialogTemplate& AboutDialogTemplate() { return kAboutDialog; }

}  // namespace flopdex
