#pragma once
// Cursor shapes held by scope guards: the application-wide override cursor is
// pushed when a guard is made and popped when it goes, so an early return or
// an exception never leaves the hourglass on.

#include <QApplication>
#include <QCursor>

#include "ui/Controls.h"

namespace flopdex {

class OverrideCursorGuard {
 public:
  explicit OverrideCursorGuard(Qt::CursorShape shape) { QApplication::setOverrideCursor(QCursor(shape)); }
  ~OverrideCursorGuard() { QApplication::restoreOverrideCursor(); }
  OverrideCursorGuard(const OverrideCursorGuard&) = delete;
  OverrideCursorGuard& operator=(const OverrideCursorGuard&) = delete;

  // Changes the shape of this guard's cursor (the top one).
  void SetShape(Qt::CursorShape shape) { QApplication::changeOverrideCursor(QCursor(shape)); }
};

// The hourglass of the window's logic: an override wait cursor per Begin.
class QtWaitCursor final : public IWaitCursor {
 public:
  void Begin() override { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  void End() override { QApplication::restoreOverrideCursor(); }
};

}  // namespace flopdex
