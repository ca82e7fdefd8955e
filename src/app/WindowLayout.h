#pragma once
// Where the controls of the two dialogs sit: Qt layouts over the controls that
// the templates made, so that the windows grow, shrink and scale without
// cutting anything off.
//
// Main window: the slot list and, beside it, the filter field above the ADF
// list, side by side in a splitter that takes all the
// room the bottom row leaves; below them a grid of two rows, as the template
// has them: the labels, "Copy2Clipboard" and "About" above; the two counters,
// the two combo boxes, "Safe Removal", "Save" and "Close" below. The combo
// boxes share the row's spare width; the rest keep their natural size, no
// narrower than in the template. Each label names the field below it (buddy).
//
// About box: the icon left, the five texts stacked beside it, "OK" at the
// bottom right.

#include <QDialog>
#include <QLineEdit>

#include "ui/qt/DialogTemplate.h"

namespace flopdex {

// Returns the filter field made above the ADF list.
QLineEdit& ArrangeMainWindow(QDialog& dialog, BuiltDialog& built);
// `keys` (the window's keys, when given) goes below the texts.
void ArrangeAboutBox(QDialog& dialog, const BuiltDialog& built, QWidget* keys = nullptr);

}  // namespace flopdex
