// flopdex-shot: a developer tool that opens the real main window on drives
// named on its command line, lets it scan and load them as at start-up, and
// saves pictures of the window and of the about box. The program itself takes
// no arguments; this tool exists so that the look can be checked by eye.
//
//   flopdex-shot OUTDIR LETTER ROOT IMAGE [LETTER ROOT IMAGE ...]
//
// Each LETTER names a removable drive whose root folder is ROOT and whose raw
// volume is the image file IMAGE. Writes OUTDIR/main.png (the default size),
// OUTDIR/main-drag.png (during a drag of two rows from the ADF list, with the
// insertion line), OUTDIR/main-edited.png (after that drop),
// OUTDIR/main-enlarged.png (the window made larger), OUTDIR/main-second-entry.png
// (the second "Flash Drive:" entry loaded, when there is one) and
// OUTDIR/about.png, in the language of the system locale (LANGUAGE=de: German).
// Each picture's size is printed beside its path.

#include <QApplication>
#include <QLineEdit>
#include <QDir>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <cstdio>

#include "app/core/AdfFill.h"
#include "app/core/DialogServices.h"
#include "app/FlopdexDlg.h"
#include "app/ScriptedDrag.h"
#include "app/Translations.h"
#include "resources/Templates.h"
#include "ui/qt/QtControls.h"
#include "ui/qt/QtListCtrl.h"

using namespace flopdex;

namespace {

bool Save(QWidget& widget, const QString& path) {
  if (!widget.grab().save(path)) {
    std::fprintf(stderr, "flopdex-shot: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s %dx%d\n", qPrintable(path), widget.width(), widget.height());
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The window in the system locale's language, as the program shows it.
  InstallTranslations(app);
  if (argc < 5 || (argc - 2) % 3 != 0) {
    std::fprintf(stderr, "usage: flopdex-shot OUTDIR LETTER ROOT IMAGE [LETTER ROOT IMAGE ...]\n");
    return 2;
  }
  const QString outDir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(outDir);

  DriveTable drives;
  for (int i = 2; i + 2 < argc; i += 3) {
    DriveInfo info;
    info.root = argv[i + 1];
    info.source = argv[i + 2];
    info.kind = SourceKind::ImageFile;
    info.type = DriveType::Removable;
    info.description = std::string(argv[i + 1]) + " (" + argv[i + 2] + ")";
    if (!drives.Add(static_cast<char16_t>(argv[i][0]), info)) {
      std::fprintf(stderr, "flopdex-shot: %s is no drive letter\n", argv[i]);
      return 2;
    }
  }
  DialogServices services{drives, {}, {}, nullptr};
  // Messages are recorded, not shown: nothing may wait for a click here.
  RecordingMessageBox messages;
  CFlopdexDlg dialog(services, MakeAdfListFiller(drives), &messages);
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog)) return 1;
  // The scan runs on the start-up timer's first tick.
  QTest::qWait(400);

  bool ok = Save(dialog, outDir + QStringLiteral("/main.png"));

  // Two rows dragged into the slot list, the second with a question answered.
  if (dialog.AdfList().GetItemCount() > 1 && dialog.SlotList().GetItemCount() > 0) {
    dialog.AdfList().SetItemState(-1, 0, CListCtrl::kStateSelected);
    dialog.AdfList().SetItemState(0, CListCtrl::kStateSelected, CListCtrl::kStateSelected);
    dialog.AdfList().SetItemState(1, CListCtrl::kStateSelected, CListCtrl::kStateSelected);
    DragAdfRowToSlotRow(dialog, 0, 1, [&] {
      QTest::qWait(50);
      ok = Save(dialog, outDir + QStringLiteral("/main-drag.png")) && ok;
    });
    dialog.SlotList().SetItemState(1, CListCtrl::kStateSelected, CListCtrl::kStateSelected);
    QTest::qWait(50);
  }
  ok = Save(dialog, outDir + QStringLiteral("/main-edited.png")) && ok;

  // The ADF list filtered by a folder's name, with the marks of the files in
  // the slot list; then the whole list again.
  dialog.FilterEdit().setFocus();
  dialog.FilterEdit().setText(QStringLiteral("keep"));
  QTest::qWait(50);
  ok = Save(dialog, outDir + QStringLiteral("/main-filtered.png")) && ok;
  dialog.FilterEdit().clear();
  QTest::qWait(50);

  // Larger: the lists and the name columns take the room.
  const QSize normal = dialog.size();
  dialog.resize(normal.width() + 360, normal.height() + 240);
  QTest::qWait(100);
  ok = Save(dialog, outDir + QStringLiteral("/main-enlarged.png")) && ok;
  dialog.resize(normal);
  QTest::qWait(50);

  // The next "Flash Drive:" entry (an HXCSDFE.CFG, when the drive has both files).
  if (dialog.DriveCombo().GetCount() > 1) {
    dialog.DriveCombo().SetCurSel(1);
    dialog.Editor().LoadSelectedDrive();
    QTest::qWait(50);
    ok = Save(dialog, outDir + QStringLiteral("/main-second-entry.png")) && ok;
  }

  CAboutDlg about(&dialog);
  about.show();
  if (QTest::qWaitForWindowExposed(&about)) ok = Save(about, outDir + QStringLiteral("/about.png")) && ok;
  for (const auto& shown : messages.All()) {
    std::fprintf(stderr, "flopdex-shot: message: %s\n", QString::fromStdU16String(shown.text).toUtf8().constData());
  }
  return ok ? 0 : 1;
}
