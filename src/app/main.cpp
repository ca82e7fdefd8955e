// Flopdex: one modal dialog. The application ends when the dialog ends.

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/core/DialogServices.h"
#include "app/FlopdexDlg.h"
#include "app/SystemPlatform.h"
#include "app/Translations.h"
#include "app/core/AdfFill.h"

namespace {

// --help and --version: the only options of the program; Qt's own (-platform,
// -style, ...) are taken out of the arguments by QApplication.
struct Options {
  QCommandLineParser parser;
  QCommandLineOption help = parser.addHelpOption();
  QCommandLineOption version = parser.addVersionOption();

  Options() {
    // Qt's options are single-dash words (-platformtheme, -reverse): read
    // as bundles of letters they would contain -h or -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Edits the image list (SELECTOR.ADF or HXCSDFE.CFG) of a USB floppy emulator's flash drive.\n"
        "Needs a desktop session (X11 or Wayland); see also flopdex-cli."));
  }

  // --help-all (which Qt adds) also lists Qt's own options, which only
  // QApplication knows; without a display it shows the plain help.
  bool WantsHelpAll() const { return parser.isSet(QStringLiteral("help-all")); }
  bool WantsHelp() const { return parser.isSet(help) || (WantsHelpAll() && !DisplayNamed()); }

  static bool DisplayNamed() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
  }

  // Qt's text names the program by its path, or without an application
  // object by a placeholder; the usage line here names the command.
  QString Help() const {
    const QString text = parser.helpText();
    return QStringLiteral("Usage: flopdex [options]") + text.mid(text.indexOf(QLatin1Char('\n')));
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication::setApplicationName(QStringLiteral("Flopdex"));
  QApplication::setApplicationVersion(QStringLiteral(FLOPDEX_VERSION));

  // Help and version are answered before QApplication connects to a display,
  // so that they work over SSH and in scripts. Errors wait for QApplication,
  // which first takes out its own options.
  {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    Options options;
    options.parser.parse(arguments);
    if (options.WantsHelp()) {
      std::fputs(qPrintable(options.Help()), stdout);
      return 0;
    }
    if (options.parser.isSet(options.version)) {
      std::printf("flopdex %s\n", FLOPDEX_VERSION);
      return 0;
    }
  }

  QApplication app(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral("io.github.flopdex.Flopdex"));
  {
    Options options;
    const bool parsed = options.parser.parse(QApplication::arguments());
    if (!parsed || !options.parser.positionalArguments().isEmpty()) {
      const QString problem = parsed ? QStringLiteral("no arguments expected: ") +
                                           options.parser.positionalArguments().join(QLatin1Char(' '))
                                     : options.parser.errorText();
      std::fprintf(stderr, "flopdex: %s\n%s", qPrintable(problem), qPrintable(options.Help()));
      return 2;
    }
    if (options.WantsHelpAll()) options.parser.process(app);  // prints and exits
  }
  // The window in the user's language; the command line above stays English.
  flopdex::InstallTranslations(app);

  // Drives: the FAT volumes of this system, followed while the window runs;
  // raw opens and "Safe Removal" as the system has them (SystemPlatform.h).
  std::unique_ptr<flopdex::SystemPlatform> platform = flopdex::MakeSystemPlatform();
  flopdex::DriveTable drives;
  flopdex::CFlopdexDlg* window = nullptr;
  // The waits between removal tries keep the window painting, as the calls do.
  const flopdex::Sleeper sleep = [&window](std::chrono::milliseconds duration) {
    if (window != nullptr) window->SetDeviceWait(true);
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
    if (window != nullptr) window->SetDeviceWait(false);
  };
  flopdex::DialogServices services = platform->Services(drives, sleep);
  services.journal = &flopdex::SaveJournal::User();
  flopdex::CFlopdexDlg dialog(services, flopdex::MakeAdfListFiller(drives));
  window = &dialog;
  dialog.UseThreadedLoads(drives);
  platform->Attach([&dialog](bool waiting) { dialog.SetDeviceWait(waiting); },
                   [&dialog] { dialog.OnDrivesChanged(); });
  dialog.exec();
  platform.reset();  // no hook or watcher outlives the window
  return 0;
}
