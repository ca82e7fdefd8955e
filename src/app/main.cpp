// Flopdex: one modal dialog. The application ends when the dialog ends.

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "app/DialogServices.h"
#include "app/FlopdexDlg.h"
#include "app/core/AdfFill.h"
#include "platform/DriveWatcher.h"
#include "platform/LinuxDrives.h"
#include "platform/UDisks2.h"
#include "removal/LinuxDeviceManager.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Flopdex"));
  QApplication::setApplicationVersion(QStringLiteral("0.2"));
  QApplication::setDesktopFileName(QStringLiteral("flopdex"));

  // Drives: the FAT volumes mounted on this system, followed while the window
  // runs; raw volumes the user may not open are read through UDisks2; "Safe
  // Removal" through UDisks2 or fusermount.
  flopdex::DriveTable drives;
  drives.SetRawOpener(flopdex::MakeUDisksRawOpener());
  flopdex::CFlopdexDlg* window = nullptr;
  // The waits between removal tries keep the window painting, as the calls do.
  const flopdex::Sleeper sleep = [&window](std::chrono::milliseconds duration) {
    if (window != nullptr) window->SetDeviceWait(true);
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
    if (window != nullptr) window->SetDeviceWait(false);
  };
  flopdex::DialogServices services{
      drives,
      [](flopdex::DriveTable& table) { flopdex::DiscoverDrives(table); },
      [&drives, &sleep](char letter) { return flopdex::EjectDriveOnLinux(letter, drives, sleep); },
      nullptr};
  flopdex::CFlopdexDlg dialog(services, flopdex::MakeAdfListFiller(drives));
  window = &dialog;
  // UDisks2 calls wait for their replies without freezing the window.
  flopdex::SetUDisksWaitHook([&dialog](bool waiting) { dialog.SetDeviceWait(waiting); });
  const flopdex::DriveWatcher watcher([&dialog] { dialog.OnDrivesChanged(); });
  dialog.exec();
  flopdex::SetUDisksWaitHook({});
  return 0;
}
