// flopdex-cli scan: the ADF list of a FAT32 volume, read raw.
#include "tools/Commands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/core/SlotListEditor.h"
#include "common/Diagnostics.h"
#include "common/FileStatus.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/Text.h"
#include "drives/DriveTable.h"
#include "platform/SystemDrives.h"
#include "tools/Args.h"
#include "tools/Json.h"
#include "tools/LoadedTarget.h"
#include "tools/Output.h"
#include "tree/FilesTable.h"
#include "ui/ListCtrl.h"
#include "volume/DriveDevice.h"

namespace flopdex {
namespace {

constexpr char kHelp[] =
    "Usage: flopdex-cli scan SOURCE\n"
    "\n"
    "Reads the FAT32 volume in SOURCE (a volume image file or a block device such\n"
    "as /dev/sdb1) raw and read-only, and prints one line per .adf file, in the\n"
    "order of Flopdex's ADF list:\n"
    "  INDEX<TAB>FILE NAME<TAB>FOLDER PATH<TAB>FIRST CLUSTER\n"
    "The folder path reads ROOT\\FOLDER\\...\\; the first cluster is decimal.\n"
    "Control characters in names are printed as \\xHH or \\uHHHH.\n"
    "Volume diagnostics go to standard error.\n"
    "\n"
    "Options:\n"
    "  --stats  after the rows, print one more line on standard error: the read\n"
    "           requests made of SOURCE, the bytes they asked for, and what a\n"
    "           USB 2.0 stick would take for them (1 ms per command, at most\n"
    "           120 KiB per command, 30 MB/s)\n"
    "             flopdex-cli: stats: reads=N bytes=N commands=N stick_ms=N.N\n"
    "  --json   one JSON document instead of the lines:\n"
    "             {\"source\": \"stick.img\", \"files\": [{\"index\": 1,\n"
    "              \"name\": \"Game.adf\", \"folder\": \"ROOT\\\\GAMES\\\\\",\n"
    "              \"firstCluster\": 123}]}\n"
    "\n"
    "Exit status: 0 scanned (also with no .adf file), 1 the volume cannot be\n"
    "opened or is not FAT32, 2 bad usage, 5 scanned with a warning: folders of\n"
    "the volume could not be read (their diagnostics say which), so the list\n"
    "lacks the files they hold; what they held before the damage is listed.\n";

// The ADF list of a scan, printed while it fills: a row goes out as the next
// one starts, and the last one at Finish. The scan only appends rows, so the
// list keeps just the row being filled; rows already printed cannot be read,
// changed or taken back (those calls fail as for rows that do not exist).
// Each row is one line: INDEX, FILE NAME, FOLDER PATH, FIRST CLUSTER, TABs
// between them.
class RowPrinter final : public CListCtrl {
 public:
  // With `json`, rows are the elements of the "files" array of one JSON
  // document on `source` (Finish closes it).
  RowPrinter(std::ostream& out, bool json, const std::string& source) : m_out(out), m_json(json) {
    if (json) m_writer.BeginObject().Key("source").String(source).Key("files").BeginArray();
  }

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
    if (m_json) {
      m_writer.EndArray().EndObject();
      m_text += '\n';
    }
    Pass();
    m_out.flush();
  }

 private:
  static constexpr int kColumns = 3;
  static constexpr std::size_t kPassBytes = 64 * 1024;

  bool IsOpen(int item) const { return m_open && item == m_count - 1; }
  // By hand: one number per row.
  static void AppendDecimal(std::string& out, std::uint32_t value) {
    char digits[10];
    std::size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) out += digits[--n];
  }
  // A cell in UTF-8, control characters escaped (a scan prints tens of
  // thousands of cells).
  static void AppendUtf8(std::string& out, std::u16string_view cell) { AppendTerminalSafe(out, cell); }
  void EndRow() {
    if (!m_open) return;
    if (m_json) {
      EndJsonRow();
      return;
    }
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
    AppendDecimal(m_text, m_data);
    m_text += '\n';
    m_open = false;
    if (m_text.size() >= kPassBytes) Pass();
  }
  void EndJsonRow() {
    m_writer.BeginObject()
        .Key("index").Number(ParseLenientInt32(m_cells[0]))
        .Key("name").String(m_cells[1])
        .Key("folder").String(m_cells[2])
        .Key("firstCluster").Number(m_data)
        .EndObject();
    m_open = false;
    if (m_text.size() >= kPassBytes) Pass();
  }
  void Pass() {
    m_out.write(m_text.data(), static_cast<std::streamsize>(m_text.size()));
    m_text.clear();
  }

  std::ostream& m_out;
  bool m_json;
  std::u16string m_cells[kColumns];
  std::uint32_t m_data = 0;
  bool m_open = false;
  int m_count = 0;
  std::string m_text;
  JsonWriter m_writer{m_text};
  std::u16string m_path;
  std::string m_pathUtf8;
};

// Counts the read requests made of a source and the bytes they ask for, and
// models what they cost on a USB 2.0 stick: each command about 1 ms, the data
// at about 30 MB/s, a read of more than 120 KiB split into several commands.
struct ReadStats {
  static constexpr std::uint64_t kCommandBytes = 120 * 1024;
  static constexpr double kCommandMs = 1.0;
  static constexpr double kBytesPerMs = 30e6 / 1000;

  std::uint64_t reads = 0;
  std::uint64_t bytes = 0;
  std::uint64_t commands = 0;

  void Add(std::size_t length) {
    ++reads;
    bytes += length;
    commands += std::max<std::uint64_t>(1, (length + kCommandBytes - 1) / kCommandBytes);
  }
  double StickMs() const { return double(commands) * kCommandMs + double(bytes) / kBytesPerMs; }
};

class CountingByteSource final : public ForwardingByteSource {
 public:
  CountingByteSource(std::unique_ptr<IByteSource> inner, std::shared_ptr<ReadStats> stats)
      : ForwardingByteSource(std::move(inner)), m_stats(std::move(stats)) {}
  ReadStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) override {
    m_stats->Add(length);
    return ForwardingByteSource::ReadAt(offset, buffer, length, error);
  }

 private:
  std::shared_ptr<ReadStats> m_stats;
};

}  // namespace

int ScanCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ParsedArgs parsed;
  if (const auto done = ParseCommandArgs(args, {{"--stats"}, kJsonOption}, kHelp, out, err, parsed)) return *done;
  if (parsed.operands.size() != 1) return Usage(err, "scan takes one SOURCE", kHelp);
  const std::string& source = parsed.operands[0];
  const bool stats = parsed.Has("--stats");
  const bool json = parsed.Has("--json");

  ErrorStream errors(err);
  ScopedDiagnosticSink toStderr(errors);
  int error = 0;
  if (!DriveTable::OpenReadOnly(source, error)) {
    errors.Line(source + ": " + SystemErrorText(error));
    return 1;
  }

  VolumeSource volume = VolumeSourceForPath(source, MountFolderOf(source));
  auto counts = std::make_shared<ReadStats>();
  if (stats) {
    volume.open = [open = std::move(volume.open), counts](int& error) -> std::unique_ptr<IByteSource> {
      std::unique_ptr<IByteSource> inner = open(error);
      if (!inner) return nullptr;
      return std::make_unique<CountingByteSource>(std::move(inner), counts);
    };
  }
  std::size_t unread = 0;
  {
    CFilesTable table(Utf8ToWide(source), std::move(volume));
    if (!table.LoadDrive()) {
      errors.Line(source + ": " + VolumeUnreadable());
      return 1;
    }
    errors.Flush();
    RowPrinter rows(out, json, source);
    table.ListAdfFiles(rows);
    rows.Finish();
    unread = table.UnreadFolders();
  }
  if (unread > 0) errors.Line(source + ": " + WideToUtf8(UnreadFoldersNotice(unread)));
  if (stats) {
    char stick[32];
    std::snprintf(stick, sizeof stick, "%.1f", counts->StickMs());
    errors.Line("stats: reads=" + std::to_string(counts->reads) + " bytes=" + std::to_string(counts->bytes) +
                " commands=" + std::to_string(counts->commands) + " stick_ms=" + stick);
  }
  errors.Flush();
  return unread > 0 ? kExitListIncomplete : 0;
}

}  // namespace flopdex
