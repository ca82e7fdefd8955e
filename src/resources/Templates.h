#pragma once
// The program's resources that are data: the dialog templates of the main
// window (102) and the about box (100), and the string table.

#include "ui/DialogTemplate.h"

namespace flopdex {

// Control ids of the main window.
// "Save", the default button, and "Close": windows.h has them as macros.
#ifdef IDOK
static_assert(IDOK == 1 && IDCANCEL == 2);
#else
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
#endif
inline constexpr int IDC_LIST_SLOTS = 1000;
inline constexpr int IDC_LIST_ADFS = 1001;
inline constexpr int IDC_EDIT_ADF_COUNT = 1002;
inline constexpr int IDC_EDIT_CFG_CHANGES = 1003;
inline constexpr int IDC_COMBO_LAST_USED = 1004;
inline constexpr int IDC_COMBO_DRIVE = 1005;
inline constexpr int IDC_BUTTON_SAFE_REMOVAL = 1006;
inline constexpr int IDC_BUTTON_CLIPBOARD = 1007;
inline constexpr int IDC_BUTTON_ABOUT = 1008;

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_FLOPDEX_DIALOG = 102;

// "Flopdex v0.2": the title once the window is shown.
inline constexpr char16_t kShownTitle[] = u"Flopdex v0.2";

const DialogTemplate& MainDialogTemplate();   // 102
const DialogTemplate& AboutDialogTemplate();  // 100

}  // namespace flopdex
