// The real main window on the offscreen platform: start-up, a load from a
// fixture drive (a root folder with the slot files, a FAT32 image made by
// mkfs.fat and mtools as its raw volume), drags made of mouse presses, moves
// and releases on the window, the message boxes, save, clipboard and about box.

#include "FirmwareModel.h"
#include "WindowRig.h"
#include "volume/DriveDevice.h"

namespace flopdex {
namespace {

TEST_F(WindowTest, StartsEmptyWithSaveDisabledWhenNoDriveIsFound) {
  drives = DriveTable();
  dialog = std::make_unique<CFlopdexDlg>(services, MakeAdfListFiller(drives));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Flopdex"));
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  EXPECT_EQ(dialog->windowHandle()->title(), QStringLiteral("Flopdex v0.2"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->ScanPending(); }));

  EXPECT_EQ(dialog->Editor().m_nMode, kModeNone);
  EXPECT_EQ(dialog->DriveCombo().GetCount(), 0);
  EXPECT_EQ(dialog->SlotList().GetItemCount(), 0);
  EXPECT_EQ(dialog->AdfList().GetItemCount(), 0);
  auto headings = [](const CListCtrl& list) {
    std::vector<std::string> h;
    for (int c = 0; c < list.GetColumnCount(); ++c) h.push_back(WideToUtf8(list.GetColumnHeading(c)));
    return h;
  };
  EXPECT_EQ(headings(dialog->SlotList()), (std::vector<std::string>{"Idx", "ADF File", "FileSize", "Image on the stick", "Shown name"}));
  EXPECT_EQ(headings(dialog->AdfList()), (std::vector<std::string>{"Index", "Filename", "Filepath"}));
  // The name columns fill each list (their own widths are 250 and 150, more
  // when there is room, less on a small screen).
  for (QtListCtrl* list : {&dialog->SlotList(), &dialog->AdfList()}) {
    int total = 0;
    for (int c = 0; c < list->GetColumnCount(); ++c) total += list->columnWidth(c);
    EXPECT_EQ(total, list->viewport()->width());
  }
  EXPECT_EQ(dialog->AdfCountEdit().text(), QStringLiteral("0"));
  EXPECT_EQ(dialog->CfgChangesEdit().text(), QStringLiteral("0"));
  EXPECT_FALSE(dialog->AdfCountEdit().isEnabled());
  EXPECT_TRUE(boxes.seen.empty());

  // Nothing to save: Save is disabled and says why, Ctrl+S does nothing, Close ends the window.
  auto* save = static_cast<QPushButton*>(dialog->Control(IDOK));
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(save->toolTip(), QStringLiteral("Nothing to save: no slot file is loaded."));
  QTest::keyClick(dialog.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(dialog->isVisible());
  QTest::mouseClick(dialog->Control(IDCANCEL), Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(WindowTest, ControlsFollowTemplate102) {
  drives = DriveTable();
  dialog = std::make_unique<CFlopdexDlg>(services, MakeAdfListFiller(drives));
  const DialogBaseUnits base = dialog->Built().BaseUnits();
  // The template's size, unless the screen's free area is smaller.
  const QSize templateSize = DluToPixels(QRect(0, 0, 559, 330), base).size();
  EXPECT_EQ(dialog->Built().TemplateSize(), templateSize);
  EXPECT_EQ(dialog->size(), FitToScreen(templateSize, dialog->minimumSize(), dialog->screen()));
  struct Expected {
    int id;
    const char* kind;
    const char* text;
  };
  const Expected expected[] = {
      {IDOK, "button", "&Save"},         {IDCANCEL, "button", "&Close"},
      {1000, "list", ""},                {1001, "list", ""},
      {1002, "edit", ""},                {1003, "edit", ""},
      {1004, "combo", ""},               {kIdStatic, "label", "ADFs Cou&nt:"},
      {kIdStatic, "label", "Cfg c&hanges:"}, {kIdStatic, "label", "&Last used ADF idx:"},
      {1005, "combo", ""},               {kIdStatic, "label", "&Flash Drive:"},
      {1006, "button", "Safe &Removal"}, {1007, "button", "Cop&y2Clipboard"},
      {1008, "button", "&About"},
  };
  auto kindOf = [](QWidget* w) -> std::string {
    if (dynamic_cast<QPushButton*>(w) != nullptr) return "button";
    if (dynamic_cast<QtListCtrl*>(w) != nullptr) return "list";
    if (dynamic_cast<QtEdit*>(w) != nullptr) return "edit";
    if (dynamic_cast<QtComboBox*>(w) != nullptr) return "combo";
    if (dynamic_cast<QLabel*>(w) != nullptr) return "label";
    return "?";
  };
  const auto& controls = dialog->Built().Controls();
  ASSERT_EQ(controls.size(), std::size(expected));
  for (std::size_t i = 0; i < controls.size(); ++i) {
    QWidget* w = controls[i].widget;
    EXPECT_EQ(controls[i].def->id, expected[i].id) << i;
    EXPECT_EQ(kindOf(w), expected[i].kind) << i;
    if (auto* button = qobject_cast<QPushButton*>(w)) {
      EXPECT_EQ(button->text().toStdString(), expected[i].text) << i;
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(label->text().toStdString(), expected[i].text) << i;
    }
  }
  // Each label names the field below it; Alt and its letter go there.
  const std::pair<int, int> buddies[] = {{7, 4}, {8, 5}, {9, 6}, {11, 10}};
  for (const auto& [label, field] : buddies) {
    EXPECT_EQ(static_cast<QLabel*>(controls[static_cast<std::size_t>(label)].widget)->buddy(),
              controls[static_cast<std::size_t>(field)].widget) << label;
  }
  EXPECT_TRUE(static_cast<QPushButton*>(dialog->Control(IDOK))->isDefault());
  EXPECT_TRUE(dialog->LastUsedCombo().IsSorted());
  EXPECT_FALSE(dialog->DriveCombo().IsSorted());
  EXPECT_FALSE(dialog->windowIcon().isNull());

  // Tab goes through the tab stops in template order, the filter field (0
  // here) between the two lists, from the one with the focus.
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  std::vector<int> order;
  QWidget* w = dialog->Control(IDOK);
  for (int i = 0; i < 100 && (i == 0 || w != dialog->Control(IDOK)); ++i) {
    if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0) {
      if (w == &dialog->FilterEdit()) order.push_back(0);
      for (const auto& c : controls) {
        if (c.widget == w) order.push_back(c.def->id);
      }
    }
    w = w->nextInFocusChain();
  }
  // The counters are disabled, so they take no focus; so is Save with nothing loaded.
  EXPECT_EQ(order, (std::vector<int>{IDCANCEL, 1000, 0, 1001, 1004, 1005, 1006, 1007, 1008}));
}

TEST_F(WindowTest, ResizingKeepsEveryControlVisibleAndGivesTheRoomToTheLists) {
  MakeDrive();
  // A table without findings: no line above the slot list takes room.
  WriteFileBytes(root / "SELECTOR.ADF",
                 test::SelectorImage({{"SKY.ADF", image.FirstCluster("SKY.ADF"), kSkySize}}, 1, 5));
  Open();
  ExpectEveryControlVisible(*dialog, "default size");
  const QSize listSize = dialog->SlotList().size();
  const QSize adfSize = dialog->AdfList().size();
  const int buttonHeight = dialog->Control(IDOK)->height();

  QtListCtrl& slotList = dialog->SlotList();
  const int slotNamesBefore = slotList.columnWidth(1) + slotList.columnWidth(3);
  dialog->resize(dialog->width() + 400, dialog->height() + 300);
  QTest::qWait(20);
  ExpectEveryControlVisible(*dialog, "enlarged");
  EXPECT_GT(dialog->SlotList().width(), listSize.width());
  EXPECT_GT(dialog->AdfList().width(), adfSize.width());
  EXPECT_EQ(dialog->SlotList().height(), listSize.height() + 300);
  EXPECT_EQ(dialog->AdfList().height(), adfSize.height() + 300);
  EXPECT_EQ(dialog->Control(IDOK)->height(), buttonHeight);
  // The name columns share the new room; the numbers keep their width.
  QtListCtrl& adfs = dialog->AdfList();
  EXPECT_EQ(adfs.columnWidth(0) + adfs.columnWidth(1) + adfs.columnWidth(2), adfs.viewport()->width());
  EXPECT_GT(adfs.columnWidth(1), 150) << adfs.columnWidth(0) << " " << adfs.columnWidth(2) << " vp " << adfs.viewport()->width() << " " << adfs.header()->stretchLastSection();
  // The slot list's two name columns (the stored name, the image on the stick) share theirs.
  EXPECT_GT(slotList.columnWidth(1) + slotList.columnWidth(3), slotNamesBefore);

  // The smallest the window goes still shows everything.
  dialog->resize(1, 1);
  QTest::qWait(20);
  EXPECT_EQ(dialog->size(), dialog->minimumSize());
  ExpectEveryControlVisible(*dialog, "smallest");
  EXPECT_GT(dialog->SlotList().height(), 3 * dialog->SlotList().header()->height());
}

// Also run with QT_SCALE_FACTOR=2 on a 1600x1000 screen (tests/app/CMakeLists.txt).
TEST_F(WindowTest, OpensWithinTheScreensFreeAreaWithEveryControlVisible) {
  MakeDrive();
  Open();
  ExpectOpenedWithinTheScreen(*dialog);
  // Long names are shortened in the middle, and the cell's tooltip has them whole.
  QtListCtrl& adfs = dialog->AdfList();
  EXPECT_EQ(adfs.textElideMode(), Qt::ElideMiddle);
  EXPECT_EQ(adfs.model()->index(1, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("Keep (Disk 2).adf"));
}

TEST_F(WindowTest, LoadsTheFirstEntryAndAnotherOnSelection) {
  MakeDrive();
  Open();
  auto& combo = dialog->DriveCombo();
  ASSERT_EQ(combo.GetCount(), 2);
  // Root and slot file first, then the mount folder (the stick has no label).
  const QString folder = QString::fromStdString(root.string());
  EXPECT_EQ(combo.itemText(0), QStringLiteral("E:\\SELECTOR.ADF \u2014 ") + folder);
  EXPECT_EQ(combo.itemText(1), QStringLiteral("E:\\HXCSDFE.CFG \u2014 ") + folder);
  EXPECT_EQ(combo.itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("stick on /dev/test"));
  EXPECT_EQ(dialog->Editor().m_nMode, kModeSelector);
  EXPECT_EQ(Column(dialog->SlotList(), 0), (std::vector<std::string>{"001", "002", "003"}));
  EXPECT_EQ(Column(dialog->SlotList(), 1), (std::vector<std::string>{"s1.adf", "s2.adf", "s3.adf"}));
  EXPECT_EQ(Column(dialog->AdfList(), 1),
            (std::vector<std::string>{"Keep (Disk 1).adf", "Keep (Disk 2).adf", "Quiet Harbour.adf", "SKY.ADF", "Ghost Town.adf"}));
  EXPECT_EQ(Column(dialog->AdfList(), 2),
            (std::vector<std::string>{"ROOT\\GAMES\\", "ROOT\\GAMES\\", "ROOT\\", "ROOT\\", "ROOT\\"}));
  EXPECT_EQ(dialog->AdfList().GetItemData(2), image.FirstCluster("Quiet Harbour.adf"));
  EXPECT_FALSE(dialog->EmptyAdfListHint()->isVisible());
  EXPECT_EQ(dialog->AdfCountEdit().text(), QStringLiteral("3"));
  EXPECT_EQ(dialog->CfgChangesEdit().text(), QStringLiteral("5"));
  EXPECT_EQ(dialog->LastUsedCombo().currentText(), QStringLiteral("002 - s2.adf"));
  EXPECT_FALSE(QApplication::overrideCursor());

  // The keyboard picks the next entry: HXCSDFE.CFG mode.
  combo.setFocus();
  QTest::keyClick(&combo, Qt::Key_Down);
  EXPECT_EQ(dialog->Editor().m_nMode, kModeHxc);
  EXPECT_EQ(dialog->SlotList().GetColumnCount(), 12);
  EXPECT_EQ(Column(dialog->SlotList(), 1), (std::vector<std::string>{"A1.ADF", "A2.ADF"}));
  EXPECT_EQ(Column(dialog->SlotList(), 3), (std::vector<std::string>{"B1.ADF", ""}));
  EXPECT_EQ(dialog->LastUsedCombo().currentText(), QStringLiteral("001 A: A1.ADF  B: B1.ADF"));
  EXPECT_EQ(dialog->AdfList().GetItemCount(), 5);
  EXPECT_TRUE(boxes.seen.empty());
}

// A table loaded again keeps the slot list's columns (a width the user gave
// one too) and paints the list once; a table of the other kind brings its
// own columns, and back again SELECTOR.ADF's.
TEST_F(WindowTest, ALoadAgainKeepsTheSlotListsColumnsAndPaintsItOnce) {
  MakeDrive();
  Open();
  QtListCtrl& list = dialog->SlotList();
  QHeaderView& header = *list.header();
  header.resizeSection(2, header.sectionSize(2) + 40);  // FileSize, as a drag of its edge does
  const int wide = header.sectionSize(2);
  QCoreApplication::processEvents();
  int paints = 0;
  struct Counter : QObject {
    explicit Counter(int& n) : paints(n) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
    int& paints;
  } counter(paints);
  list.viewport()->installEventFilter(&counter);
  dialog->Editor().LoadSelectedDrive();
  for (int turn = 0; turn < 3; ++turn) QTest::qWait(10);
  list.viewport()->removeEventFilter(&counter);
  EXPECT_EQ(header.sectionSize(2), wide);
  EXPECT_EQ(paints, 1);

  auto& combo = dialog->DriveCombo();
  combo.setFocus();
  QTest::keyClick(&combo, Qt::Key_Down);  // HXCSDFE.CFG
  ASSERT_EQ(dialog->Editor().m_nMode, kModeHxc);
  EXPECT_EQ(list.GetColumnCount(), 12);
  QTest::keyClick(&combo, Qt::Key_Up);
  ASSERT_EQ(dialog->Editor().m_nMode, kModeSelector);
  std::vector<std::string> headings;
  for (int c = 0; c < list.GetColumnCount(); ++c) headings.push_back(WideToUtf8(list.GetColumnHeading(c)));
  EXPECT_EQ(headings, (std::vector<std::string>{"Idx", "ADF File", "FileSize", "Image on the stick", "Shown name"}));
  EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"s1.adf", "s2.adf", "s3.adf"}));
  EXPECT_TRUE(boxes.seen.empty());
}

// A stick formatted exFAT (mkfs.exfat): its slot file loads through the
// mounted folder, and the empty ADF list says why it is empty.
TEST_F(WindowTest, AnExFatStickSaysInTheEmptyAdfListWhyItIsEmpty) {
  WriteFileBytes(root / "SELECTOR.ADF", test::SelectorImage({{"s1.adf", 11, 111}}, 1, 5));
  const test::ProgramResult made = test::RunProgram({"mkfs.exfat", image.Path().string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  Open();
  EXPECT_EQ(Column(dialog->SlotList(), 1), (std::vector<std::string>{"s1.adf"}));
  EXPECT_EQ(dialog->AdfList().GetItemCount(), 0);
  const QLabel* hint = dialog->EmptyAdfListHint();
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->text().toStdU16String(), FormatText(Tr(kForeignVolume), {u"exFAT"}));
  EXPECT_TRUE(dialog->AdfList().viewport()->rect().contains(hint->geometry()));
  EXPECT_TRUE(boxes.seen.empty());

}

TEST_F(WindowTest, MouseDragsEditTheSlotList) {
  MakeDrive();
  Open();
  QtListCtrl& slotList = dialog->SlotList();
  QtListCtrl& adfList = dialog->AdfList();

  // ADF rows 0 and 3 (click, then Ctrl+click) dragged onto slot row 1.
  Click(RowPoint(adfList, 0));
  Click(RowPoint(adfList, 3), Qt::ControlModifier);
  ASSERT_EQ(Selected(adfList), (std::vector<int>{0, 3}));
  Drag(RowPoint(adfList, 3), RowPoint(slotList, 1), [&] {
    EXPECT_TRUE(dialog->Editor().m_bDragging);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);  // the pointer's own grab is enough
    EXPECT_EQ(CursorShape(), Qt::ArrowCursor);
    EXPECT_EQ(slotList.GetInsertMark(), 1);
    ASSERT_NE(dialog->DragImage(), nullptr);
    EXPECT_TRUE(dialog->DragImage()->isVisible());
    EXPECT_EQ(dialog->DragImage()->parentWidget(), dialog.get());  // no window of its own
    EXPECT_EQ(dialog->DragImage()->pos(), RowPoint(slotList, 1) + QPoint(12, 12));  // clear of the line
  });
  EXPECT_FALSE(dialog->Editor().m_bDragging);
  EXPECT_FALSE(QApplication::overrideCursor());
  EXPECT_EQ(dialog->DragImage(), nullptr);
  EXPECT_EQ(slotList.GetInsertMark(), CListCtrl::kInsertMarkNone);
  EXPECT_EQ(Column(slotList, 1), (std::vector<std::string>{"s1.adf", "Keep (Disk 1).adf", "SKY.ADF", "s2.adf", "s3.adf"}));
  EXPECT_EQ(Column(slotList, 2), (std::vector<std::string>{"111", "11264", "45056", "222", "333"}));
  EXPECT_EQ(slotList.GetItemData(2), image.FirstCluster("SKY.ADF"));
  EXPECT_EQ(Column(slotList, 0), (std::vector<std::string>{"001", "002", "003", "004", "005"}));
  EXPECT_EQ(dialog->AdfCountEdit().text(), QStringLiteral("5"));
  EXPECT_EQ(Selected(adfList), (std::vector<int>{0, 3}));
  EXPECT_TRUE(Selected(slotList).empty());

  // Slot rows 0 and 1 moved onto row 3.
  Click(RowPoint(slotList, 0));
  Click(RowPoint(slotList, 1), Qt::ControlModifier);
  Drag(RowPoint(slotList, 1), RowPoint(slotList, 3));
  EXPECT_EQ(Column(slotList, 1), (std::vector<std::string>{"SKY.ADF", "s1.adf", "Keep (Disk 1).adf", "s2.adf", "s3.adf"}));
  EXPECT_TRUE(Selected(slotList).empty());

  // A row dragged below the last row: the line is under the last row, no row
  // is highlighted, the row goes to the end.
  Click(RowPoint(slotList, 0));
  Drag(RowPoint(slotList, 0), BelowRows(slotList), [&] {
    EXPECT_EQ(slotList.GetInsertMark(), 5);
  });
  EXPECT_EQ(Column(slotList, 1), (std::vector<std::string>{"s1.adf", "Keep (Disk 1).adf", "s2.adf", "s3.adf", "SKY.ADF"}));

  // Slot rows dragged onto the ADF list: removed, their files selected in addition.
  Click(RowPoint(adfList, 2));
  Click(RowPoint(slotList, 1));
  Click(RowPoint(slotList, 2), Qt::ControlModifier);
  Drag(RowPoint(slotList, 2), RowPoint(adfList, 4), [&] {
    EXPECT_EQ(CursorShape(), Qt::ArrowCursor);
    EXPECT_EQ(adfList.GetInsertMark(), CListCtrl::kInsertMarkWholeList);
  });
  EXPECT_EQ(Column(slotList, 1), (std::vector<std::string>{"s1.adf", "s3.adf", "SKY.ADF"}));
  EXPECT_EQ(Selected(adfList), (std::vector<int>{0, 2}));
  EXPECT_EQ(adfList.GetInsertMark(), CListCtrl::kInsertMarkNone);
  EXPECT_EQ(dialog->focusWidget(), &adfList);  // the focus, once the window is active
  EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(WindowTest, TheInsertionLineIsDrawnBetweenRowsAndAListScrollsNearItsEdge) {
  MakeDrive();
  Open();
  QtListCtrl& slotList = dialog->SlotList();
  QtListCtrl& adfList = dialog->AdfList();
  // Enough slots that the list scrolls.
  CListCtrl& table = dialog->Editor().Table();
  for (int r = 0; r < 80; ++r) {
    const int row = table.InsertItem(table.GetItemCount(), u"000");
    table.SetItemText(row, 1, u"more" + Widen(std::to_string(r)) + u".adf");
  }
  dialog->Editor().RefreshSlotList();
  ASSERT_TRUE(QTest::qWaitFor([&] { return slotList.verticalScrollBar()->maximum() > 10; }));

  const QColor line = slotList.palette().color(QPalette::Active, QPalette::Highlight);
  Click(RowPoint(adfList, 0));
  Drag(RowPoint(adfList, 0), RowPoint(slotList, 2), [&] {
    ASSERT_EQ(slotList.GetInsertMark(), 2);
    // The line is drawn across the list between rows 1 and 2.
    const QRect mark = slotList.InsertMarkRect();
    const QRect row2 = slotList.visualRect(slotList.model()->index(2, 0));
    EXPECT_LE(std::abs(mark.center().y() - row2.top()), 1);
    EXPECT_EQ(mark.width(), slotList.viewport()->width());
    const QImage picture = slotList.viewport()->grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    const int x = slotList.viewport()->width() - 6;  // right of any text
    EXPECT_EQ(picture.pixelColor(QPoint(x, mark.top()) * ratio), line);
    EXPECT_NE(picture.pixelColor(QPoint(x, row2.center().y()) * ratio), line);

    // Resting near the bottom edge scrolls the list; the line follows the rows.
    const QPoint nearBottom = slotList.viewport()->mapTo(dialog.get(), QPoint(40, slotList.viewport()->height() - 3));
    QTest::mouseMove(Window(), nearBottom);
    EXPECT_TRUE(QTest::qWaitFor([&] { return slotList.verticalScrollBar()->value() >= 3; }));
    const int under = slotList.HitTest({slotList.mapFrom(dialog.get(), nearBottom).x(), slotList.mapFrom(dialog.get(), nearBottom).y()});
    EXPECT_GT(under, 2);
    EXPECT_EQ(slotList.GetInsertMark(), dialog->Editor().m_nDropIndex);
    // Back in the middle the scrolling stops.
    QTest::mouseMove(Window(), RowPoint(slotList, slotList.indexAt(slotList.viewport()->rect().center()).row()));
    const int stopped = slotList.verticalScrollBar()->value();
    QTest::qWait(200);
    EXPECT_EQ(slotList.verticalScrollBar()->value(), stopped);
    QTest::mouseMove(Window(), RowPoint(slotList, slotList.indexAt(QPoint(5, 5)).row() + 1));
  });
  // The drop lands in front of the row the line was above at the release.
  const int landed = dialog->Editor().m_nDropIndex - 1;
  ASSERT_GE(landed, 3);
  EXPECT_EQ(WideToUtf8(slotList.GetItemText(landed, 1)), "Keep (Disk 1).adf");
  EXPECT_EQ(slotList.GetInsertMark(), CListCtrl::kInsertMarkNone);
}

TEST_F(WindowTest, RefusedAndEmptyDropsChangeNothing) {
  MakeDrive();
  Open();
  QtListCtrl& slotList = dialog->SlotList();
  QtListCtrl& adfList = dialog->AdfList();

  // Within the ADF list: the forbidden cursor, nothing marked, nothing changes.
  Click(RowPoint(adfList, 1));
  Drag(RowPoint(adfList, 1), RowPoint(adfList, 3), [&] {
    EXPECT_EQ(CursorShape(), Qt::ForbiddenCursor);
    EXPECT_EQ(adfList.GetInsertMark(), CListCtrl::kInsertMarkNone);
  });
  EXPECT_EQ(adfList.GetItemCount(), 5);
  EXPECT_EQ(slotList.GetItemCount(), 3);

  // Released over a label: the forbidden cursor, and no drop.
  const QPoint label = dialog->Built().Controls()[7].widget->geometry().center();
  Drag(RowPoint(adfList, 1), label, [&] {
    EXPECT_EQ(CursorShape(), Qt::ForbiddenCursor);
    EXPECT_EQ(slotList.GetInsertMark(), CListCtrl::kInsertMarkNone);
  });
  EXPECT_EQ(slotList.GetItemCount(), 3);
  EXPECT_FALSE(dialog->Editor().m_bDragging);
  EXPECT_FALSE(QApplication::overrideCursor());

  // A small move is no drag: a click selects.
  const QPoint start = RowPoint(slotList, 2);
  QTest::mousePress(Window(), Qt::LeftButton, {}, start);
  QTest::mouseMove(Window(), start + QPoint(1, 0));
  QTest::mouseRelease(Window(), Qt::LeftButton, {}, start + QPoint(1, 0));
  EXPECT_FALSE(dialog->Editor().m_bDragging);
  EXPECT_EQ(Selected(slotList), (std::vector<int>{2}));
  EXPECT_EQ(Column(slotList, 1), (std::vector<std::string>{"s1.adf", "s2.adf", "s3.adf"}));
}

TEST_F(WindowTest, DroppedFileWithoutSizeIsSkippedWithItsPath) {
  MakeDrive();
  Open();
  QtListCtrl& adfList = dialog->AdfList();
  Click(RowPoint(adfList, 2));
  Click(RowPoint(adfList, 4), Qt::ControlModifier);
  Drag(RowPoint(adfList, 4), BelowRows(dialog->SlotList()));
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].text.toStdString(),
            "Error retrieving filesize for file: E:\\Ghost Town.adf (" + (root / "Ghost Town.adf").string() +
                ")\nSkipping file!");
  EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
  EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Flopdex"));
  EXPECT_EQ(boxes.seen[0].parent, dialog.get());
  EXPECT_EQ(Column(dialog->SlotList(), 1), (std::vector<std::string>{"s1.adf", "s2.adf", "s3.adf", "Quiet Harbour.adf"}));
}

TEST_F(WindowTest, DiskBQuestionAnsweredNoAndSaveAnsweredYes) {
  MakeDrive();
  Open();
  dialog->DriveCombo().setFocus();
  QTest::keyClick(&dialog->DriveCombo(), Qt::Key_Down);  // HXCSDFE.CFG
  ASSERT_EQ(dialog->Editor().m_nMode, kModeHxc);
  QtListCtrl& slotList = dialog->SlotList();
  QtListCtrl& adfList = dialog->AdfList();

  Click(RowPoint(adfList, 1));
  boxes.Queue(QMessageBox::No);
  Drag(RowPoint(adfList, 1), RowPoint(slotList, 1));
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].text.toStdString(), WideToUtf8(kDiskBQuestion));
  EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Question);
  EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
  // Disk B by its 8.3 name, as the firmware reads it; the name in its description.
  EXPECT_EQ(Column(slotList, 3), (std::vector<std::string>{"B1.ADF", "KEEP(D~2ADF"}));
  EXPECT_EQ(Column(slotList, 7).back(), "Keep (Disk 2).adf");
  EXPECT_EQ(Column(slotList, 4), (std::vector<std::string>{"422", "22528"}));

  // Save: the question, answered Yes; then the confirmation.
  const Bytes before = ReadFileBytes(root / "HXCSDFE.CFG");
  QTest::mouseClick(dialog->Control(IDOK), Qt::LeftButton);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{WideToUtf8(kDiskBQuestion), WideToUtf8(kSaveHxcQuestion),
                                                     "Changes saved to flash drive."}));
  EXPECT_EQ(boxes.seen[1].icon, QMessageBox::Question);
  EXPECT_EQ(boxes.seen[2].icon, QMessageBox::Information);  // a success
  EXPECT_TRUE(dialog->isVisible());

  const Bytes after = ReadFileBytes(root / "HXCSDFE.CFG");
  EXPECT_EQ(after[test::kHxcHeader], 3u);      // two slotList and slot 0
  EXPECT_EQ(after[test::kHxcHeader + 1], 1u);  // the combo's selection
  EXPECT_EQ(test::Get16(after, test::kHxcHeader + 2), 9u);
  std::string desc;
  Disk d = test::HxcDisk(after, 1, 1, &desc);
  EXPECT_EQ(d.name, "KEEP(D~2ADF");  // the directory record's 8.3 name
  EXPECT_EQ(desc, "Keep (Disk 2).adf");
  EXPECT_EQ(d.cluster, image.FirstCluster("GAMES/Keep (Disk 2).adf"));
  EXPECT_EQ(d.size, kKeep2Size);
  d = test::HxcDisk(after, 1, 0);
  EXPECT_EQ(d.name, "A2.ADF");
  EXPECT_EQ(d.cluster, 43u);
  // Bytes before the table and the spare pairs after it are as they were.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 22, after.begin()));
  EXPECT_TRUE(std::equal(before.begin() + 26, before.begin() + test::kHxcRecords, after.begin() + 26));
  EXPECT_TRUE(std::equal(before.begin() + test::kHxcRecords + 256, before.end(), after.begin() + test::kHxcRecords + 256));
}

TEST_F(WindowTest, SaveAnsweredNoWritesNothing) {
  MakeDrive();
  Open();
  const Bytes before = ReadFileBytes(root / "SELECTOR.ADF");
  // Save (button and Ctrl+S) only while the table differs from the one loaded or saved.
  auto* save = static_cast<QPushButton*>(dialog->Control(IDOK));
  const QString unchanged = QStringLiteral("Nothing to save: the slot list is unchanged since it was loaded or saved.");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(save->toolTip(), unchanged);
  QTest::keyClick(dialog.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(boxes.seen.empty());
  Click(RowPoint(dialog->AdfList(), 2));
  Drag(RowPoint(dialog->AdfList(), 2), RowPoint(dialog->SlotList(), 0));
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(save->toolTip().isEmpty());
  boxes.Queue(QMessageBox::No);
  QTest::mouseClick(dialog->Control(IDOK), Qt::LeftButton);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{WideToUtf8(kSaveSelectorQuestion)}));
  EXPECT_EQ(ReadFileBytes(root / "SELECTOR.ADF"), before);

  // Yes writes the four rows in list order.
  QTest::mouseClick(dialog->Control(IDOK), Qt::LeftButton);
  const Bytes after = ReadFileBytes(root / "SELECTOR.ADF");
  EXPECT_EQ(test::Get16(after, test::kSelectorHeader), 5u);
  EXPECT_EQ(test::Get16(after, test::kSelectorHeader + 2), 3u);  // still s2.adf, one row further down
  EXPECT_EQ(test::Get16(after, test::kSelectorHeader + 4), 5u);
  const std::vector<std::string> names = {"Quiet Harbour.adf", "s1.adf", "s2.adf", "s3.adf"};
  for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(test::SelectorEntry(after, k).name, names[k]);
  EXPECT_EQ(test::SelectorEntry(after, 0).cluster, image.FirstCluster("Quiet Harbour.adf"));
  EXPECT_EQ(test::SelectorEntry(after, 0).size, kHarbourSize);
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(save->toolTip(), unchanged);
  // Undo leaves the saved table: there is something to save again.
  dialog->Editor().Undo();
  EXPECT_TRUE(save->isEnabled());
}

TEST_F(WindowTest, ClipboardDoubleClickAboutAndSafeRemoval) {
  MakeDrive();
  Open();
  // A compositor without a seat (the headless one of the Wayland run) has no clipboard.
  if (QGuiApplication::platformName() != QStringLiteral("wayland")) {
    QTest::mouseClick(dialog->Control(IDC_BUTTON_CLIPBOARD), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("000\ts1.adf\r\n001\ts2.adf\r\n002\ts3.adf\r\n\r\n"));
    // The button tells what it did (as its tooltip, shown at once).
    EXPECT_EQ(dialog->Control(IDC_BUTTON_CLIPBOARD)->toolTip(), QStringLiteral("3 slots copied"));
    dialog->SlotList().SetItemState(0, CListCtrl::kStateSelected, CListCtrl::kStateSelected);
    dialog->SlotList().SetItemState(1, CListCtrl::kStateSelected, CListCtrl::kStateSelected);
    dialog->Editor().RemoveSelectedSlots();
    QTest::mouseClick(dialog->Control(IDC_BUTTON_CLIPBOARD), Qt::LeftButton);
    EXPECT_EQ(dialog->Control(IDC_BUTTON_CLIPBOARD)->toolTip(), QStringLiteral("1 slot copied"));
    dialog->Editor().Undo();
  }

  QTest::mouseDClick(Window(), Qt::LeftButton, {}, RowPoint(dialog->SlotList(), 1));
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].text.toStdString(), "s2.adf: 16");

  QTest::mouseClick(dialog->Control(IDC_BUTTON_ABOUT), Qt::LeftButton);
  ASSERT_EQ(boxes.seen.size(), 2u);
  EXPECT_FALSE(boxes.seen[1].isMessageBox);
  EXPECT_EQ(boxes.seen[1].title, QStringLiteral("About Flopdex"));
  EXPECT_EQ(boxes.seen[1].parent, dialog.get());

  QTest::mouseClick(dialog->Control(IDC_BUTTON_SAFE_REMOVAL), Qt::LeftButton);
  EXPECT_EQ(ejected, (std::vector<char>{'E'}));
  ASSERT_EQ(boxes.seen.size(), 3u);
  EXPECT_EQ(boxes.seen[2].text.toStdString(), "You can remove now your flash drive!");

  // The Close button ends the dialog without a question.
  QTest::mouseClick(dialog->Control(IDCANCEL), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(boxes.seen.size(), 3u);
}

TEST_F(WindowTest, UnsavedEditsMarkTheTitleAndEveryWayOutAsksFirst) {
  MakeDrive();
  Open();
  EXPECT_FALSE(dialog->isWindowModified());
  EXPECT_EQ(Window()->title(), QStringLiteral("Flopdex v0.2"));
  Click(RowPoint(dialog->AdfList(), 2));
  Drag(RowPoint(dialog->AdfList(), 2), RowPoint(dialog->SlotList(), 0));
  ASSERT_EQ(dialog->SlotList().GetItemCount(), 4);
  EXPECT_TRUE(dialog->isWindowModified());
  EXPECT_NE(Window()->title(), QStringLiteral("Flopdex v0.2"));  // the modified mark
  const Bytes before = ReadFileBytes(root / "SELECTOR.ADF");

  // Enter in a list is no Save, however often it is pressed (in the ADF list
  // with no row selected it adds nothing either).
  dialog->AdfList().SetItemState(-1, 0, kSel);
  for (QtListCtrl* list : {&dialog->SlotList(), &dialog->AdfList()}) {
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Enter);
  }
  EXPECT_TRUE(boxes.seen.empty());

  // The wheel over a combo box without the focus changes nothing.
  for (QComboBox* combo : {static_cast<QComboBox*>(&dialog->LastUsedCombo()), static_cast<QComboBox*>(&dialog->DriveCombo())}) {
    const int before = combo->currentIndex();
    for (const int delta : {-120, 120, -120}) {
      const QPointF at(combo->width() / 2.0, combo->height() / 2.0);
      QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(combo, &wheel);
    }
    EXPECT_EQ(combo->currentIndex(), before);
    EXPECT_FALSE(combo->hasFocus());
  }
  EXPECT_TRUE(boxes.seen.empty());

  // Escape, the close box and Close ask; Cancel keeps everything.
  const std::vector<std::function<void()>> ways = {
      [&] { QTest::keyClick(&dialog->SlotList(), Qt::Key_Escape); },
      [&] { dialog->close(); },
      [&] { QTest::mouseClick(dialog->Control(IDCANCEL), Qt::LeftButton); },
  };
  for (const auto& way : ways) {
    boxes.seen.clear();
    boxes.Queue(QMessageBox::Cancel);
    way();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text.toStdString(), WideToUtf8(kUnsavedQuestion));
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Question);
    EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isWindowModified());
    EXPECT_EQ(dialog->SlotList().GetItemCount(), 4);
  }
  EXPECT_EQ(ReadFileBytes(root / "SELECTOR.ADF"), before);

  // Save writes the table, then the window closes.
  boxes.seen.clear();
  boxes.Queue(QMessageBox::Save);
  QTest::mouseClick(dialog->Control(IDCANCEL), Qt::LeftButton);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{WideToUtf8(kUnsavedQuestion), "Changes saved to flash drive."}));
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(test::Get16(ReadFileBytes(root / "SELECTOR.ADF"), test::kSelectorHeader), 5u);
}

TEST_F(WindowTest, EveryEditByKeyAndItsUndoAndRedo) {
  MakeDrive();
  Open();
  QtListCtrl& slotList = dialog->SlotList();
  QtListCtrl& adfList = dialog->AdfList();
  auto names = [&] { return Column(slotList, 1); };
  auto key = [&](QWidget& w, Qt::Key k, Qt::KeyboardModifiers m = {}) {
    w.setFocus();
    QTest::keyClick(&w, k, m);
  };
  const auto loaded = names();

  // Enter and Insert in the ADF list add after the selected slot; the new
  // slot is then the selected one, so the next follows it.
  Click(RowPoint(slotList, 0));
  Click(RowPoint(adfList, 2));
  key(adfList, Qt::Key_Return);
  EXPECT_EQ(names(), (std::vector<std::string>{"s1.adf", "Quiet Harbour.adf", "s2.adf", "s3.adf"}));
  EXPECT_EQ(Selected(slotList), (std::vector<int>{1}));
  EXPECT_TRUE(dialog->isWindowModified());
  Click(RowPoint(adfList, 0));
  key(adfList, Qt::Key_Insert);
  EXPECT_EQ(names(), (std::vector<std::string>{"s1.adf", "Quiet Harbour.adf", "Keep (Disk 1).adf", "s2.adf", "s3.adf"}));
  EXPECT_EQ(Column(slotList, 0), (std::vector<std::string>{"001", "002", "003", "004", "005"}));

  // Delete in the slot list removes, Alt+Down and Ctrl+Up move.
  Click(RowPoint(slotList, 0));
  key(slotList, Qt::Key_Delete);
  EXPECT_EQ(names(), (std::vector<std::string>{"Quiet Harbour.adf", "Keep (Disk 1).adf", "s2.adf", "s3.adf"}));
  Click(RowPoint(slotList, 0));
  key(slotList, Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(names(), (std::vector<std::string>{"Keep (Disk 1).adf", "Quiet Harbour.adf", "s2.adf", "s3.adf"}));
  key(slotList, Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(names(), (std::vector<std::string>{"Keep (Disk 1).adf", "s2.adf", "Quiet Harbour.adf", "s3.adf"}));
  key(slotList, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(Selected(slotList), (std::vector<int>{1}));
  const auto edited = names();
  EXPECT_EQ(dialog->Commands().undo->text(), QStringLiteral("&Undo Move Up"));

  // Ctrl+Z from anywhere in the window (but in a text field, where it is the
  // field's), back to the loaded table: no mark.
  for (int i = 0; i < 6; ++i) key(i % 2 == 0 ? static_cast<QWidget&>(adfList) : *dialog->Control(IDCANCEL), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(names(), loaded);
  EXPECT_FALSE(dialog->isWindowModified());
  EXPECT_FALSE(dialog->Commands().undo->isEnabled());
  // Ctrl+Shift+Z and Ctrl+Y make the steps again.
  for (int i = 0; i < 3; ++i) key(slotList, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  for (int i = 0; i < 3; ++i) key(slotList, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(names(), edited);
  EXPECT_TRUE(dialog->isWindowModified());
  EXPECT_TRUE(boxes.seen.empty());

  // Ctrl+S saves, with its question.
  key(slotList, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{WideToUtf8(kSaveSelectorQuestion), "Changes saved to flash drive."}));
  EXPECT_FALSE(dialog->isWindowModified());
  EXPECT_TRUE(dialog->Commands().undo->isEnabled());  // a save keeps the history
  const Bytes saved = ReadFileBytes(root / "SELECTOR.ADF");
  EXPECT_EQ(test::SelectorEntry(saved, 0).name, "Keep (Disk 1).adf");
}

TEST_F(WindowTest, UndoAndRedoSelectTheRowsPutBackAndMakeOneOfThemCurrent) {
  MakeDrive();
  Open();
  QtListCtrl& slotList = dialog->SlotList();
  QtListCtrl& adfList = dialog->AdfList();
  auto key = [&](QWidget& w, Qt::Key k, Qt::KeyboardModifiers m = {}) {
    w.setFocus();
    QTest::keyClick(&w, k, m);
  };
  // A slot removed, another row clicked, Ctrl+Z: the slot put back is the
  // selection and the current row; nothing else is highlighted.
  Click(RowPoint(slotList, 0));
  key(slotList, Qt::Key_Delete);
  Click(RowPoint(slotList, 1));
  key(slotList, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Column(slotList, 1), (std::vector<std::string>{"s1.adf", "s2.adf", "s3.adf"}));
  EXPECT_EQ(Selected(slotList), (std::vector<int>{0}));
  EXPECT_EQ(slotList.currentIndex().row(), 0);

  // Two slots added, the last one clicked, undone and made again: both are
  // selected, the first of them current.
  Click(RowPoint(slotList, 0));
  Click(RowPoint(adfList, 0));
  Click(RowPoint(adfList, 2), Qt::ControlModifier);
  key(adfList, Qt::Key_Return);
  ASSERT_EQ(slotList.GetItemCount(), 5);
  Click(RowPoint(slotList, 4));
  key(slotList, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(Selected(slotList).empty());
  EXPECT_EQ(slotList.currentIndex().row(), 1);  // where the rows were
  key(slotList, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Selected(slotList), (std::vector<int>{1, 2}));
  EXPECT_EQ(slotList.currentIndex().row(), 1);
}

TEST_F(WindowTest, TheWindowGetsTheFocusBackAfterAMessageBox) {
  MakeDrive();
  Open();
  QtListCtrl& slotList = dialog->SlotList();
  // No window manager gives the activation back here (offscreen, headless
  // compositor): the window takes it itself, with the focus where it was.
  Click(RowPoint(slotList, 0));
  slotList.setFocus();
  ASSERT_EQ(QApplication::focusWidget(), &slotList);
  QTest::mouseDClick(Window(), Qt::LeftButton, {}, RowPoint(slotList, 1));
  ASSERT_EQ(boxes.seen.size(), 1u);
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog.get(); }));
  EXPECT_EQ(QApplication::focusWidget(), &slotList);
  // So the window's keys work at once: Ctrl+S after an edit asks its question.
  dialog->Editor().RemoveSelectedSlots();
  QTest::keyClick(Window(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(boxes.Texts().at(1), WideToUtf8(kSaveSelectorQuestion));
}

TEST_F(WindowTest, LongPathsAndDriveEntriesAreShownWhole) {
  // Folders nested deeply, as compilations are: the path is the long cell.
  image.MakeDirs({"COMPILATIONS", "COMPILATIONS/GAMES", "COMPILATIONS/GAMES/001-050"});
  image.AddFiles("COMPILATIONS/GAMES/001-050", {{"Ace.adf", std::string(100, 'a')}});
  MakeDrive();
  Open();
  QCoreApplication::processEvents();  // the name columns are fitted to the rows that came
  QtListCtrl& adfs = dialog->AdfList();
  const int room = adfs.viewport()->width() - adfs.columnWidth(0);
  ASSERT_GE(room, adfs.ContentWidth(1) + adfs.ContentWidth(2)) << "the default size has room for both";
  // Filename does not take the room while Filepath is elided.
  EXPECT_GE(adfs.columnWidth(2), adfs.ContentWidth(2));
  EXPECT_GE(adfs.columnWidth(1), adfs.ContentWidth(1));

  // The drive box: the whole entry as its tooltip and in its drop-down.
  QtComboBox& drive = dialog->DriveCombo();
  ASSERT_GT(drive.GetCount(), 0);
  EXPECT_EQ(drive.toolTip().toStdU16String(), drive.GetLBText(drive.GetCurSel()));
  drive.showPopup();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(drive.view()->window()));
  EXPECT_LT(drive.width(), drive.view()->width());  // wider than the field
  for (int i = 0; i < drive.GetCount(); ++i) {
    const int text = drive.view()->fontMetrics().horizontalAdvance(QString::fromStdU16String(drive.GetLBText(i)));
    EXPECT_GT(drive.view()->viewport()->width(), text) << i;
  }
  drive.hidePopup();
  drive.setFocus();
  QTest::keyClick(&drive, Qt::Key_Down);  // the next entry
  EXPECT_EQ(drive.toolTip().toStdU16String(), drive.GetLBText(drive.GetCurSel()));
}

// The rows the ADF list shows, by file name.
std::vector<std::string> ShownNames(const QtListCtrl& list) {
  std::vector<std::string> names;
  for (int r = 0; r < list.GetItemCount(); ++r) {
    if (!list.IsRowFiltered(r)) names.push_back(WideToUtf8(list.GetItemText(r, kAdfNameColumn)));
  }
  return names;
}

TEST_F(WindowTest, TheFilterNarrowsTheAdfListAndDragAndKeysWorkOnItsRows) {
  MakeDrive();
  Open();
  QtListCtrl& slotList = dialog->SlotList();
  QtListCtrl& adfList = dialog->AdfList();
  QLineEdit& filter = dialog->FilterEdit();
  EXPECT_EQ(filter.placeholderText(), QStringLiteral("Filter"));
  EXPECT_EQ(filter.accessibleName(), QStringLiteral("Filter"));
  const std::vector<std::string> all = ShownNames(adfList);
  ASSERT_EQ(all.size(), 5u);

  // Ctrl+F from a list focuses the field; typing narrows by name or by path,
  // ignoring case and accents. A selected row that the filter hides leaves
  // the selection.
  Click(RowPoint(adfList, 2));
  slotList.setFocus();
  QTest::keyClick(&slotList, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(dialog->focusWidget(), &filter);
  struct Case {
    QString typed;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {QStringLiteral("kEEp"), {"Keep (Disk 1).adf", "Keep (Disk 2).adf"}},
      {QStringLiteral("games\\"), {"Keep (Disk 1).adf", "Keep (Disk 2).adf"}},
      {QStringLiteral("qui\u00e9t h"), {"Quiet Harbour.adf"}},
      {QStringLiteral(".ADF"), all},
      {QStringLiteral("no such disk"), {}},
  };
  for (const Case& c : cases) {
    filter.clear();
    filter.insert(c.typed);  // as typed (key events carry Latin-1 only in the test library)
    EXPECT_EQ(ShownNames(adfList), c.shown) << c.typed.toStdString();
    EXPECT_EQ(adfList.ShownRowCount(), static_cast<int>(c.shown.size()));
    EXPECT_EQ(adfList.GetItemCount(), 5);  // the rows stay, hidden
  }
  filter.clear();
  QTest::keyClicks(&filter, QStringLiteral("keep"));
  EXPECT_TRUE(Selected(adfList).empty());

  // A drag from the filtered rows: the second one shown is row 1, and its
  // file lands in the slot list with its item data.
  Click(RowPoint(adfList, 1));
  ASSERT_EQ(Selected(adfList), (std::vector<int>{1}));
  Drag(RowPoint(adfList, 1), RowPoint(slotList, 0));
  EXPECT_EQ(Column(slotList, 1), (std::vector<std::string>{"Keep (Disk 2).adf", "s1.adf", "s2.adf", "s3.adf"}));
  EXPECT_EQ(slotList.GetItemData(0), image.FirstCluster("GAMES/Keep (Disk 2).adf"));

  // Enter in the field never saves: it goes to the first row shown, and only
  // the next Enter (in the list) adds it; in a field that shows no row it does nothing.
  filter.clear();
  QTest::keyClicks(&filter, QStringLiteral("no such disk"));
  filter.setFocus();
  QTest::keyClick(&filter, Qt::Key_Return);
  EXPECT_EQ(dialog->focusWidget(), &filter);
  filter.clear();
  QTest::keyClicks(&filter, QStringLiteral("keep"));
  Click(RowPoint(slotList, 0));
  filter.setFocus();
  QTest::keyClick(&filter, Qt::Key_Return);
  EXPECT_TRUE(boxes.seen.empty());
  EXPECT_EQ(dialog->focusWidget(), &adfList);
  EXPECT_EQ(Selected(adfList), (std::vector<int>{AdfRow("Keep (Disk 1).adf")}));
  EXPECT_EQ(adfList.currentIndex().row(), AdfRow("Keep (Disk 1).adf"));
  EXPECT_EQ(slotList.GetItemCount(), 4);
  QCoreApplication::processEvents();  // the commands follow the selection
  QTest::keyClick(&adfList, Qt::Key_Return);
  EXPECT_EQ(Column(slotList, 1), (std::vector<std::string>{"Keep (Disk 2).adf", "Keep (Disk 1).adf", "s1.adf",
                                                           "s2.adf", "s3.adf"}));
  EXPECT_TRUE(boxes.seen.empty());
  dialog->Editor().Undo();

  // Ctrl+A takes the rows in view only; Enter adds them after the selected slot.
  filter.clear();
  QTest::keyClicks(&filter, QStringLiteral("sky"));
  ASSERT_EQ(ShownNames(adfList), (std::vector<std::string>{"SKY.ADF"}));
  Click(RowPoint(slotList, 3));
  adfList.setFocus();
  QTest::keyClick(&adfList, Qt::Key_A, Qt::ControlModifier);
  QCoreApplication::processEvents();  // the commands follow the selection
  EXPECT_EQ(Selected(adfList), (std::vector<int>{3}));
  QTest::keyClick(&adfList, Qt::Key_Return);
  EXPECT_EQ(Column(slotList, 1), (std::vector<std::string>{"Keep (Disk 2).adf", "s1.adf", "s2.adf", "s3.adf", "SKY.ADF"}));
  EXPECT_EQ(slotList.GetItemData(4), image.FirstCluster("SKY.ADF"));
  EXPECT_EQ(Column(slotList, 2).back(), "45056");

  // Escape in the field empties it and keeps the window; in the empty field
  // it is the window's Escape, which asks about the unsaved edits (Cancel).
  filter.setFocus();
  QTest::keyClick(&filter, Qt::Key_Escape);
  EXPECT_TRUE(filter.text().isEmpty());
  EXPECT_EQ(ShownNames(adfList), all);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(boxes.seen.empty());
  QTest::keyClick(&filter, Qt::Key_Escape);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{WideToUtf8(kUnsavedQuestion)}));
  EXPECT_TRUE(dialog->isVisible());
}

// A slot dragged back onto the filtered ADF list: its file's row is selected
// only where the filter shows it; a hidden row is neither selected nor current.
TEST_F(WindowTest, ASlotDraggedBackOntoTheFilteredListSelectsNoHiddenRow) {
  MakeDrive();
  Open();
  QtListCtrl& slotList = dialog->SlotList();
  QtListCtrl& adfList = dialog->AdfList();
  auto selectedNames = [&] {
    std::vector<std::string> names;
    for (int r = adfList.GetNextItem(-1, CListCtrl::kNextSelected); r != -1; r = adfList.GetNextItem(r, CListCtrl::kNextSelected)) {
      names.push_back(WideToUtf8(adfList.GetItemText(r, kAdfNameColumn)));
    }
    return names;
  };
  // Two files added to the slot list (slots 4 and 5), then the filter shows the Keep disks only.
  for (const char* name : {"Quiet Harbour.adf", "Keep (Disk 1).adf"}) AddByEnter(name);
  ASSERT_EQ(slotList.GetItemCount(), 5);
  QTest::keyClicks(&dialog->FilterEdit(), "keep");
  ASSERT_TRUE(adfList.IsRowFiltered(AdfRow("Quiet Harbour.adf")));

  struct Case {
    const char* what;
    std::vector<int> slotRows;             // selected and dragged onto the ADF list
    std::vector<std::string> selected;     // then selected in the ADF list
  };
  const Case cases[] = {
      {"a hidden file's slot", {3}, {}},
      {"a hidden and a shown file's slot", {3, 4}, {"Keep (Disk 1).adf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    adfList.SetItemState(-1, 0, CListCtrl::kStateSelected);
    slotList.SetItemState(-1, 0, CListCtrl::kStateSelected);
    for (int slot : c.slotRows) slotList.SetItemState(slot, CListCtrl::kStateSelected, CListCtrl::kStateSelected);
    Drag(RowPoint(slotList, c.slotRows.front()), RowPoint(adfList, 0));
    EXPECT_EQ(slotList.GetItemCount(), 5 - static_cast<int>(c.slotRows.size()));
    EXPECT_EQ(selectedNames(), c.selected);
    const QModelIndex current = adfList.selectionModel()->currentIndex();
    EXPECT_TRUE(!current.isValid() || !adfList.IsRowFiltered(current.row()));
    // Clearing the filter shows every row with no hidden selection come to light.
    dialog->FilterEdit().clear();
    EXPECT_EQ(selectedNames(), c.selected);
    QTest::keyClicks(&dialog->FilterEdit(), "keep");
    QTest::keyClick(&adfList, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(slotList.GetItemCount(), 5);
  }
}

TEST_F(WindowTest, AColumnHeaderSortsTheAdfListAndIndexRestoresTheScanOrder) {
  MakeDrive();
  Open();
  QtListCtrl& adfList = dialog->AdfList();
  auto clickHeader = [&](int column) {
    QHeaderView* header = adfList.header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
  };
  auto dataByName = [&] {
    std::map<std::string, std::uint32_t> data;
    for (int r = 0; r < adfList.GetItemCount(); ++r) data[WideToUtf8(adfList.GetItemText(r, 1))] = adfList.GetItemData(r);
    return data;
  };
  const auto scan = Column(adfList, 1);
  const auto scanIndexes = Column(adfList, 0);
  const auto data = dataByName();
  Click(RowPoint(adfList, 3));
  const std::string selected = scan[3];

  clickHeader(kAdfNameColumn);
  EXPECT_EQ(Column(adfList, 1), (std::vector<std::string>{"Ghost Town.adf", "Keep (Disk 1).adf", "Keep (Disk 2).adf",
                                                         "Quiet Harbour.adf", "SKY.ADF"}));
  EXPECT_EQ(dataByName(), data);  // item data and cells move with their rows
  ASSERT_EQ(Selected(adfList).size(), 1u);
  EXPECT_EQ(Column(adfList, 1)[static_cast<std::size_t>(Selected(adfList)[0])], selected);
  clickHeader(kAdfNameColumn);
  EXPECT_EQ(Column(adfList, 1).front(), "SKY.ADF");

  // A filter keeps hiding the same files across a sort.
  dialog->FilterEdit().setText(QStringLiteral("keep"));
  clickHeader(kAdfIndexColumn);
  EXPECT_EQ(Column(adfList, 1), scan);
  EXPECT_EQ(Column(adfList, 0), scanIndexes);
  EXPECT_EQ(ShownNames(adfList), (std::vector<std::string>{"Keep (Disk 1).adf", "Keep (Disk 2).adf"}));
}

TEST_F(WindowTest, AdfRowsInTheSlotListAndTheSlotFileAreMarked) {
  MakeDrive();
  image.AddFiles("", {{"SELECTOR.ADF", "selector"}});
  Open();
  QtListCtrl& slotList = dialog->SlotList();
  QtListCtrl& adfList = dialog->AdfList();
  auto marks = [&] {
    std::map<std::string, std::string> seen;
    for (int r = 0; r < adfList.GetItemCount(); ++r) {
      if (adfList.GetRowMark(r) == CListCtrl::RowMark::None) continue;
      seen[WideToUtf8(adfList.GetItemText(r, kAdfNameColumn))] = WideToUtf8(adfList.GetRowMarkTip(r));
    }
    return seen;
  };
  const std::string slotFileTip = WideToUtf8(kSlotFileTip);
  EXPECT_EQ(marks(), (std::map<std::string, std::string>{{"SELECTOR.ADF", slotFileTip}}));
  const int selector = AdfRow("SELECTOR.ADF");
  EXPECT_EQ(adfList.GetRowMark(selector), CListCtrl::RowMark::NotAnImage);
  EXPECT_EQ(adfList.model()->index(selector, 0).data(Qt::ToolTipRole).toString().toStdString(), slotFileTip);

  // SKY.ADF added twice (slots 4 and 2), then the steps undone one by one.
  const int sky = AdfRow("SKY.ADF");
  AddByEnter("SKY.ADF");
  EXPECT_EQ(marks()["SKY.ADF"], "In the slot list: slot 4");
  EXPECT_EQ(adfList.GetRowMark(sky), CListCtrl::RowMark::InUse);
  Drag(RowPoint(adfList, sky), RowPoint(slotList, 1));
  EXPECT_EQ(marks()["SKY.ADF"], "In the slot list: slots 2, 5");
  EXPECT_FALSE(adfList.model()->index(sky, 0).data(Qt::DecorationRole).isNull());  // the check mark
  QTest::keyClick(&adfList, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(marks()["SKY.ADF"], "In the slot list: slot 4");
  QTest::keyClick(&adfList, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(marks(), (std::map<std::string, std::string>{{"SELECTOR.ADF", slotFileTip}}));
  QTest::keyClick(&adfList, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(marks()["SKY.ADF"], "In the slot list: slot 4");
  // Removing the slot clears the mark.
  Click(RowPoint(slotList, 3));
  slotList.setFocus();
  QTest::keyClick(&slotList, Qt::Key_Delete);
  EXPECT_EQ(marks(), (std::map<std::string, std::string>{{"SELECTOR.ADF", slotFileTip}}));
}

// The eleven disks of a set, on the stick in an order of their own, filtered
// and sorted by name, then all added with Ctrl+A and Enter: they land as
// Disk 1 ... Disk 11 (the natural order, also under the C locale the tests
// run in), in the order the list shows them.
TEST_F(WindowTest, ADiskSetAddedFromTheFilteredNameSortedListLandsInOrder) {
  MakeDrive();
  std::vector<std::pair<std::string, std::string>> files;
  for (int disk : {10, 2, 7, 5, 1, 11, 3, 9, 4, 8, 6}) {
    const std::string name = "Monkey Island 2 (Disk " + std::to_string(disk) + " of 11).adf";
    files.emplace_back(name, std::string(11264, 'm'));
    WriteSized(root / "GAMES" / name, 11264);
  }
  image.AddFiles("GAMES", files);
  Open();
  QtListCtrl& slotList = dialog->SlotList();
  QtListCtrl& adfList = dialog->AdfList();
  QTest::keyClicks(&dialog->FilterEdit(), QStringLiteral("monkey"));
  QHeaderView* header = adfList.header();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(kAdfNameColumn) + header->sectionSize(kAdfNameColumn) / 2,
                           header->height() / 2));
  QCoreApplication::processEvents();
  adfList.setFocus();
  QTest::keyClick(&adfList, Qt::Key_A, Qt::ControlModifier);
  QCoreApplication::processEvents();  // the commands follow the selection
  QTest::keyClick(&adfList, Qt::Key_Return);
  std::vector<std::string> expected = {"s1.adf", "s2.adf", "s3.adf"};
  for (int disk = 1; disk <= 11; ++disk) expected.push_back("Monkey Island 2 (Disk " + std::to_string(disk) + " of 11).adf");
  EXPECT_EQ(Column(slotList, 1), expected);
  // Sorted the other way, a drag of the rows in view carries them in that order.
  dialog->Editor().Undo();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(kAdfNameColumn) + header->sectionSize(kAdfNameColumn) / 2,
                           header->height() / 2));
  QCoreApplication::processEvents();
  QTest::keyClick(&adfList, Qt::Key_A, Qt::ControlModifier);
  Drag(RowPoint(adfList, adfList.GetNextItem(-1, CListCtrl::kNextSelected)), BelowRows(slotList));
  std::vector<std::string> reversed = {"s1.adf", "s2.adf", "s3.adf"};
  for (int disk = 11; disk >= 1; --disk) reversed.push_back("Monkey Island 2 (Disk " + std::to_string(disk) + " of 11).adf");
  EXPECT_EQ(Column(slotList, 1), reversed);
}

// A slot whose file was deleted (its cluster and size start no image): the
// row carries the stale icon and the stored values in its tooltip, the line
// above the list counts it, and Re-link in the slot list's menu finds the
// file by its name; Save writes the file's cluster and size.
TEST_F(WindowTest, AStaleSlotIsMarkedAndReLinked) {
  MakeDrive();
  WriteFileBytes(root / "SELECTOR.ADF",
                 test::SelectorImage({{"SKY.ADF", image.FirstCluster("SKY.ADF"), kSkySize}, {"Quiet Harbour.adf", 79489, kHarbourSize}}, 1, 5));
  Open();
  QtListCtrl& slotList = dialog->SlotList();
  QLabel* notice = TableNotice();
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisibleTo(dialog.get()));
  EXPECT_EQ(notice->text().toStdString(), "1 slot points at no image on the stick: slot 2 (Re-link finds its file by name).");
  EXPECT_EQ(slotList.GetRowMark(0), CListCtrl::RowMark::None);
  EXPECT_EQ(slotList.GetRowMark(1), CListCtrl::RowMark::Stale);
  EXPECT_FALSE(slotList.model()->index(1, 1).data(Qt::DecorationRole).isNull());  // the icon on the name
  EXPECT_EQ(slotList.model()->index(1, 1).data(Qt::ToolTipRole).toString().toStdString(),
            "No image on the stick starts at cluster 79489 with 33792 bytes: the file of this slot was deleted or "
            "moved (stored name: Quiet Harbour.adf). Re-link finds it by its name.");
  Click(RowPoint(slotList, 0));
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialog->Commands().relink->isEnabled());
  Click(RowPoint(slotList, 1));
  QCoreApplication::processEvents();
  ASSERT_TRUE(dialog->Commands().relink->isEnabled());
  dialog->Commands().relink->trigger();
  EXPECT_TRUE(boxes.seen.empty());
  EXPECT_EQ(slotList.GetItemData(1), image.FirstCluster("Quiet Harbour.adf"));
  EXPECT_EQ(slotList.GetRowMark(1), CListCtrl::RowMark::None);
  EXPECT_FALSE(notice->isVisibleTo(dialog.get()));
  // The slot shows its file now: the path on the stick, and in the tooltip
  // the drive's path, the 8.3 name, the first cluster and the size.
  const QModelIndex link = slotList.model()->index(1, LinkColumn(kModeSelector));
  EXPECT_EQ(link.data().toString().toStdString(), "Quiet Harbour.adf");
  EXPECT_EQ(slotList.model()->index(0, LinkColumn(kModeSelector)).data().toString().toStdString(), "SKY.ADF");
  const std::string tip = link.data(Qt::ToolTipRole).toString().toStdString();
  EXPECT_TRUE(tip.starts_with("E:\\Quiet Harbour.adf\n8.3 name: QUIETH~1.ADF, first cluster ")) << tip;
  EXPECT_TRUE(tip.ends_with(std::to_string(image.FirstCluster("Quiet Harbour.adf")) + ", 33792 bytes")) << tip;
  EXPECT_EQ(dialog->Commands().undo->text().toStdString(), "&Undo Re-link");

  boxes.Queue(QMessageBox::Yes);
  QTest::mouseClick(dialog->Control(IDOK), Qt::LeftButton);
  EXPECT_EQ(boxes.Texts().back(), "Changes saved to flash drive.");
  const Bytes after = ReadFileBytes(root / "SELECTOR.ADF");
  EXPECT_EQ(test::SelectorEntry(after, 1).cluster, image.FirstCluster("Quiet Harbour.adf"));
  EXPECT_EQ(test::SelectorEntry(after, 1).name, "Quiet Harbour.adf");
}

// The name the emulator shows has a column of its own, "Shown name": F2 on
// the row (or a double-click on that cell) opens its editor, Enter ends it;
// the text is mapped to the 8-bit text and cut to the field, the edit is one
// step of the history, the cell is marked with both names, Save writes it.
TEST_F(WindowTest, TheDisplayNameIsEditedByKeysAndSaved) {
  MakeDrive();
  WriteFileBytes(root / "SELECTOR.ADF",
                 test::SelectorImage({{"SKY.ADF", image.FirstCluster("SKY.ADF"), kSkySize}}, 1, 5));
  Open();
  QtListCtrl& slotList = dialog->SlotList();
  const int shownColumn = ShownNameColumn(kModeSelector, false);
  ASSERT_EQ(slotList.model()->headerData(shownColumn, Qt::Horizontal).toString().toStdString(), "Shown name");
  const QModelIndex shown = slotList.model()->index(0, shownColumn);
  auto editWith = [&](const QString& text) {
    QLineEdit* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
  };
  EXPECT_EQ(shown.data().toString().toStdString(), "SKY.ADF");
  EXPECT_TRUE(shown.data(Qt::DecorationRole).isNull());
  Click(RowPoint(slotList, 0));
  slotList.setCurrentIndex(slotList.model()->index(0, 0));
  QTest::keyClick(&slotList, Qt::Key_F2);
  editWith(QString::fromUtf16(u"Sky \u0141\u00f3d\u017a \u03b1 with a name longer than the forty bytes of the field"));
  const std::string mapped = WideToUtf8(u"Sky L\u00f3dz _ with a name longer than the f");
  EXPECT_EQ(shown.data().toString().toStdString(), mapped);
  EXPECT_EQ(WideToUtf8(slotList.GetItemText(0, 1)), mapped);  // the stored name
  EXPECT_EQ(dialog->Commands().undo->text().toStdString(), "&Undo Display Name");
  EXPECT_TRUE(boxes.seen.empty());
  // The shown name is no longer the file's: its cell is marked, with both in the tooltip.
  EXPECT_FALSE(shown.data(Qt::DecorationRole).isNull());
  EXPECT_EQ(shown.data(Qt::ToolTipRole).toString().toStdString(),
            "The drive shows this disk as \"" + mapped + "\", not by its file name SKY.ADF");
  EXPECT_EQ(slotList.GetRowMark(0), CListCtrl::RowMark::None);
  QTest::keyClick(&slotList, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(slotList.GetItemText(0, 1), u"SKY.ADF");
  EXPECT_EQ(shown.data().toString().toStdString(), "SKY.ADF");
  EXPECT_TRUE(shown.data(Qt::DecorationRole).isNull());

  // A double-click on the shown name edits it.
  QTest::mouseDClick(slotList.viewport(), Qt::LeftButton, {}, slotList.visualRect(shown).center());
  editWith(QStringLiteral("Sky Courier"));
  EXPECT_EQ(slotList.GetItemText(0, 1), u"Sky Courier");
  EXPECT_TRUE(boxes.seen.empty());

  boxes.Queue(QMessageBox::Yes);
  QTest::mouseClick(dialog->Control(IDOK), Qt::LeftButton);
  EXPECT_EQ(boxes.Texts().back(), "Changes saved to flash drive.");
  const Bytes after = ReadFileBytes(root / "SELECTOR.ADF");
  EXPECT_EQ(test::SelectorEntry(after, 0).name, "Sky Courier");
  EXPECT_EQ(test::SelectorEntry(after, 0).cluster, image.FirstCluster("SKY.ADF"));
}

// HXCSDFE.CFG: a Disk B's file is marked in the ADF list as Disk A's is.
TEST_F(WindowTest, DiskBImagesAreMarkedInTheAdfList) {
  MakeDrive();
  std::vector<test::Slot> table(1);
  table[0].a = {"SKY     ADF", image.FirstCluster("SKY.ADF"), kSkySize, "SKY.ADF"};
  table[0].b = Disk{"KEEP(D~2ADF", image.FirstCluster("GAMES/Keep (Disk 2).adf"), kKeep2Size, "Keep (Disk 2).adf"};
  WriteFileBytes(root / "HXCSDFE.CFG", test::HxcFile(table, 1, 9));
  Open();
  ChooseHxcEntry();
  QtListCtrl& adfList = dialog->AdfList();
  EXPECT_EQ(adfList.GetRowMark(AdfRow("SKY.ADF")), CListCtrl::RowMark::InUse);
  EXPECT_EQ(adfList.GetRowMark(AdfRow("Keep (Disk 2).adf")), CListCtrl::RowMark::InUse);
  EXPECT_EQ(adfList.GetRowMarkTip(AdfRow("Keep (Disk 2).adf")), u"In the slot list: slot 1");
  EXPECT_EQ(adfList.GetRowMark(AdfRow("Keep (Disk 1).adf")), CListCtrl::RowMark::None);
  EXPECT_EQ(dialog->SlotList().GetRowMark(0), CListCtrl::RowMark::None);
}

// A file dragged into an HXCSDFE.CFG of either version is saved as the drive's
// firmware reads it: its type, first cluster and size, the map of version 2.
// The ADF list is read inside the call (the filler) or beside the window, as
// the program reads it: its rows then come as a block whose cells the list
// keeps as they came (the names the save writes among them).
struct FirmwareCase {
  const char* name;
  int version;
  std::uint32_t drives;  // version 2: disks per slot
  bool beside = false;   // the ADF list read on a thread of its own
};

void PrintTo(const FirmwareCase& c, std::ostream* out) { *out << c.name; }

class WindowFirmwareTest : public WindowTest, public ::testing::WithParamInterface<FirmwareCase> {
 protected:
  // The table as an HXCSDFE.CFG of the case's version, loaded in the window.
  void OpenHxc(const std::vector<test::Slot>& table) {
    const FirmwareCase& c = GetParam();
    if (c.version == 2) {
      test::HxcV2Layout layout;
      layout.maxSlots = 100;
      layout.drives = c.drives;
      WriteFileBytes(root / "HXCSDFE.CFG", test::HxcV2File(table, 1, 9, layout));
    } else {
      WriteFileBytes(root / "HXCSDFE.CFG", test::HxcFile(table, 1, 9));
    }
    Open();
    if (c.beside) dialog->UseThreadedLoads(drives);
    ChooseHxcEntry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Editor().AdfLoadRunning(); }));
    QCoreApplication::processEvents();
  }
};

TEST_P(WindowFirmwareTest, DroppedFileIsSavedAsTheFirmwareReadsIt) {
  const FirmwareCase& c = GetParam();
  MakeDrive();
  // Slots of images on the stick, named as a table written before 8.3 names.
  std::vector<test::Slot> table(2);
  table[0].a = {"A1.adf", image.FirstCluster("GAMES/Keep (Disk 1).adf"), kKeep1Size};
  if (c.drives == 2) table[0].b = Disk{"B1.adf", image.FirstCluster("GAMES/Keep (Disk 2).adf"), kKeep2Size};
  table[1].a = {"A2.adf", image.FirstCluster("Quiet Harbour.adf"), kHarbourSize};
  const std::string lanternName = "Lantern Keep of the Long Names (Disk 3).adf";
  image.AddFiles("GAMES", {{lanternName, std::string(kSkySize, '6')}});
  WriteSized(root / "GAMES" / lanternName, kSkySize);
  OpenHxc(table);
  QtListCtrl& slotList = dialog->SlotList();
  QtListCtrl& adfList = dialog->AdfList();
  QLabel* notice = TableNotice();
  ASSERT_NE(notice, nullptr);
  // Version 1 slots named "A1.ADF" give the firmware no type: the line says so.
  EXPECT_EQ(notice->isVisibleTo(dialog.get()), c.version == 1);
  if (c.version == 1) {
    EXPECT_EQ(notice->text().toStdString(), "The firmware refuses slots 1, 2 (their names give no image type).");
    EXPECT_EQ(slotList.GetRowMark(0), CListCtrl::RowMark::NotAnImage);
  }
  // One disk per slot: no Disk B, by key or by the drop's question.
  Click(RowPoint(slotList, 0));
  const int skyRow = AdfRow("SKY.ADF");
  Click(RowPoint(adfList, skyRow));
  EXPECT_EQ(dialog->Commands().addAsDiskB->isEnabled(), c.drives == 2);

  // Two disks: below the rows (a drop on a row would ask); one disk: onto slot 2, which asks nothing.
  Drag(RowPoint(adfList, skyRow), c.drives == 2 ? BelowRows(slotList) : RowPoint(slotList, 1));
  const std::size_t sky = c.drives == 2 ? 2 : 1;
  EXPECT_TRUE(boxes.seen.empty());  // no Disk B question
  ASSERT_EQ(slotList.GetItemCount(), 3);
  // A file of a long name (its 8.3 name made from it) added by Enter, no slot
  // selected: the last slot.
  slotList.SetItemState(-1, 0, CListCtrl::kStateSelected);
  AddByEnter(lanternName);
  ASSERT_EQ(slotList.GetItemCount(), 4);
  QTest::mouseClick(dialog->Control(IDOK), Qt::LeftButton);
  EXPECT_EQ(boxes.Texts().back(), "Changes saved to flash drive.");

  const test::FirmwareView fw = test::ReadAsFirmware(ReadFileBytes(root / "HXCSDFE.CFG"));
  EXPECT_EQ(fw.version, c.version);
  ASSERT_EQ(fw.offered.size(), 4u);
  const test::FirmwareDisk& lantern = fw.offered[3].a;
  EXPECT_EQ(lantern.type, "adf");
  EXPECT_TRUE(lantern.accepted);
  EXPECT_EQ(lantern.cluster, image.FirstCluster("GAMES/" + lanternName));
  EXPECT_EQ(lantern.size, kSkySize);
  // Version 1: the description, 17 bytes, shortened in the middle; version 2: the whole name.
  EXPECT_EQ(lantern.shown, c.version == 1 ? "Lantern Kee~sk 3)" : lanternName);
  EXPECT_EQ(fw.offered[sky].a.type, "adf");
  EXPECT_EQ(fw.offered[sky].a.cluster, image.FirstCluster("SKY.ADF"));
  EXPECT_EQ(fw.offered[sky].a.size, kSkySize);
  EXPECT_EQ(fw.offered[sky].a.shown, "SKY.ADF");
  EXPECT_FALSE(fw.offered[sky].b.has_value());
  EXPECT_EQ(fw.offered[0].b.has_value(), c.drives == 2);
  if (c.version == 2) {
    EXPECT_EQ(fw.validSlots, (std::vector<unsigned>{0, 1, 2, 3, 4}));
  }
}

// A table written with cut long names: the line above the slot list names the
// refused slots and the stick's own settings; Fix Slot Names gives the slots
// their files' 8.3 names (one step of the history), and Save writes only them.
TEST_F(WindowTest, FixSlotNamesRewritesOnlyTheRefusedNames) {
  MakeDrive();
  std::vector<test::Slot> table(2);
  table[0].a = {"Keep (Disk 1).adf", image.FirstCluster("GAMES/Keep (Disk 1).adf"), kKeep1Size};
  table[0].b = Disk{"Keep (Disk 2).adf", image.FirstCluster("GAMES/Keep (Disk 2).adf"), kKeep2Size};
  table[1].a = {"SKY     ADF", image.FirstCluster("SKY.ADF"), kSkySize};
  Bytes before = test::HxcFile(table, 1, 9);
  before[31] = 1;  // index mode
  WriteFileBytes(root / "HXCSDFE.CFG", before);
  WriteFileBytes(root / "FF.CFG", test::Bytes{'n', 'a', 'v', '-', 'm', 'o', 'd', 'e', '=', 'n', 'a', 't', 'i', 'v', 'e', '\n'});
  Open();
  ChooseHxcEntry();
  QtListCtrl& slotList = dialog->SlotList();
  QLabel* notice = TableNotice();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text().toStdString(),
            "HXCSDFE.CFG is set to index mode: the drive picks images by file name (DSKA0000...) and ignores this slot "
            "table.\nFF.CFG on the stick sets nav-mode = native: the drive ignores this slot table.\nThe firmware "
            "refuses slot 1 (its name gives no image type).");
  EXPECT_EQ(slotList.GetRowMark(0), CListCtrl::RowMark::NotAnImage);
  // Slot 2's description is its 8.3 name: the drive shows that, not the file name.
  const QModelIndex skyShown = slotList.model()->index(1, ShownNameColumn(kModeHxc, false));
  EXPECT_EQ(skyShown.data().toString().toStdString(), "SKY     ADF");
  EXPECT_FALSE(skyShown.data(Qt::DecorationRole).isNull());
  EXPECT_EQ(skyShown.data(Qt::ToolTipRole).toString().toStdString(),
            "The drive shows this disk as \"SKY     ADF\", not by its file name SKY.ADF");
  EXPECT_EQ(slotList.GetRowMark(1), CListCtrl::RowMark::None);
  ASSERT_TRUE(dialog->Commands().fixNames->isEnabled());

  dialog->Commands().fixNames->trigger();
  EXPECT_EQ(Column(slotList, 1), (std::vector<std::string>{"KEEP(D~1ADF", "SKY     ADF"}));
  EXPECT_EQ(Column(slotList, 3), (std::vector<std::string>{"KEEP(D~2ADF", ""}));
  EXPECT_EQ(Column(slotList, 6), (std::vector<std::string>{"Keep (Disk 1).adf", "SKY     ADF"}));
  EXPECT_EQ(slotList.GetRowMark(0), CListCtrl::RowMark::None);
  EXPECT_FALSE(dialog->Commands().fixNames->isEnabled());
  EXPECT_EQ(notice->text().count(u'\n'), 1);
  EXPECT_EQ(dialog->Commands().undo->text().toStdString(), "&Undo Fix Slot Names");

  QTest::mouseClick(dialog->Control(IDOK), Qt::LeftButton);
  EXPECT_EQ(boxes.Texts().back(), "Changes saved to flash drive.");
  const Bytes after = ReadFileBytes(root / "HXCSDFE.CFG");
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] != before[i]) {
      EXPECT_TRUE(i >= test::kHxcRecords && (i - test::kHxcRecords) % 64 < 12) << "byte " << i;
    }
  }
  EXPECT_EQ(test::HxcDisk(after, 0, 0).name, "KEEP(D~1ADF");
  EXPECT_EQ(test::HxcDisk(after, 0, 1).name, "KEEP(D~2ADF");
}

// HXCSDFE.CFG: each disk's shown name in its own column ("Shown name A",
// "Shown name B"), edited by keys, saved where the firmware reads it
// (version 1: the description, version 2: the name); undo takes it back.
TEST_P(WindowFirmwareTest, ShownNamesAreEditedByKeysAndSavedPerDisk) {
  const FirmwareCase& c = GetParam();
  MakeDrive();
  std::vector<test::Slot> table(1);
  table[0].a = {"KEEP(D~1ADF", image.FirstCluster("GAMES/Keep (Disk 1).adf"), kKeep1Size, "Keep (Disk 1).adf"};
  if (c.drives == 2) {
    table[0].b = Disk{"KEEP(D~2ADF", image.FirstCluster("GAMES/Keep (Disk 2).adf"), kKeep2Size, "Keep (Disk 2).adf"};
  }
  if (c.version == 2) {  // version 2 stores the long name in the name field
    for (test::Slot& slot : table) {
      slot.a.name = slot.a.text;
      if (slot.b) slot.b->name = slot.b->text;
    }
  }
  OpenHxc(table);
  QtListCtrl& slotList = dialog->SlotList();
  const QModelIndex shownA = slotList.model()->index(0, ShownNameColumn(kModeHxc, false));
  const QModelIndex shownB = slotList.model()->index(0, ShownNameColumn(kModeHxc, true));
  EXPECT_EQ(slotList.model()->headerData(shownA.column(), Qt::Horizontal).toString().toStdString(), "Shown name A");
  EXPECT_EQ(slotList.model()->headerData(shownB.column(), Qt::Horizontal).toString().toStdString(), "Shown name B");
  EXPECT_EQ(shownA.data().toString().toStdString(), "Keep (Disk 1).adf");
  EXPECT_EQ(shownB.data().toString().toStdString(), c.drives == 2 ? "Keep (Disk 2).adf" : "");
  auto editByKeys = [&](const QModelIndex& at, const QString& text) {
    Click(RowPoint(slotList, 0));
    slotList.setCurrentIndex(at);
    QTest::keyClick(&slotList, Qt::Key_F2);
    QLineEdit* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
  };
  editByKeys(shownA, QStringLiteral("Keep the first"));
  EXPECT_EQ(shownA.data().toString().toStdString(), "Keep the first");
  EXPECT_FALSE(shownA.data(Qt::DecorationRole).isNull());
  EXPECT_TRUE(shownB.data(Qt::DecorationRole).isNull());
  // Cut to the field: 52 bytes (version 2), 17 (version 1).
  const std::string typedB = "Keep the second one, a name of more than fifty-two bytes";
  const std::string shownBSaved = typedB.substr(0, c.version == 2 ? 52 : 17);
  if (c.drives == 2) {
    editByKeys(shownB, QString::fromStdString(typedB));
    EXPECT_EQ(shownB.data().toString().toStdString(), shownBSaved);
  }
  boxes.Queue(QMessageBox::Yes);
  QTest::mouseClick(dialog->Control(IDOK), Qt::LeftButton);
  EXPECT_EQ(boxes.Texts().back(), "Changes saved to flash drive.");
  test::FirmwareView fw = test::ReadAsFirmware(ReadFileBytes(root / "HXCSDFE.CFG"));
  ASSERT_EQ(fw.offered.size(), 1u);
  EXPECT_EQ(fw.offered[0].a.shown, "Keep the first");
  EXPECT_EQ(fw.offered[0].a.cluster, image.FirstCluster("GAMES/Keep (Disk 1).adf"));
  EXPECT_TRUE(fw.offered[0].a.accepted);
  EXPECT_EQ(fw.offered[0].b.has_value(), c.drives == 2);
  if (c.drives == 2) {
    EXPECT_EQ(fw.offered[0].b->shown, shownBSaved);
    EXPECT_TRUE(fw.offered[0].b->accepted);
  }

  // Undo takes the names back, one step each; saved again, the drive shows the file names.
  Click(RowPoint(slotList, 0));
  ASSERT_TRUE(dialog->Commands().undo->isEnabled());
  QTest::keyClick(&slotList, Qt::Key_Z, Qt::ControlModifier);
  if (c.drives == 2) {
    EXPECT_EQ(shownB.data().toString().toStdString(), "Keep (Disk 2).adf");
    EXPECT_EQ(shownA.data().toString().toStdString(), "Keep the first");
    QTest::keyClick(&slotList, Qt::Key_Z, Qt::ControlModifier);
  }
  EXPECT_EQ(shownA.data().toString().toStdString(), "Keep (Disk 1).adf");
  EXPECT_TRUE(shownA.data(Qt::DecorationRole).isNull());
  boxes.Queue(QMessageBox::Yes);
  QTest::mouseClick(dialog->Control(IDOK), Qt::LeftButton);
  fw = test::ReadAsFirmware(ReadFileBytes(root / "HXCSDFE.CFG"));
  ASSERT_EQ(fw.offered.size(), 1u);
  EXPECT_EQ(fw.offered[0].a.shown, "Keep (Disk 1).adf");
  if (c.drives == 2) {
    EXPECT_EQ(fw.offered[0].b->shown, "Keep (Disk 2).adf");
  }
}

// A disk whose file moved is stale by the images the load found (beside the
// window, or inside the call), after the table was loaded a second time (the
// slot list keeps its columns); Re-link gives it its file's cluster and size,
// and the firmware opens the image the slot now names.
TEST_P(WindowFirmwareTest, ARelinkedDiskIsSavedAsTheFirmwareReadsIt) {
  const FirmwareCase& c = GetParam();
  MakeDrive();
  const std::uint32_t harbour = image.FirstCluster("Quiet Harbour.adf");
  // The names as the version stores them: the 8.3 record (version 1), the file's name (version 2).
  const std::string harbourName = c.version == 1 ? "QUIETH~1ADF" : "Quiet Harbour.adf";
  std::vector<test::Slot> table(2);
  table[0].a = {c.version == 1 ? "SKY     ADF" : "SKY.ADF", image.FirstCluster("SKY.ADF"), kSkySize};
  table[1].a = {harbourName, harbour + 1000, kHarbourSize};
  if (c.drives == 2) table[1].b = Disk{harbourName, harbour + 2000, kHarbourSize};
  OpenHxc(table);
  QtListCtrl& slotList = dialog->SlotList();
  const int columns = slotList.GetColumnCount();
  dialog->Editor().LoadSelectedDrive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Editor().AdfLoadRunning(); }));
  QCoreApplication::processEvents();
  ASSERT_EQ(slotList.GetColumnCount(), columns);
  EXPECT_EQ(slotList.GetRowMark(0), CListCtrl::RowMark::None);
  ASSERT_EQ(slotList.GetRowMark(1), CListCtrl::RowMark::Stale);

  Click(RowPoint(slotList, 1));
  QCoreApplication::processEvents();
  ASSERT_TRUE(dialog->Commands().relink->isEnabled());
  dialog->Commands().relink->trigger();
  EXPECT_TRUE(boxes.seen.empty());
  EXPECT_EQ(slotList.GetRowMark(1), CListCtrl::RowMark::None);
  QTest::mouseClick(dialog->Control(IDOK), Qt::LeftButton);
  EXPECT_EQ(boxes.Texts().back(), "Changes saved to flash drive.");

  const test::FirmwareView fw = test::ReadAsFirmware(ReadFileBytes(root / "HXCSDFE.CFG"));
  ASSERT_EQ(fw.offered.size(), 2u);
  ASSERT_EQ(fw.offered[1].b.has_value(), c.drives == 2);
  std::vector<test::FirmwareDisk> relinked{fw.offered[1].a};
  if (c.drives == 2) relinked.push_back(*fw.offered[1].b);
  for (const test::FirmwareDisk& disk : relinked) {
    EXPECT_EQ(disk.type, "adf");
    EXPECT_TRUE(disk.accepted);
    EXPECT_EQ(disk.cluster, harbour);
    EXPECT_EQ(disk.size, kHarbourSize);
  }
  EXPECT_EQ(fw.offered[0].a.cluster, image.FirstCluster("SKY.ADF"));
}

INSTANTIATE_TEST_SUITE_P(Versions, WindowFirmwareTest,
                         ::testing::Values(FirmwareCase{"V1", 1, 2}, FirmwareCase{"V2", 2, 2},
                                           FirmwareCase{"V2OneDiskPerSlot", 2, 1},
                                           FirmwareCase{"V1LoadedBeside", 1, 2, true},
                                           FirmwareCase{"V2LoadedBeside", 2, 2, true},
                                           FirmwareCase{"V2OneDiskPerSlotLoadedBeside", 2, 1, true}),
                         [](const ::testing::TestParamInfo<FirmwareCase>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, ShiftEnterAddsTheFileAsDiskBOfTheSelectedSlot) {
  MakeDrive();
  Open();
  dialog->DriveCombo().setFocus();
  QTest::keyClick(&dialog->DriveCombo(), Qt::Key_Down);  // HXCSDFE.CFG
  ASSERT_EQ(dialog->Editor().m_nMode, kModeHxc);
  QtListCtrl& slotList = dialog->SlotList();
  QtListCtrl& adfList = dialog->AdfList();
  Click(RowPoint(slotList, 1));
  Click(RowPoint(adfList, 3));
  EXPECT_TRUE(dialog->Commands().addAsDiskB->isEnabled());
  QTest::keyClick(&adfList, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(Column(slotList, 1), (std::vector<std::string>{"A1.ADF", "A2.ADF"}));
  EXPECT_EQ(Column(slotList, 3), (std::vector<std::string>{"B1.ADF", "SKY     ADF"}));
  EXPECT_EQ(Column(slotList, 4), (std::vector<std::string>{"422", "45056"}));
  EXPECT_TRUE(boxes.seen.empty());  // the key is the answer: no question
  QTest::keyClick(&adfList, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Column(slotList, 3), (std::vector<std::string>{"B1.ADF", ""}));
  EXPECT_FALSE(dialog->isWindowModified());
}

TEST_F(WindowTest, ContextMenusShowTheCommandsWithTheirKeys) {
  MakeDrive();
  Open();
  QtListCtrl& slotList = dialog->SlotList();
  QtListCtrl& adfList = dialog->AdfList();
  struct Expected {
    QtListCtrl* list;
    std::vector<std::string> entries;  // text, a tab, the first key
  };
  const Expected expected[] = {
      {&adfList, {"&Add to Slot List\tReturn", "Add as &Disk B\tShift+Return", "", "&Undo\tCtrl+Z", "&Redo\tCtrl+Shift+Z"}},
      {&slotList, {"&Remove from Slot List\tDel", "Move &Up\tAlt+Up", "Move &Down\tAlt+Down", "", "&Fix Slot Names\t",
                   "Re-&link\t", "Restore an earlier table\u2026\t", "", "&Undo\tCtrl+Z", "&Redo\tCtrl+Shift+Z"}},
  };
  for (const Expected& e : expected) {
    EXPECT_EQ(e.list->contextMenuPolicy(), Qt::ActionsContextMenu);
    std::vector<std::string> entries;
    for (QAction* a : e.list->actions()) {
      if (a->isSeparator()) {
        entries.emplace_back();
        continue;
      }
      EXPECT_TRUE(a->isShortcutVisibleInContextMenu());
      entries.push_back((a->text() + u'\t' + a->shortcut().toString()).toStdString());
    }
    EXPECT_EQ(entries, e.entries);
  }
  // The menu comes up on the list (right button or the menu key) with them.
  QStringList shown;
  QTimer::singleShot(50, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      for (QAction* a : popup->actions()) shown << a->text();
      popup->close();
    }
  });
  const QPoint at = slotList.viewport()->rect().center();
  QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, slotList.viewport()->mapToGlobal(at));
  QApplication::sendEvent(slotList.viewport(), &menu);
  EXPECT_TRUE(shown.contains(QStringLiteral("Move &Up")));
}

// What a screen reader gets, read through Qt's accessibility interfaces (the
// ones the AT-SPI bridge serves).
TEST_F(WindowTest, ScreenReadersGetNamesRowsCellsButtonsAndTheMenus) {
  MakeDrive();
  Open();
  auto name = [](QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a != nullptr ? a->text(QAccessible::Name).toStdString() : std::string("<none>");
  };
  EXPECT_EQ(name(&dialog->SlotList()), "Slot list");
  EXPECT_EQ(name(&dialog->AdfList()), "ADF images");
  // On Linux Qt gives a combo box its text as name and its label through the
  // labelled-by relation; its own name is kept for the platforms that read it.
  auto labelOf = [](QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    const auto labels = a->relations(QAccessible::Label);
    return labels.isEmpty() ? std::string("<none>") : labels.first().first->text(QAccessible::Name).toStdString();
  };
  EXPECT_EQ(dialog->DriveCombo().accessibleName().toStdString(), "Flash Drive");
  EXPECT_EQ(labelOf(&dialog->DriveCombo()), "Flash Drive:");
  EXPECT_EQ(dialog->LastUsedCombo().accessibleName().toStdString(), "Last used ADF idx");
  EXPECT_EQ(labelOf(&dialog->LastUsedCombo()), "Last used ADF idx:");
  EXPECT_EQ(name(&dialog->AdfCountEdit()), "ADFs Count");
  EXPECT_EQ(name(&dialog->CfgChangesEdit()), "Cfg changes");
  const std::pair<int, const char*> buttons[] = {{IDOK, "Save"},
                                                 {IDCANCEL, "Close"},
                                                 {IDC_BUTTON_SAFE_REMOVAL, "Safe Removal"},
                                                 {IDC_BUTTON_CLIPBOARD, "Copy2Clipboard"},
                                                 {IDC_BUTTON_ABOUT, "About"}};
  for (const auto& [id, text] : buttons) EXPECT_EQ(name(dialog->Control(id)), text) << id;

  // Every row and cell of both lists, with the column headings.
  for (QtListCtrl* list : {&dialog->SlotList(), &dialog->AdfList()}) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(a, nullptr);
    QAccessibleTableInterface* table = a->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == list->GetItemCount(); }));  // once laid out
    ASSERT_EQ(table->columnCount(), list->GetColumnCount());
    for (int r = 0; r < table->rowCount(); ++r) {
      for (int c = 0; c < table->columnCount(); ++c) {
        QAccessibleInterface* cell = table->cellAt(r, c);
        ASSERT_NE(cell, nullptr) << r << "," << c;
        EXPECT_EQ(cell->text(QAccessible::Name).toStdU16String(), list->GetItemText(r, c)) << r << "," << c;
      }
    }
    EXPECT_EQ(table->columnDescription(1).toStdU16String(), list->GetColumnHeading(1));
  }

  // A button pressed through its action: About shows the about box.
  QAccessibleInterface* about = QAccessible::queryAccessibleInterface(dialog->Control(IDC_BUTTON_ABOUT));
  ASSERT_NE(about->actionInterface(), nullptr);
  EXPECT_TRUE(about->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  about->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.seen.empty(); }));
  EXPECT_EQ(boxes.seen[0].title, QStringLiteral("About Flopdex"));

  // The context menu's commands are items of the menu a reader sees.
  QStringList items;
  QTimer::singleShot(50, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(popup);
      for (int i = 0; menu != nullptr && i < menu->childCount(); ++i) items << menu->child(i)->text(QAccessible::Name);
      popup->close();
    }
  });
  QtListCtrl& slotList = dialog->SlotList();
  const QPoint at = slotList.viewport()->rect().center();
  QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, slotList.viewport()->mapToGlobal(at));
  QApplication::sendEvent(slotList.viewport(), &menu);
  EXPECT_TRUE(items.contains(QStringLiteral("Remove from Slot List"))) << items.join(u',').toStdString();
  EXPECT_TRUE(items.contains(QStringLiteral("Move Down"))) << items.join(u',').toStdString();
}

// Under the C locale no translation is found: the window, the core's texts
// and Qt's standard buttons stay English, character for character.
TEST_F(WindowTest, UnderTheCLocaleEveryTextStaysEnglish) {
  EXPECT_FALSE(TranslationLoaded());
  MakeDrive();
  Open();
  EXPECT_EQ(qobject_cast<QPushButton*>(dialog->Control(IDC_BUTTON_CLIPBOARD))->text(), QStringLiteral("Cop&y2Clipboard"));
  EXPECT_EQ(qobject_cast<QLabel*>(dialog->Built().FindText(u"&Last used ADF idx:"))->text(),
            QStringLiteral("&Last used ADF idx:"));
  EXPECT_EQ(dialog->FilterEdit().placeholderText(), QStringLiteral("Filter"));
  EXPECT_EQ(dialog->AdfList().GetColumnHeading(kAdfNameColumn), u"Filename");
  EXPECT_EQ(dialog->SlotList().GetColumnHeading(1), u"ADF File");
  EXPECT_EQ(Tr(kUnsavedQuestion), kUnsavedQuestion);
  // An edit names its step in the undo command; Save asks with Qt's English buttons.
  Click(RowPoint(dialog->AdfList(), 2));
  dialog->AdfList().setFocus();
  QTest::keyClick(&dialog->AdfList(), Qt::Key_Return);
  EXPECT_EQ(dialog->Commands().undo->text(), QStringLiteral("&Undo Add"));
  boxes.Queue(QMessageBox::No);
  QTest::mouseClick(dialog->Control(IDOK), Qt::LeftButton);
  QTest::mouseClick(dialog->Control(IDCANCEL), Qt::LeftButton);
  ASSERT_EQ(boxes.seen.size(), 2u);
  EXPECT_EQ(boxes.seen[0].text.toStdString(), WideToUtf8(kSaveSelectorQuestion));
  EXPECT_EQ(boxes.seen[0].buttonTexts, (std::vector<std::string>{"&Yes", "&No"}));
  EXPECT_EQ(boxes.seen[1].buttonTexts, (std::vector<std::string>{"Save", "Discard", "Cancel"}));
}

TEST(AboutBoxTest, FollowsTemplate100) {
  CAboutDlg about;
  const auto& controls = about.Built().Controls();
  ASSERT_EQ(controls.size(), 7u);
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About Flopdex"));
  std::vector<std::string> labels;
  for (const auto& c : controls) {
    if (auto* label = qobject_cast<QLabel*>(c.widget); label != nullptr && label->pixmap().isNull()) {
      labels.push_back(label->text().toStdString());
    }
  }
  ASSERT_EQ(labels.size(), 5u);
  EXPECT_EQ(labels[0], "Flopdex, Version 0.2");
  EXPECT_EQ(labels[3], "Editor for Gotek and HxC drives for Amiga");
  EXPECT_EQ(labels[4], "Will edit the file SELECTOR.ADF or HXCSDFE.CFG");
  // Below them, the window's keys.
  const QStringList keys = about.Keys().text().split(u'\n');
  EXPECT_EQ(keys.front(), QStringLiteral("Keys:"));
  for (const char* key : {"Enter, Insert:", "Shift+Enter:", "Delete:", "Alt+Up, Alt+Down:", "Ctrl+Z, Ctrl+Y:",
                          "Ctrl+F:", "Ctrl+S:"}) {
    EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [&](const QString& line) { return line.startsWith(key); }), 1)
        << key;
  }
  EXPECT_FALSE(static_cast<QLabel*>(controls[0].widget)->pixmap().isNull());
  auto* ok = qobject_cast<QPushButton*>(controls[3].widget);
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isDefault());
  const QSize templateSize = DluToPixels(QRect(0, 0, 219, 106), about.Built().BaseUnits()).size();
  EXPECT_EQ(about.size(), FitToScreen(templateSize, about.layout()->totalMinimumSize(), about.screen()));
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  for (const auto& c : controls) {
    const QRect r(c.widget->mapTo(&about, QPoint(0, 0)), c.widget->size());
    EXPECT_TRUE(about.rect().contains(r)) << &c - controls.data();
    EXPECT_GE(c.widget->width(), c.widget->minimumSizeHint().width()) << &c - controls.data();
  }
}

}  // namespace
}  // namespace flopdex
