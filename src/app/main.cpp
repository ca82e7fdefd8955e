#include <QApplication>
#include <QDialog>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Flopdex v0.2"));
  dialog.resize(800, 500);
  dialog.show();
  return app.exec();
}
