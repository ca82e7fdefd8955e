// Flopdex: one modal dialog. The application ends when the dialog ends.

#include <QApplication>

#include "app/DialogServices.h"
#include "app/FlopdexDlg.h"
#include "app/core/AdfFill.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Flopdex"));
  QApplication::setApplicationVersion(QStringLiteral("0.2"));
  QApplication::setDesktopFileName(QStringLiteral("flopdex"));

  flopdex::DriveTable drives;
  flopdex::DialogServices services{drives, {}, {}, nullptr};
  flopdex::CFlopdexDlg dialog(services, flopdex::MakeAdfListFiller(drives));
  dialog.exec();
  return 0;
}
