#pragma once
// A drag of a row of the ADF list onto a row of the slot list, made of mouse
// events on the window as a hand makes them (press, moves, release);
// `beforeRelease` runs while the pointer rests over the target. Used by the
// screenshot tool and the tests that drive the real window.

#include <QPoint>
#include <functional>
#include <QWindow>
#include <QtTest/QTest>

#include "app/FlopdexDlg.h"
#include "ui/qt/QtListCtrl.h"

namespace flopdex {

inline void DragAdfRowToSlotRow(CFlopdexDlg& dialog, int from, int to, const std::function<void()>& beforeRelease = {}) {
  QWindow* window = dialog.windowHandle();
  auto at = [&](QtListCtrl& list, int row) { return list.mapTo(&dialog, list.RowCenter(row)); };
  const QPoint start = at(dialog.AdfList(), from);
  const QPoint end = at(dialog.SlotList(), to);
  QTest::mousePress(window, Qt::LeftButton, {}, start);
  for (int step = 1; step <= 8; ++step) QTest::mouseMove(window, start + (end - start) * step / 8);
  if (beforeRelease) beforeRelease();
  QTest::mouseRelease(window, Qt::LeftButton, {}, end);
}

}  // namespace flopdex
