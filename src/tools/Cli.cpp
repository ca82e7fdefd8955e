#include "tools/Cli.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/Diagnostics.h"
#include "common/Text.h"
#include "platform/DriveTable.h"
#include "slotfiles/SlotFile.h"
#include "tree/FilesTable.h"
#include "ui/MemoryListCtrl.h"
#include "volume/DriveDevice.h"

namespace flopdex {
namespace {

constexpr char kTool[] = "flopdex-cli";

constexpr char kUsage[] =
    "Usage: flopdex-cli scan SOURCE\n"
    "       flopdex-cli slots [--kind selector|hxc] FILE\n"
    "       flopdex-cli [COMMAND] --help\n"
    "\n"
    "Shows what Flopdex sees on a flash drive for a USB floppy emulator.\n"
    "Nothing is ever written.\n"
    "\n"
    "Commands:\n"
    "  scan    the .adf files of a FAT32 volume, read raw\n"
    "  slots   the header and the slots of a SELECTOR.ADF or HXCSDFE.CFG file\n";

constexpr char kScanUsage[] =
    "Usage: flopdex-cli scan SOURCE\n"
    "\n"
    "Reads the FAT32 volume in SOURCE (a volume image file or a block device such\n"
    "as /dev/sdb1) raw and read-only, and prints one line per .adf file, in the\n"
    "order of Flopdex's ADF list:\n"
    "  INDEX<TAB>FILE NAME<TAB>FOLDER PATH<TAB>FIRST CLUSTER\n"
    "The folder path reads ROOT\\FOLDER\\...\\; the first cluster is decimal.\n"
    "Volume diagnostics go to standard error.\n"
    "\n"
    "Options:\n"
    "  --stats  after the rows, print one more line on standard error: the read\n"
    "           requests made of SOURCE and the bytes they asked for\n"
    "             flopdex-cli: stats: reads=N bytes=N\n"
    "\n"
    "Exit status: 0 scanned (also with no .adf file), 1 the volume cannot be\n"
    "opened or is not FAT32, 2 bad usage.\n";

constexpr char kSlotsUsage[] =
    "Usage: flopdex-cli slots [--kind selector|hxc] FILE\n"
    "\n"
    "Prints the slot table of FILE, a SELECTOR.ADF or HXCSDFE.CFG file. The kind\n"
    "comes from the file's name in any letter case; --kind sets it for a file of\n"
    "another name. The first line holds the header values as stored:\n"
    "  slots=N last=N usage=N\n"
    "then one line per slot row: the row's cells from the first column on, then\n"
    "the row's first cluster in decimal, separated by TABs.\n"
    "\n"
    "Exit status: 0 printed, 1 the file cannot be read, 2 bad usage.\n";

// Standard error with a line break put in front of a message when the
// diagnostics before it left a line open. Diagnostics are passed on in pieces
// of a few KiB (a large volume prints a line per folder); the tool's own lines
// and the end of the stream's life flush them.
class ErrorStream final : public DiagnosticSink {
 public:
  explicit ErrorStream(std::ostream& err) : m_err(err) {}
  ~ErrorStream() override { Flush(); }
  ErrorStream(const ErrorStream&) = delete;
  ErrorStream& operator=(const ErrorStream&) = delete;

  void Write(std::string_view text) override {
    if (text.empty()) return;
    m_pending += text;
    m_atLineStart = text.back() == '\n';
    if (m_pending.size() >= kFlushBytes) Flush();
  }
  void Line(const std::string& text) {
    if (!m_atLineStart) m_pending += '\n';
    m_pending += kTool;
    m_pending += ": ";
    m_pending += text;
    m_pending += '\n';
    m_atLineStart = true;
    Flush();
  }
  void Flush() {
    if (m_pending.empty()) return;
    m_err << m_pending;
    m_err.flush();
    m_pending.clear();
  }

 private:
  static constexpr std::size_t kFlushBytes = 4096;
  std::ostream& m_err;
  std::string m_pending;
  bool m_atLineStart = true;
};

// The ADF list of a scan, printed while it fills: a row goes out as the next
// one starts, and the last one at Finish. The scan only appends rows, so the
// list keeps just the row being filled; rows already printed cannot be read,
// changed or taken back (those calls fail as for rows that do not exist).
// Each row is one line: INDEX, FILE NAME, FOLDER PATH, FIRST CLUSTER, TABs
// between them.
class RowPrinter final : public CListCtrl {
 public:
  explicit RowPrinter(std::ostream& out) : m_out(out) {}

  int GetColumnCount() const override { return 0; }
  int InsertColumn(int, const std::u16string&, int) override { return -1; }
  bool DeleteColumn(int) override { return false; }
  std::u16string GetColumnHeading(int) const override { return {}; }

  int GetItemCount() const override { return m_count; }
  int InsertItem(int item, const std::u16string& text) override {
    if (item < m_count) return -1;  // before rows already printed
    EndRow();
    m_cells[0] = text;
    m_cells[1].clear();
    m_cells[2].clear();
    m_data = 0;
    m_open = true;
    return m_count++;
  }
  bool SetItemText(int item, int column, const std::u16string& text) override {
    if (!IsOpen(item) || column < 0 || column >= kColumns) return false;
    m_cells[column] = text;
    return true;
  }
  std::u16string GetItemText(int item, int column) const override {
    if (!IsOpen(item) || column < 0 || column >= kColumns) return {};
    return m_cells[column];
  }
  bool SetItemData(int item, std::uint32_t data) override {
    if (!IsOpen(item)) return false;
    m_data = data;
    return true;
  }
  std::uint32_t GetItemData(int item) const override { return IsOpen(item) ? m_data : 0; }
  bool DeleteItem(int) override { return false; }
  bool DeleteAllItems() override { return m_count == 0; }

  bool SetItemState(int, unsigned, unsigned) override { return false; }
  unsigned GetItemState(int, unsigned) const override { return 0; }
  int GetSelectedCount() const override { return 0; }
  int GetNextItem(int, unsigned) const override { return -1; }
  bool EnsureVisible(int, bool) override { return false; }
  int HitTest(ListPoint) const override { return -1; }
  void RedrawItems(int, int) override {}
  void SetFocus() override {}
  void SetRedraw(bool) override {}

  // Prints the last row and passes everything on.
  void Finish() {
    EndRow();
    Pass();
    m_out.flush();
  }

 private:
  static constexpr int kColumns = 3;
  static constexpr std::size_t kPassBytes = 64 * 1024;

  bool IsOpen(int item) const { return m_open && item == m_count - 1; }
  // WideToUtf8 of a cell, appended (a scan prints tens of thousands of cells).
  static void AppendUtf8(std::string& out, std::u16string_view cell) {
    std::size_t i = 0;
    while (i < cell.size()) {
      // A run of ASCII units, copied as it is.
      std::size_t end = i;
      while (end < cell.size() && cell[end] < 0x80) ++end;
      if (end > i) {
        const std::size_t at = out.size();
        out.resize(at + (end - i));
        std::copy(cell.begin() + static_cast<std::ptrdiff_t>(i), cell.begin() + static_cast<std::ptrdiff_t>(end),
                  out.begin() + static_cast<std::ptrdiff_t>(at));
        i = end;
        if (i == cell.size()) break;
      }
      std::size_t units = 1;
      if (cell[i] >= 0xD800 && cell[i] <= 0xDBFF && i + 1 < cell.size() && cell[i + 1] >= 0xDC00 &&
          cell[i + 1] <= 0xDFFF) {
        units = 2;
      }
      out += WideToUtf8(cell.substr(i, units));
      i += units;
    }
  }
  void EndRow() {
    if (!m_open) return;
    AppendUtf8(m_text, m_cells[0]);
    m_text += '\t';
    AppendUtf8(m_text, m_cells[1]);
    m_text += '\t';
    // The rows of one folder share their path: it is converted once.
    if (m_cells[2] != m_path) {
      m_path = m_cells[2];
      m_pathUtf8.clear();
      AppendUtf8(m_pathUtf8, m_path);
    }
    m_text += m_pathUtf8;
    m_text += '\t';
    m_text += std::to_string(m_data);
    m_text += '\n';
    m_open = false;
    if (m_text.size() >= kPassBytes) Pass();
  }
  void Pass() {
    m_out.write(m_text.data(), static_cast<std::streamsize>(m_text.size()));
    m_text.clear();
  }

  std::ostream& m_out;
  std::u16string m_cells[kColumns];
  std::uint32_t m_data = 0;
  bool m_open = false;
  int m_count = 0;
  std::string m_text;
  std::u16string m_path;
  std::string m_pathUtf8;
};

int Usage(std::ostream& err, const std::string& problem, const char* usage) {
  err << kTool << ": " << problem << '\n' << usage;
  return 2;
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The folder where the block device `source` is mounted, from the mount
// table; empty for an image file or a volume that is not mounted.
std::filesystem::path MountPointOf(const std::string& source) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
  const std::string device = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    // id parent major:minor root mount-point ...
    std::istringstream fields(line);
    std::string id, parent, numbers, root, mountPoint;
    if (!(fields >> id >> parent >> numbers >> root >> mountPoint) || numbers != device) continue;
    std::string path;
    for (std::size_t i = 0; i < mountPoint.size(); ++i) {
      // Spaces, tabs, newlines and backslashes are written as \ooo.
      if (mountPoint[i] == '\\' && i + 3 < mountPoint.size()) {
        const std::string octal = mountPoint.substr(i + 1, 3);
        if (octal.find_first_not_of("01234567") == std::string::npos) {
          path += static_cast<char>(std::stoi(octal, nullptr, 8));
          i += 3;
          continue;
        }
      }
      path += mountPoint[i];
    }
    return path;
  }
  return {};
}

// Counts the read requests made of a source and the bytes they ask for.
struct ReadStats {
  std::uint64_t reads = 0;
  std::uint64_t bytes = 0;
};

class CountingByteSource final : public IByteSource {
 public:
  CountingByteSource(std::unique_ptr<IByteSource> inner, std::shared_ptr<ReadStats> stats)
      : m_inner(std::move(inner)), m_stats(std::move(stats)) {}
  ReadStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) override {
    ++m_stats->reads;
    m_stats->bytes += length;
    return m_inner->ReadAt(offset, buffer, length, error);
  }
  std::optional<std::uint32_t> LogicalSectorSize(int& error) override { return m_inner->LogicalSectorSize(error); }
  std::optional<std::uint64_t> Size() const override { return m_inner->Size(); }

 private:
  std::unique_ptr<IByteSource> m_inner;
  std::shared_ptr<ReadStats> m_stats;
};

int Scan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> operands;
  bool stats = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (IsHelp(args[i])) {
      out << kScanUsage;
      return 0;
    }
    if (args[i] == "--stats") {
      stats = true;
      continue;
    }
    if (args[i].size() > 1 && args[i][0] == '-' && args[i] != "--") {
      return Usage(err, "unknown option " + args[i], kScanUsage);
    }
    if (args[i] == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    operands.push_back(args[i]);
  }
  if (operands.size() != 1) return Usage(err, "scan takes one SOURCE", kScanUsage);
  const std::string& source = operands[0];

  ErrorStream errors(err);
  ScopedDiagnosticSink toStderr(errors);
  int error = 0;
  if (!DriveTable::OpenReadOnly(source, error)) {
    errors.Line(source + ": " + std::strerror(error));
    return 1;
  }

  VolumeSource volume = VolumeSourceForPath(source, MountPointOf(source));
  auto counts = std::make_shared<ReadStats>();
  if (stats) {
    volume.open = [open = std::move(volume.open), counts](int& error) -> std::unique_ptr<IByteSource> {
      std::unique_ptr<IByteSource> inner = open(error);
      if (!inner) return nullptr;
      return std::make_unique<CountingByteSource>(std::move(inner), counts);
    };
  }
  {
    CFilesTable table(Utf8ToWide(source), std::move(volume));
    if (!table.LoadDrive()) {
      errors.Line(source + ": cannot read the volume (" + CDriveDevice::LastOpenFailure() + ")");
      return 1;
    }
    errors.Flush();
    RowPrinter rows(out);
    table.ListAdfFiles(rows);
    rows.Finish();
  }
  if (stats) errors.Line("stats: reads=" + std::to_string(counts->reads) + " bytes=" + std::to_string(counts->bytes));
  return 0;
}

// Reports the slot file's messages on standard error; answers every question No.
class StderrMessages final : public IMessageBox {
 public:
  StderrMessages(ErrorStream& errors, std::string file) : m_errors(errors), m_file(std::move(file)) {}
  void ShowOk(const std::u16string& text) override { m_errors.Line(m_file + ": " + WideToUtf8(text)); }
  bool AskYesNo(const std::u16string& text) override {
    ShowOk(text);
    return false;
  }

 private:
  ErrorStream& m_errors;
  std::string m_file;
};

// Every open goes to the one file named on the command line, read-only.
class SingleFile final : public IFileSystem {
 public:
  explicit SingleFile(std::filesystem::path file) : m_file(std::move(file)) {}
  std::unique_ptr<IFile> Open(const std::filesystem::path&, OpenMode mode) override {
    if (mode != OpenMode::ReadOnly) return nullptr;
    return PosixFileSystem().Open(m_file, OpenMode::ReadOnly);
  }

 private:
  std::filesystem::path m_file;
};

template <typename Table>
int PrintSlots(const std::string& file, int columns, std::ostream& out, std::ostream& err) {
  ErrorStream errors(err);
  StderrMessages messages(errors, file);
  SingleFile files(file);
  DriveTable drives;
  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  if (folder.empty()) folder = ".";
  drives.Add(u'A', DriveInfo{folder, {}, SourceKind::None, DriveType::Removable, {}});

  MemoryListCtrl list;
  for (int c = 0; c < columns; ++c) list.InsertColumn(c, u"", 0);
  Table table(u"A", SlotFileEnv{drives, messages, files});
  if (!table.FillList(list)) return 1;

  out << "slots=" << table.SlotCount() << " last=" << table.LastUsed() << " usage=" << table.UsageCount() << '\n';
  for (int row = 0; row < list.GetItemCount(); ++row) {
    for (int c = 0; c < columns; ++c) out << WideToUtf8(list.GetItemText(row, c)) << '\t';
    out << list.GetItemData(row) << '\n';
  }
  out.flush();
  return 0;
}

int Slots(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string kind;
  std::vector<std::string> operands;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (IsHelp(a)) {
      out << kSlotsUsage;
      return 0;
    }
    if (a == "--kind" || a.rfind("--kind=", 0) == 0) {
      if (a == "--kind") {
        if (i + 1 >= args.size()) return Usage(err, "--kind needs selector or hxc", kSlotsUsage);
        kind = args[++i];
      } else {
        kind = a.substr(7);
      }
      if (kind != "selector" && kind != "hxc") return Usage(err, "unknown kind " + kind, kSlotsUsage);
      continue;
    }
    if (a == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (a.size() > 1 && a[0] == '-') return Usage(err, "unknown option " + a, kSlotsUsage);
    operands.push_back(a);
  }
  if (operands.size() != 1) return Usage(err, "slots takes one FILE", kSlotsUsage);
  const std::string& file = operands[0];
  if (kind.empty()) {
    const std::string name = AsciiUpper(std::filesystem::path(file).filename().string());
    if (name == "SELECTOR.ADF") {
      kind = "selector";
    } else if (name == "HXCSDFE.CFG") {
      kind = "hxc";
    } else {
      return Usage(err, "cannot tell the kind of " + file + " from its name; give --kind", kSlotsUsage);
    }
  }
  return kind == "selector" ? PrintSlots<CSelectorADFFile>(file, 3, out, err)
                            : PrintSlots<CHxCsdfeCFGFile>(file, 8, out, err);
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err, "no command given", kUsage);
  const std::string& command = args[0];
  if (IsHelp(command)) {
    out << kUsage;
    return 0;
  }
  if (command == "scan") return Scan(args, out, err);
  if (command == "slots") return Slots(args, out, err);
  return Usage(err, "unknown command " + command, kUsage);
}

}  // namespace flopdex
