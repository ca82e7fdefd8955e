// flopdex-winbench: the main window's own figures, on the offscreen platform.
//
//   flopdex-winbench IMAGE FLOPDEX-CLI [RUNS]
//
// Opens the real window on a drive whose raw volume is IMAGE and whose root
// folder (a temporary one) holds a SELECTOR.ADF of 999 slots, then measures:
//   load  a whole LoadSelectedDrive (slot list, then the ADF list from IMAGE),
//         with the repaint it causes;
//   scan  `FLOPDEX-CLI scan IMAGE` as a process, output to /dev/null, in
//         the same runs as the loads (after them);
//   move  500 of the 999 slot rows dropped within the slot list (every other
//         row, dropped after the last one), with the repaint; the drop's
//         step of the undo history is made as part of it;
//   undo  taking that move back (Ctrl+Z), with the repaint;
//   key   Alt+Down on the same 500 selected rows, with the repaint;
//   filter each keystroke typed into the ADF list's filter field (a folder's
//         name typed and taken back key by key), with the repaint;
//   sort  a click on the ADF list's Filename, Filepath and Index headers
//         (each a sort of the whole list), with the repaint;
//   save  Save of the 999 slots (the question answered Yes), written and
//         flushed to the device.
// Each figure is the median of RUNS runs (default 9). Prints a Markdown table
// and CHECK lines for the benchmark driver.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/FlopdexDlg.h"
#include "app/core/AdfFill.h"
#include "common/Diagnostics.h"
#include "ui/MessageBox.h"
#include "ui/qt/QtListCtrl.h"

extern char** environ;

namespace {

using flopdex::CListCtrl;

// SELECTOR.ADF: an 880 KiB disk image with a header of three 16-bit values
// (slots, last used, usage) at 168982 and 128-byte records from 170112 (8.3
// name at 0, first cluster at 13, size at 17, long name at 21).
void WriteSelector(const std::filesystem::path& path, int rows) {
  std::vector<unsigned char> bytes(901120, 0);
  auto put = [&](std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
  };
  put(168982, static_cast<std::uint32_t>(rows + 1), 2);
  for (int r = 0; r < rows; ++r) {
    const std::size_t at = 170112 + 128 * static_cast<std::size_t>(r);
    char name[32];
    std::snprintf(name, sizeof name, "GAME%04d.ADF", r);
    std::memcpy(&bytes[at], name, std::strlen(name));
    put(at + 13, static_cast<std::uint32_t>(100 + r), 4);
    put(at + 17, 901120, 4);
    char longName[64];
    std::snprintf(longName, sizeof longName, "Game %04d (Disk 1 of 1).adf", r);
    std::memcpy(&bytes[at + 21], longName, std::strlen(longName));
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Milliseconds of one run of a program, standard output and error to /dev/null.
double RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  QElapsedTimer timer;
  timer.start();
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", args[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", args[0]);
    std::exit(1);
  }
  return ms;
}

// Runs `step` and lets the window paint what it changed; milliseconds.
template <typename Step>
double Timed(Step&& step) {
  QElapsedTimer timer;
  timer.start();
  step();
  QApplication::processEvents();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// One whole load to the last row shown: the call, the events of a load that
// runs beside the window until it ended, and the repaint. Out of line, so
// that a profiler can collect just it (valgrind --tool=callgrind
// --toggle-collect='*LoadAndPaint*').
__attribute__((noinline)) double LoadAndPaint(flopdex::CFlopdexDlg& dialog) {
  return Timed([&] {
    dialog.Editor().LoadSelectedDrive();
    while (dialog.Editor().AdfLoadRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Usage: flopdex-winbench IMAGE FLOPDEX-CLI [RUNS]\n");
    return 2;
  }
  const std::string image = argv[1];
  const std::string cli = argv[2];
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  char pattern[] = "/tmp/flopdex-winbench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path root = pattern;
  constexpr int kSlots = 999;
  WriteSelector(root / "SELECTOR.ADF", kSlots);

  int status = 0;
  {
    flopdex::DriveTable drives;
    flopdex::DriveInfo info;
    info.root = root;
    info.source = image;
    info.kind = flopdex::SourceKind::ImageFile;
    info.type = flopdex::DriveType::Removable;
    info.description = "benchmark stick";
    drives.Add(u'E', info);
    flopdex::DialogServices services{drives, {}, {}, nullptr};
    flopdex::RecordingMessageBox messages;
    flopdex::CaptureSink diagnostics;  // the loads' diagnostics are not the figure
    flopdex::ScopedDiagnosticSink quiet(diagnostics);

    flopdex::CFlopdexDlg dialog(services, flopdex::MakeAdfListFiller(drives), &messages);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog) || !QTest::qWaitFor([&] { return !dialog.ScanPending(); }, 20000)) {
      std::fprintf(stderr, "the window did not come up\n");
      return 1;
    }
    flopdex::QtListCtrl& slotList = dialog.SlotList();
    flopdex::QtListCtrl& adfList = dialog.AdfList();

    // The load three ways, interleaved run by run: the ADF list read on the
    // window's thread (as before), and on a thread of its own with its rows
    // handed over at the end in one batch (what the program does) or in
    // batches of 1,000 as they are listed.
    enum Way { kWindowThread, kThreadAtEnd, kThreadBatches, kWays };
    // The scan of the same volume by flopdex-cli in the same runs, after the
    // loads of each: a machine that slows down for a while slows both.
    std::vector<double> loads[kWays];
    std::vector<double> scans;
    RunProgram({cli, "scan", image});  // page cache warm
    bool rowsAlike = true;
    int adfRows = -1;
    for (int i = 0; i < runs; ++i) {
      for (int way = 0; way < kWays; ++way) {
        if (way == kWindowThread) dialog.Editor().SetAdfListLoader({});
        if (way == kThreadAtEnd) dialog.UseThreadedLoads(drives, 0);
        if (way == kThreadBatches) dialog.UseThreadedLoads(drives, 1000);
        diagnostics.Clear();
        loads[way].push_back(LoadAndPaint(dialog));
        if (adfRows >= 0 && adfList.GetItemCount() != adfRows) rowsAlike = false;
        adfRows = adfList.GetItemCount();
      }
      scans.push_back(RunProgram({cli, "scan", image}));
    }
    const int slotRows = slotList.GetItemCount();

    std::vector<double> moves;
    std::vector<double> undos;
    std::vector<double> keys;
    auto selectEveryOther = [&] {
      slotList.SetItemState(-1, 0, CListCtrl::kStateSelected);
      for (int r = 0; r < slotRows; r += 2) {
        if (r / 2 < 500) slotList.SetItemState(r, CListCtrl::kStateSelected, CListCtrl::kStateSelected);
      }
    };
    for (int i = 0; i < runs; ++i) {
      selectEveryOther();
      dialog.Editor().m_nDropIndex = slotRows;
      moves.push_back(Timed([&] { dialog.Editor().DropItems(&slotList, &slotList); }));
      undos.push_back(Timed([&] { dialog.Editor().Undo(); }));
      selectEveryOther();
      keys.push_back(Timed([&] { dialog.Editor().MoveSelectedSlots(1); }));
    }
    const bool rowsKept = slotList.GetItemCount() == slotRows && messages.All().empty();

    // Save of the whole table, the Yes of its question given (the write and
    // its flush to the device included).
    std::vector<double> saves;
    bool saved = true;
    for (int i = 0; i < runs; ++i) {
      messages.Clear();
      messages.QueueAnswer(true);
      saves.push_back(Timed([&] { dialog.Editor().OnSave(); }));
      saved = saved && !messages.All().empty() && messages.All().back().text == flopdex::kSaved;
    }
    messages.Clear();

    std::vector<double> keystrokes;
    std::vector<double> sorts;
    QLineEdit& filter = dialog.FilterEdit();
    const QString typed = QStringLiteral("set 12-03 d");
    int shownAtEnd = 0;
    for (int i = 0; i < runs; ++i) {
      filter.setFocus();
      for (QChar c : typed) keystrokes.push_back(Timed([&] { QTest::keyClick(&filter, c.toLatin1()); }));
      shownAtEnd = adfList.ShownRowCount();
      for (qsizetype k = 0; k < typed.size(); ++k) {
        keystrokes.push_back(Timed([&] { QTest::keyClick(&filter, Qt::Key_Backspace); }));
      }
      for (int column : {flopdex::kAdfNameColumn, flopdex::kAdfPathColumn, flopdex::kAdfIndexColumn}) {
        sorts.push_back(Timed([&] { adfList.sortByColumn(column, Qt::AscendingOrder); }));
      }
    }
    const bool filterRight = adfList.ShownRowCount() == adfRows && shownAtEnd > 0 && shownAtEnd < adfRows;

    const double before = Median(loads[kWindowThread]);
    const double load = Median(loads[kThreadAtEnd]);
    const double batches = Median(loads[kThreadBatches]);
    const double scan = Median(scans);
    const double move = Median(moves);
    const double undo = Median(undos);
    const double key = Median(keys);
    const double keystroke = Median(keystrokes);
    const double slowestKeystroke = *std::max_element(keystrokes.begin(), keystrokes.end());
    const double sort = Median(sorts);
    const double save = Median(saves);
    const double slowestSort = *std::max_element(sorts.begin(), sorts.end());
    std::printf("| window figure | median ms | rows |\n|---|---:|---:|\n");
    std::printf("| load, ADF list on the window's thread (before) | %.1f | %d + %d |\n", before, slotRows, adfRows);
    std::printf("| load, ADF list on its own thread, rows at the end | %.1f | %d + %d |\n", load, slotRows, adfRows);
    std::printf("| load, ADF list on its own thread, rows by 1,000 | %.1f | %d + %d |\n", batches, slotRows, adfRows);
    std::printf("| flopdex-cli scan of the same volume (a process) | %.1f | %d |\n", scan, adfRows);
    std::printf("| move of 500 rows within the slot list | %.1f | %d |\n", move, slotRows);
    std::printf("| undo of that move | %.1f | %d |\n", undo, slotRows);
    std::printf("| Alt+Down on 500 selected rows | %.1f | %d |\n", key, slotRows);
    std::printf("| filter keystroke (slowest %.1f ms) | %.1f | %d |\n", slowestKeystroke, keystroke, adfRows);
    std::printf("| sort by a column header (slowest %.1f ms) | %.1f | %d |\n", slowestSort, sort, adfRows);
    std::printf("| Save of the table (question answered, write, flush) | %.1f | %d |\n", save, slotRows);
    std::printf("\n");
    std::printf("CHECK window load <= 1.5 x scan: %s (load/scan = %.2f; before %.2f, rows by 1,000 %.2f)\n",
                load <= 1.5 * scan ? "PASS" : "FAIL", load / scan, before / scan, batches / scan);
    std::printf("CHECK 500-row move < 100 ms: %s (%.1f ms)\n", move < 100 ? "PASS" : "FAIL", move);
    std::printf("CHECK undo of the 500-row move < 100 ms: %s (%.1f ms)\n", undo < 100 ? "PASS" : "FAIL", undo);
    std::printf("CHECK every filter keystroke < 30 ms: %s (slowest %.1f ms)\n", slowestKeystroke < 30 ? "PASS" : "FAIL",
                slowestKeystroke);
    std::printf("CHECK every sort < 100 ms: %s (slowest %.1f ms)\n", slowestSort < 100 ? "PASS" : "FAIL", slowestSort);
    std::printf("CHECK Save of 999 slots < 50 ms: %s (%.1f ms)\n", save < 50 ? "PASS" : "FAIL", save);
    if (!saved) {
      std::printf("CHECK save: FAIL (the table was not saved)\n");
      status = 1;
    }
    if (!filterRight) {
      std::printf("CHECK filter rows: FAIL (%d of %d shown at the end)\n", adfList.ShownRowCount(), adfRows);
      status = 1;
    }
    if (slotRows != kSlots || !rowsKept || !rowsAlike) {
      std::printf("CHECK window rows: FAIL (%d slot rows, %zu message boxes)\n", slotList.GetItemCount(),
                  messages.All().size());
      status = 1;
    }
  }
  std::filesystem::remove_all(root);
  return status;
}
