// Flopdex: one modal dialog. The application ends when the dialog ends.

#include <QApplication>

#include "app/DialogServices.h"
#include "app/FlopdexDlg.h"
#include "app/core/AdfFill.h"
#include "platform/LinuxDrives.h"
#include "platform/UDisks2.h"
#include "removal/LinuxDeviceManager.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Flopdex"));
  QApplication::setApplicationVersion(QStringLiteral("0.2"));
  QApplication::setDesktopFileName(QStringLiteral("flopdex"));

  // Drives: the FAT volumes mounted on this system; raw volumes the user may
  // not open are read through UDisks2; "Safe Removal" through UDisks2 or fusermount.
  flopdex::DriveTable drives;
  drives.SetRawOpener(flopdex::MakeUDisksRawOpener());
  flopdex::DialogServices services{
      drives,
      [](flopdex::DriveTable& table) { flopdex::DiscoverDrives(table); },
      [&drives](char letter) { return flopdex::EjectDriveOnLinux(letter, drives); },
      nullptr};
  flopdex::CFlopdexDlg dialog(services, flopdex::MakeAdfListFiller(drives));
  dialog.exec();
  return 0;
}
