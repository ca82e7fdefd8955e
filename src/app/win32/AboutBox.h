#pragma once
// The about box (template 100, with the window's keys) and the chooser of
// "Restore an earlier table…", both modal over the main window.

#include <windows.h>

#include <string>
#include <vector>

namespace flopdex {

void RunAboutBox(HINSTANCE instance, HWND owner);

// The index of the chosen item, or -1 when the user cancelled.
int ChooseFromList(HINSTANCE instance, HWND owner, const std::u16string& title, const std::u16string& label,
                   const std::vector<std::u16string>& items);

}  // namespace flopdex
