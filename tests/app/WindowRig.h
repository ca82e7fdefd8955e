#pragma once
// The main window's test rig, shared by the window test programs: a fixture
// drive (a root folder with the slot files, a FAT32 image made by mkfs.fat and
// mtools as its raw volume), the window opened on it, mouse drags as a hand
// makes them, and an answerer of the modal boxes that records what they showed.
// Each test program includes it once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <QWheelEvent>
#include <functional>
#include <deque>
#include <fstream>
#include <map>

#include "../ui/QtTestApp.h"
#include "FatImage.h"
#include "SlotFileBytes.h"
#include "ListRows.h"
#include "TempDir.h"
#include "app/FlopdexDlg.h"
#include "app/Translations.h"
#include "app/core/AdfFill.h"
#include "common/Text.h"
#include "common/Translate.h"
#include "resources/Templates.h"
#include "ui/qt/QtControls.h"
#include "ui/qt/QtListCtrl.h"

namespace flopdex {
namespace {

using test::Column;
using test::Selected;
using test::Bytes;
using test::Disk;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

constexpr unsigned kSel = CListCtrl::kStateSelected;

// The shape of the override cursor; BitmapCursor stands for none.
inline Qt::CursorShape CursorShape() {
  const QCursor* cursor = QApplication::overrideCursor();
  return cursor != nullptr ? cursor->shape() : Qt::BitmapCursor;
}

// Answers the modal boxes that come up, in order, and records what they showed.
class BoxAnswerer : public QObject {
 public:
  struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* parent = nullptr;
    bool isMessageBox = false;
    // The texts of the standard buttons, in the order Ok, Yes, No, Save, Discard, Cancel.
    std::vector<std::string> buttonTexts;
  };

  BoxAnswerer() {
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
    m_timer.start();
  }
  void Queue(QMessageBox::StandardButton answer) { m_answers.push_back(answer); }
  std::vector<Seen> seen;
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Seen& s : seen) texts.push_back(s.text.toStdString());
    return texts;
  }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == m_last || !modal->isVisible()) return;
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (dialog == nullptr || qobject_cast<CFlopdexDlg*>(dialog) != nullptr) return;
    m_last = modal;
    Seen s;
    s.title = modal->windowTitle();
    s.parent = modal->parentWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      s.isMessageBox = true;
      s.text = box->text();
      s.icon = box->icon();
      s.buttons = box->standardButtons();
      for (const QMessageBox::StandardButton b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Save,
                                                  QMessageBox::Discard, QMessageBox::Cancel}) {
        if (QAbstractButton* button = box->button(b)) s.buttonTexts.push_back(button->text().toStdString());
      }
      seen.push_back(s);
      // Questions take the queued answers; unanswered, Yes/No says Yes and
      // Save/Discard/Cancel says Cancel.
      const bool question = (box->standardButtons() & (QMessageBox::Yes | QMessageBox::Save)) != 0;
      QMessageBox::StandardButton answer = (box->standardButtons() & QMessageBox::Yes)    ? QMessageBox::Yes
                                           : (box->standardButtons() & QMessageBox::Save) ? QMessageBox::Cancel
                                                                                          : QMessageBox::Ok;
      if (!m_answers.empty() && question) {
        answer = m_answers.front();
        m_answers.pop_front();
      }
      box->button(answer)->click();
      return;
    }
    seen.push_back(s);
    dialog->accept();
  }

  QTimer m_timer;
  QPointer<QWidget> m_last;
  std::deque<QMessageBox::StandardButton> m_answers;
};

void WriteSized(const std::filesystem::path& path, std::size_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, size);
}

// A removable stick whose raw volume is an image file, mounted at `root`.
DriveInfo ImageStick(const std::filesystem::path& root, const std::string& image, const std::string& description) {
  DriveInfo info;
  info.root = root;
  info.source = image;
  info.kind = SourceKind::ImageFile;
  info.type = DriveType::Removable;
  info.description = description;
  return info;
}

// Public: the table-driven tests run cases on rigs of their own.
class WindowTest : public ::testing::Test {
 public:
  WindowTest() : image(dir / "stick.img") {
    TranslationLoaded();
    root = dir / "stick";
    std::filesystem::create_directories(root);
    drives.Add(u'E', ImageStick(root, image.Path().string(), "stick on /dev/test"));
  }

  // The drive: .adf files on the raw volume and in the mounted folder (except
  // Ghost Town.adf, which only the raw volume lists), and both slot files.
  static constexpr std::size_t kKeep1Size = 11264, kKeep2Size = 2 * 11264, kHarbourSize = 3 * 11264,
                                  kSkySize = 4 * 11264;
  void MakeDrive() {
    image.MakeDirs({"GAMES"});
    // Whole ADFs of one to four tracks (the firmware takes a non-zero multiple
    // of 11,264 bytes); the raw records carry the sizes the mounted folder gives.
    image.AddFiles("GAMES", {{"Keep (Disk 1).adf", std::string(kKeep1Size, '1')},
                             {"Keep (Disk 2).adf", std::string(kKeep2Size, '2')}});
    image.AddFiles("", {{"Quiet Harbour.adf", std::string(kHarbourSize, '3')}, {"SKY.ADF", std::string(kSkySize, '4')},
                        {"Ghost Town.adf", "5"}});
    WriteSized(root / "GAMES" / "Keep (Disk 1).adf", kKeep1Size);
    WriteSized(root / "GAMES" / "Keep (Disk 2).adf", kKeep2Size);
    WriteSized(root / "Quiet Harbour.adf", kHarbourSize);
    WriteSized(root / "SKY.ADF", kSkySize);
    WriteFileBytes(root / "SELECTOR.ADF",
                   test::SelectorImage({{"s1.adf", 11, 111}, {"s2.adf", 22, 222}, {"s3.adf", 33, 333}}, 2, 5));
    // Slot 1 with Disk A and B, slot 2 with Disk A only; built one slot at a
    // time, as GCC 12 at -O3 reports a false -Wmaybe-uninitialized for this
    // table written as one nested braced list.
    std::vector<test::Slot> table(2);
    table[0].a = {"A1.ADF", 41, 411};
    table[0].b = Disk{"B1.ADF", 42, 422};
    table[1].a = {"A2.ADF", 43, 433};
    WriteFileBytes(root / "HXCSDFE.CFG", test::HxcFile(table, 1, 9));
  }

  // The translations for the system locale, loaded as the program loads them
  // (once per test program); whether the program's own was found.
  static bool TranslationLoaded() {
    static const bool loaded = InstallTranslations(*QCoreApplication::instance());
    return loaded;
  }

  // The HXCSDFE.CFG entry of MakeDrive's drive (the second) chosen with the keyboard.
  void ChooseHxcEntry() {
    dialog->DriveCombo().setFocus();
    QTest::keyClick(&dialog->DriveCombo(), Qt::Key_Down);
    ASSERT_EQ(dialog->Editor().m_nMode, kModeHxc);
  }
  // The line above the slot list.
  QLabel* TableNotice() const { return dialog->findChild<QLabel*>(QStringLiteral("tableNotice")); }

  // Shows the window and waits for the start-up scan to have run.
  void Open() {
    dialog = std::make_unique<CFlopdexDlg>(services, MakeAdfListFiller(drives));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Flopdex"));
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->ScanPending(); }));
    Activate();
  }
  // Keys go to the active window. A compositor without a seat (the headless
  // one of the Wayland run) activates none, so Qt is told, as a seat's
  // keyboard focus would tell it.
  void Activate() {
    if (!dialog->isActiveWindow()) QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isActiveWindow(); }));
  }
  QWindow* Window() const { return dialog->windowHandle(); }
  // The ADF list's row of the file with this name.
  int AdfRow(const std::string& name) const {
    const int row = test::RowWithText(dialog->AdfList(), kAdfNameColumn, name);
    EXPECT_NE(row, -1) << name;
    return row;
  }
  // Selects the ADF list's row of this name with the mouse and adds it by Enter.
  void AddByEnter(const std::string& name) {
    QtListCtrl& adfList = dialog->AdfList();
    Click(RowPoint(adfList, AdfRow(name)));
    adfList.setFocus();
    QTest::keyClick(&adfList, Qt::Key_Return);
  }
  QPoint RowPoint(QtListCtrl& list, int row) const { return list.mapTo(dialog.get(), list.RowCenter(row)); }
  QPoint BelowRows(QtListCtrl& list) const {
    return list.mapTo(dialog.get(), QPoint(list.width() / 2, list.height() - 12));
  }

  // A click, and the events it leads to (the commands follow the selection).
  void Click(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(Window(), Qt::LeftButton, modifiers, at);
    QCoreApplication::processEvents();
  }

  // A drag as a hand makes it: press, moves, release, all on the window.
  // `beforeRelease` runs after the last move.
  void Drag(QPoint from, QPoint to, const std::function<void()>& beforeRelease = {}) {
    QTest::mousePress(Window(), Qt::LeftButton, {}, from);
    constexpr int kSteps = 6;
    for (int step = 1; step <= kSteps; ++step) QTest::mouseMove(Window(), from + (to - from) * step / kSteps);
    if (beforeRelease) beforeRelease();
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, to);
  }

  TempDir dir;
  test::FatImage image;
  std::filesystem::path root;
  DriveTable drives;
  std::vector<char> ejected;
  DialogServices services{drives, {}, [this](char letter) {
                            ejected.push_back(letter);
                            return RemovalResult::Removed;
                          },
                          nullptr};
  BoxAnswerer boxes;
  std::unique_ptr<CFlopdexDlg> dialog;
};

// Every control of template 102 is shown whole: inside the window, no smaller
// than it needs for its text, and overlapping no other control.
inline void ExpectEveryControlVisible(const CFlopdexDlg& dialog, const std::string& when) {
  const auto& controls = dialog.Built().Controls();
  std::vector<QRect> rects;
  for (const auto& c : controls) {
    QWidget* w = c.widget;
    const QRect r(w->mapTo(&dialog, QPoint(0, 0)), w->size());
    EXPECT_TRUE(w->isVisible()) << when << " " << c.def->id;
    EXPECT_TRUE(dialog.rect().contains(r)) << when << " control " << &c - controls.data();
    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << when << " control " << &c - controls.data();
    EXPECT_GE(w->height(), w->minimumSizeHint().height()) << when << " control " << &c - controls.data();
    // Buttons and labels show their whole text, in any language.
    if (qobject_cast<QPushButton*>(w) != nullptr || qobject_cast<QLabel*>(w) != nullptr) {
      EXPECT_GE(w->width(), w->sizeHint().width()) << when << " control " << &c - controls.data();
    }
    for (const QRect& other : rects) EXPECT_FALSE(r.intersects(other)) << when << " control " << &c - controls.data();
    rects.push_back(r);
  }
}

// The window opened inside its screen's free area with every control whole.
inline void ExpectOpenedWithinTheScreen(const CFlopdexDlg& dialog) {
  const QRect free = dialog.screen()->availableGeometry();
  EXPECT_LE(dialog.width(), free.width());
  EXPECT_LE(dialog.height(), free.height());
  ExpectEveryControlVisible(dialog, "opened");
}

}  // namespace
}  // namespace flopdex
