#include "tools/Cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "app/core/SlotChecks.h"
#include "app/core/SlotListText.h"
#include "app/core/SlotRows.h"
#include "common/Diagnostics.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "common/FileStatus.h"
#include "common/Paths.h"
#include "drives/DriveTable.h"
#include "platform/SystemDrives.h"
#include "slotfiles/SlotFile.h"
#include "slotfiles/StickSettings.h"
#include "tools/ImageSlotFile.h"
#include "tools/Json.h"
#include "tools/Target.h"
#include "tree/FilesTable.h"
#include "ui/MemoryListCtrl.h"
#include "volume/DriveDevice.h"

namespace flopdex {
namespace {

// Why a volume was not read: the sentence of a refused volume ("The stick is
// formatted exFAT, ..."), else the text of the failed opening.
std::string VolumeUnreadable() {
  const std::u16string refusal = CDriveDevice::LastRefusal();
  if (!refusal.empty()) return WideToUtf8(refusal);
  return "cannot read the volume (" + CDriveDevice::LastOpenFailure() + ")";
}

constexpr char kTool[] = "flopdex-cli";

constexpr char kUsage[] =
    "Usage: flopdex-cli scan SOURCE\n"
    "       flopdex-cli slots [--kind selector|hxc] FILE\n"
    "       flopdex-cli drives\n"
    "       flopdex-cli export [--kind selector|hxc] TARGET\n"
    "       flopdex-cli apply [--kind selector|hxc] [--dry-run] [--fix-names] TARGET LIST\n"
    "       flopdex-cli [COMMAND] --help\n"
    "       flopdex-cli --version\n"
    "\n"
    "Shows what Flopdex sees on a flash drive for a USB floppy emulator, and edits\n"
    "its slot table as text. Only apply writes, and only the slot table inside the\n"
    "slot file, as the window's Save does.\n"
    "\n"
    "Commands:\n"
    "  scan    the .adf files of a FAT32 volume, read raw\n"
    "  slots   the header and the slots of a SELECTOR.ADF or HXCSDFE.CFG file\n"
    "  drives  the drives the window would offer\n"
    "  export  the slot table of a drive or stick image as an editable list\n"
    "  apply   an edited list written back as the slot table\n"
    "drives, scan, slots and export print one JSON document with --json.\n"
    "\n"
    "A round trip (TARGET: a letter from drives, its mount folder, or an\n"
    "unmounted stick image):\n"
    "  flopdex-cli export E: > slots.txt\n"
    "  $EDITOR slots.txt                       # reorder, add, remove lines\n"
    "  flopdex-cli apply --dry-run E: slots.txt\n"
    "  flopdex-cli apply E: slots.txt\n"
    "\n"
    "Exit status: 0 done, 1 failed (apply: nothing written), 2 bad usage.\n";

constexpr char kScanUsage[] =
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
    "Options:\n"
    "  --kind K  selector or hxc\n"
    "  --json    one JSON document instead of the lines:\n"
    "              {\"file\": \"HXCSDFE.CFG\", \"kind\": \"hxc\", \"slotCount\": 3,\n"
    "               \"lastUsed\": 1, \"usageCount\": 7, \"slots\": [{\"slot\": 1,\n"
    "               \"diskA\": {\"name\": \"A.ADF\", \"size\": 901120,\n"
    "               \"firstCluster\": 9, \"description\": \"A.ADF\"},\n"
    "               \"diskB\": null}]}\n"
    "            (SELECTOR.ADF: no description, diskB always null; an\n"
    "            HXCSDFE.CFG of version 2: \"type\" for \"description\"; sizes and\n"
    "            clusters as stored, unsigned)\n"
    "\n"
    "Exit status: 0 printed, 1 the file cannot be read or cannot be a slot file of\n"
    "its kind (too short for the table, more slots than the table holds, or a\n"
    "last-used entry past its slots), 2 bad usage.\n";

constexpr char kDrivesUsage[] =
    "Usage: flopdex-cli drives\n"
    "\n"
    "Prints the drives that Flopdex's window would offer: every removable FAT\n"
    "volume mounted on this system whose root folder holds SELECTOR.ADF or\n"
    "HXCSDFE.CFG, one line per slot file, in the window's order:\n"
    "  LETTER<TAB>SLOT FILE<TAB>MOUNT FOLDER<TAB>RAW SOURCE<TAB>LABEL\n"
    "The letter names the drive for export and apply. The label is the one in the\n"
    "volume's boot sector; it is empty when there is none or the raw source cannot\n"
    "be read.\n"
    "\n"
    "Options:\n"
    "  --json  one JSON document instead of the lines:\n"
    "            {\"drives\": [{\"letter\": \"E\", \"slotFile\": \"SELECTOR.ADF\",\n"
    "             \"mountFolder\": \"/media/stick\", \"rawSource\": \"/dev/sdb1\",\n"
    "             \"label\": \"GOTEK\"}]}\n"
    "\n"
    "With no such drive it says \"no drive with a slot file found\" on standard\n"
    "error.\n"
    "\n"
    "Exit status: 0 listed (also when there is none), 2 bad usage.\n";

constexpr char kExportUsage[] =
    "Usage: flopdex-cli export [--kind selector|hxc] TARGET\n"
    "\n"
    "Prints the slot table of TARGET as a list that apply reads back. TARGET is a\n"
    "drive as drives shows it (E, E: or E:\\HXCSDFE.CFG), its mount folder, or a\n"
    "FAT32 stick image that is not mounted. --kind picks the slot file when the\n"
    "root folder holds both.\n"
    "\n"
    "The list, one line per slot in table order:\n"
    "  GAMES/Quiet Harbour.adf                 the image's path on the stick\n"
    "  GAMES/Disk1.adf<TAB>GAMES/Disk2.adf     HXCSDFE.CFG: Disk A, TAB, Disk B\n"
    "  ?4711:OLDGAME.ADF                       a disk whose first cluster names no\n"
    "                                          .adf file: its cluster and stored name\n"
    "Paths run from the root folder with '/' between folders; each disk is found by\n"
    "its first cluster, read raw. Lines starting with # are comments; two carry\n"
    "the header values:\n"
    "  # last-used: N     the last-used entry (0 = entry 0)\n"
    "  # usage: N         the usage count (shown only; apply keeps the stored one)\n"
    "In names, \\\\ \\/ \\t \\xHH \\uHHHH stand for a backslash, a slash inside a name,\n"
    "a TAB and control characters; \\# and \\? for a leading # or ?.\n"
    "\n"
    "Options:\n"
    "  --kind K  selector or hxc\n"
    "  --json    one JSON document instead of the list:\n"
    "              {\"target\": \"E:\\\\HXCSDFE.CFG\", \"slotFile\": \"HXCSDFE.CFG\",\n"
    "               \"lastUsed\": 1, \"usageCount\": 7, \"slots\": [{\"slot\": 1,\n"
    "               \"diskA\": {\"path\": \"GAMES/A.adf\", \"storedName\": \"A.adf\",\n"
    "               \"firstCluster\": 9, \"size\": 901120}, \"diskB\": null}]}\n"
    "            (path: as the list writes it, null when unresolved)\n"
    "\n"
    "Exit status: 0 printed, 1 the target or its slot file cannot be read,\n"
    "2 bad usage.\n";

constexpr char kApplyUsage[] =
    "Usage: flopdex-cli apply [--kind selector|hxc] [--dry-run] [--fix-names] TARGET LIST\n"
    "\n"
    "Writes LIST (a file, or - for standard input), a list as export prints it, as\n"
    "the slot table of TARGET (see export --help), the way the window's Save\n"
    "writes the same rows. Every path is looked up on the stick, read raw: its\n"
    "first cluster, its size and its name as the table stores it. A path matches\n"
    "exactly, else in any letter case; a bare file name that is not in the root\n"
    "folder is looked for in every folder. A line naming the disks of a slot of\n"
    "the table keeps that slot as stored; any other line becomes a new slot as a\n"
    "drop from the window's ADF list makes it. The last-used entry follows its\n"
    "disk; a \"# last-used: N\" line with another value than the table holds sets\n"
    "it. The usage count is kept.\n"
    "\n"
    "Nothing at all is written when a line names no file on the stick or more\n"
    "than one, the list holds more slots than the file (999 SELECTOR.ADF, 254\n"
    "HXCSDFE.CFG version 1, its slot count - 1 up to 999 for version 2), the\n"
    "HXCSDFE.CFG is of a version Flopdex cannot write, the slot file cannot be read, the stick changed since it was\n"
    "read, or the target is read-only; each message names the line and the\n"
    "reason. A stick image is written in place, inside the slot file's own\n"
    "clusters and never past its size, and only when nothing has it mounted.\n"
    "The table is flushed to the device before apply reports it written.\n"
    "\n"
    "Options:\n"
    "  --kind K   selector or hxc\n"
    "  --dry-run  print the slots that would change (\"slot 3: OLD -> NEW\") and\n"
    "             write nothing\n"
    "  --fix-names  HXCSDFE.CFG: slots whose stored name gives the firmware no\n"
    "             image type (export marks them) get the file's 8.3 name there;\n"
    "             nothing else of them changes\n"
    "\n"
    "Exit status: 0 written (with --dry-run: checked), 1 nothing written,\n"
    "2 bad usage.\n";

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
    // Diagnostics and messages carry names from the stick.
    m_err << TerminalSafeUtf8(m_pending);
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
  // With `json`, rows are the elements of a JSON array (Finish closes it).
  RowPrinter(std::ostream& out, bool json) : m_out(out), m_json(json) {}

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
    if (m_json) m_text += m_count > 0 ? "\n]}\n" : "]}\n";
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
    m_text += m_count > 1 ? ",\n  {\"index\": " : "\n  {\"index\": ";
    m_text += std::to_string(ParseLenientInt32(m_cells[0]));
    m_text += ", \"name\": ";
    m_text += JsonString(m_cells[1]);
    m_text += ", \"folder\": ";
    m_text += JsonString(m_cells[2]);
    m_text += ", \"firstCluster\": ";
    m_text += std::to_string(m_data);
    m_text += '}';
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
  std::u16string m_path;
  std::string m_pathUtf8;
};

// A usage error: the problem, the one usage line of the command and where the
// whole help is.
int Usage(std::ostream& err, const std::string& problem, const char* usage) {
  const std::string_view text = usage;
  const std::string_view line =
      usage == kUsage ? "Usage: flopdex-cli scan|slots|drives|export|apply ..." : text.substr(0, text.find('\n'));
  err << kTool << ": " << TerminalSafeUtf8(problem) << '\n' << line << "\ntry --help\n";
  return 2;
}

// --- Arguments ----------------------------------------------------------------

// An option of a command: its name, whether it takes a value, and the message
// when the value is missing.
struct OptionSpec {
  std::string name;
  bool takesValue = false;
  std::string missingValue = {};
};

struct ParsedArgs {
  std::map<std::string, std::string> options;  // name -> value ("" for a flag)
  std::vector<std::string> operands;
  bool help = false;
  bool Has(const std::string& name) const { return options.count(name) != 0; }
};

// Parses args[1..]: --help / -h, "--" (the rest are operands), "-" (an
// operand: standard input), --name, --name VALUE and --name=VALUE. The
// problem of bad usage, or empty.
std::string ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs, ParsedArgs& parsed) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      parsed.help = true;
      return {};
    }
    if (a == "--") {
      parsed.operands.insert(parsed.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (a.size() < 2 || a[0] != '-') {
      parsed.operands.push_back(a);
      continue;
    }
    const auto eq = a.find('=');
    const std::string name = a.substr(0, eq);
    const auto known = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& o) { return o.name == name; });
    if (known == specs.end() || (!known->takesValue && eq != std::string::npos)) return "unknown option " + a;
    if (!known->takesValue) {
      parsed.options[name];
      continue;
    }
    if (eq != std::string::npos) {
      parsed.options[name] = a.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      parsed.options[name] = args[++i];
    } else {
      return known->missingValue;
    }
  }
  return {};
}

const OptionSpec kKindOption{"--kind", true, "--kind needs selector or hxc"};
const OptionSpec kJsonOption{"--json"};

// The mode of --kind (kModeNone without it); false for another value.
bool KindMode(const ParsedArgs& parsed, int& mode) {
  mode = kModeNone;
  const auto it = parsed.options.find("--kind");
  if (it == parsed.options.end()) return true;
  if (it->second == "selector") mode = kModeSelector;
  if (it->second == "hxc") mode = kModeHxc;
  return mode != kModeNone;
}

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

class CountingByteSource final : public IByteSource {
 public:
  CountingByteSource(std::unique_ptr<IByteSource> inner, std::shared_ptr<ReadStats> stats)
      : m_inner(std::move(inner)), m_stats(std::move(stats)) {}
  ReadStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) override {
    m_stats->Add(length);
    return m_inner->ReadAt(offset, buffer, length, error);
  }
  std::optional<std::uint32_t> LogicalSectorSize(int& error) override { return m_inner->LogicalSectorSize(error); }
  std::optional<std::uint64_t> Size() const override { return m_inner->Size(); }
  bool PrepareForRawReads(const std::filesystem::path& mountRoot, int& error) override {
    return m_inner->PrepareForRawReads(mountRoot, error);
  }

 private:
  std::unique_ptr<IByteSource> m_inner;
  std::shared_ptr<ReadStats> m_stats;
};

int Scan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ParsedArgs parsed;
  const std::string problem = ParseArgs(args, {{"--stats"}, kJsonOption}, parsed);
  if (!problem.empty()) return Usage(err, problem, kScanUsage);
  if (parsed.help) {
    out << kScanUsage;
    return 0;
  }
  if (parsed.operands.size() != 1) return Usage(err, "scan takes one SOURCE", kScanUsage);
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
  {
    CFilesTable table(Utf8ToWide(source), std::move(volume));
    if (!table.LoadDrive()) {
      errors.Line(source + ": " + VolumeUnreadable());
      return 1;
    }
    errors.Flush();
    if (json) out << "{\"source\": " << JsonString(source) << ", \"files\": [";
    RowPrinter rows(out, json);
    table.ListAdfFiles(rows);
    rows.Finish();
  }
  if (stats) {
    char stick[32];
    std::snprintf(stick, sizeof stick, "%.1f", counts->StickMs());
    errors.Line("stats: reads=" + std::to_string(counts->reads) + " bytes=" + std::to_string(counts->bytes) +
                " commands=" + std::to_string(counts->commands) + " stick_ms=" + stick);
  }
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
    return SystemFileSystem().Open(m_file, OpenMode::ReadOnly);
  }

 private:
  std::filesystem::path m_file;
};

// Reads the slot table of the mode into `rows` (given the mode's columns).
// The header values go to `table`; false when the file did not read (its
// message has been shown).
bool ReadTable(int mode, const std::u16string& letter, const SlotFileEnv& env, MemoryListCtrl& rows,
               LoadedTable& table) {
  InsertSlotColumns(rows, mode);
  auto read = [&](auto& file) {
    if (!file.FillList(rows)) return false;
    table = LoadedTable{mode, &rows, static_cast<int>(file.LastUsed()), file.UsageCount(), file.SlotCount(), {}, {}};
    return true;
  };
  if (mode == kModeHxc) {
    CHxCsdfeCFGFile file(letter, env);
    if (!read(file)) return false;
    table.format = file.Format();
    const char16_t driveLetter = letter.empty() ? u'\0' : letter[0];
    table.notices = HxcStickNotices(table.format, ReadRootFile(env.drives, env.files, driveLetter, kFfConfigName));
    return true;
  }
  CSelectorADFFile file(letter, env);
  return read(file);
}

std::string DiskJson(const MemoryListCtrl& rows, int row, int mode, bool diskA, const HxcFormat& format) {
  const int name = diskA ? 1 : 3;
  const std::uint32_t size = static_cast<std::uint32_t>(ParseLenientInt32(rows.GetItemText(row, diskA ? 2 : 4)));
  const std::uint32_t cluster =
      diskA ? rows.GetItemData(row) : static_cast<std::uint32_t>(ParseLenientInt32(rows.GetItemText(row, 5)));
  std::string json = "{\"name\": " + JsonString(rows.GetItemText(row, name)) + ", \"size\": " + std::to_string(size) +
                     ", \"firstCluster\": " + std::to_string(cluster);
  // Version 2 keeps a type where version 1 keeps a description.
  if (mode == kModeHxc) {
    json += format.IsV2() ? ", \"type\": " : ", \"description\": ";
    json += JsonString(rows.GetItemText(row, diskA ? 6 : 7));
  }
  return json + "}";
}

int Slots(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ParsedArgs parsed;
  const std::string problem = ParseArgs(args, {kKindOption, kJsonOption}, parsed);
  if (!problem.empty()) return Usage(err, problem, kSlotsUsage);
  if (parsed.help) {
    out << kSlotsUsage;
    return 0;
  }
  int mode = kModeNone;
  if (!KindMode(parsed, mode)) return Usage(err, "unknown kind " + parsed.options["--kind"], kSlotsUsage);
  if (parsed.operands.size() != 1) return Usage(err, "slots takes one FILE", kSlotsUsage);
  const std::string& file = parsed.operands[0];
  if (mode == kModeNone) {
    const std::string name = AsciiUpper(PathToUtf8(PathFromUtf8(file).filename()));
    if (name == "SELECTOR.ADF") {
      mode = kModeSelector;
    } else if (name == "HXCSDFE.CFG") {
      mode = kModeHxc;
    } else {
      return Usage(err, "cannot tell the kind of " + file + " from its name; give --kind", kSlotsUsage);
    }
  }

  ErrorStream errors(err);
  StderrMessages messages(errors, file);
  SingleFile files(PathFromUtf8(file));
  DriveTable drives;
  std::filesystem::path folder = PathFromUtf8(file).parent_path();
  if (folder.empty()) folder = ".";
  drives.Add(u'A', DriveInfo{folder, {}, SourceKind::None, DriveType::Removable, {}});
  // A file too short to hold the table's header and its first slot is no slot
  // file of this kind (whatever its first bytes say).
  const std::string kind = WideToUtf8(SlotFileName(mode));
  const std::int64_t recordsAt = mode == kModeHxc ? HxcLayout::kRecordsOffset : SelectorLayout::kRecordsOffset;
  int statError = 0;
  if (const auto st = QueryFileStatus(PathFromUtf8(file), statError);
      st && st->regular && st->size < static_cast<std::uint64_t>(recordsAt)) {
    errors.Line(file + ": the file is " + std::to_string(st->size) + " bytes, too short for the " + kind +
                " table (its slots start at byte " + std::to_string(recordsAt) + ")");
    return 1;
  }
  MemoryListCtrl rows;
  LoadedTable table;
  if (!ReadTable(mode, u"A", SlotFileEnv{drives, messages, files}, rows, table)) return 1;
  // A header that cannot be right: the file is no slot file of this kind (a
  // whole stick image given as SELECTOR.ADF, say), and its "slots" would be noise.
  const unsigned most = static_cast<unsigned>(SlotCapacity(mode)) + 1;  // slot 0 included
  if (table.slotCount > most) {
    errors.Line(file + ": the header counts " + std::to_string(table.slotCount) + " slots; the " + kind +
                " table holds at most " + std::to_string(most) + " (slot 0 included): this is no " + kind + " file");
    return 1;
  }
  if (table.lastUsed < 0 || static_cast<unsigned>(table.lastUsed) >= std::max(table.slotCount, 1u)) {
    errors.Line(file + ": the header's last-used entry " + std::to_string(table.lastUsed) + " lies past its " +
                std::to_string(table.slotCount) + " slots: this is no " + kind + " file");
    return 1;
  }

  const int columns = LastSlotColumn(mode) + 1;
  std::string text;
  if (parsed.Has("--json")) {
    text = "{\"file\": " + JsonString(file) + ", \"kind\": " + (mode == kModeHxc ? "\"hxc\"" : "\"selector\"") +
           ", \"slotCount\": " + std::to_string(table.slotCount) + ", \"lastUsed\": " + std::to_string(table.lastUsed) +
           ", \"usageCount\": " + std::to_string(table.usageCount) + ", \"slots\": [";
    for (int row = 0; row < rows.GetItemCount(); ++row) {
      text += row > 0 ? ",\n  " : "\n  ";
      text += "{\"slot\": " + std::to_string(row + 1) + ", \"diskA\": " + DiskJson(rows, row, mode, true, table.format) +
              ", \"diskB\": ";
      text += mode == kModeHxc && !rows.GetItemText(row, 3).empty() ? DiskJson(rows, row, mode, false, table.format) : "null";
      text += '}';
    }
    text += rows.GetItemCount() > 0 ? "\n]}\n" : "]}\n";
  } else {
    text = "slots=" + std::to_string(table.slotCount) + " last=" + std::to_string(table.lastUsed) +
           " usage=" + std::to_string(table.usageCount) + "\n";
    for (int row = 0; row < rows.GetItemCount(); ++row) {
      for (int c = 0; c < columns; ++c) {
        AppendTerminalSafe(text, rows.GetItemText(row, c));
        text += '\t';
      }
      text += std::to_string(rows.GetItemData(row)) + "\n";
    }
  }
  out << text;
  out.flush();
  return 0;
}

// --- Drives, export and apply -------------------------------------------------------

int Drives(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const CliHooks& hooks) {
  ParsedArgs parsed;
  const std::string problem = ParseArgs(args, {kJsonOption}, parsed);
  if (!problem.empty()) return Usage(err, problem, kDrivesUsage);
  if (parsed.help) {
    out << kDrivesUsage;
    return 0;
  }
  if (!parsed.operands.empty()) return Usage(err, "drives takes no operand", kDrivesUsage);
  const bool json = parsed.Has("--json");

  DriveTable drives;
  if (hooks.discoverDrives) {
    hooks.discoverDrives(drives);
  } else {
    DiscoverSystemDrives(drives);
  }
  std::string text = json ? "{\"drives\": [" : "";
  bool first = true;
  std::uint32_t mask = drives.GetLogicalDrives();
  // The window's scan: removable drives in letter order, SELECTOR.ADF first.
  for (int i = 0; mask != 0; ++i, mask >>= 1) {
    if ((mask & 1u) == 0) continue;
    const char16_t letter = static_cast<char16_t>(u'A' + i);
    const DriveInfo* info = drives.Find(letter);
    if (info == nullptr || drives.GetDriveType(letter) != DriveType::Removable) continue;
    // The label the window's entry shows.
    const std::string& label = info->label;
    for (const int mode : {kModeSelector, kModeHxc}) {
      if (!drives.RootFileExists(letter, SlotFileName(mode))) continue;
      const std::u16string wideLetter(1, letter);
      const std::u16string slotFile = SlotFileName(mode);
      const std::u16string mountFolder = info->root.u16string();
      const std::u16string source = Utf8ToWide(info->source);
      if (json) {
        text += first ? "\n  " : ",\n  ";
        text += "{\"letter\": " + JsonString(wideLetter) + ", \"slotFile\": " + JsonString(slotFile) +
                ", \"mountFolder\": " + JsonString(mountFolder) + ", \"rawSource\": " + JsonString(source) +
                ", \"label\": " + JsonString(label) + "}";
      } else {
        for (const std::u16string* cell : {&wideLetter, &slotFile, &mountFolder, &source}) {
          AppendTerminalSafe(text, *cell);
          text += '\t';
        }
        AppendTerminalSafe(text, Utf8ToWide(label));
        text += '\n';
      }
      first = false;
    }
  }
  if (json) text += first ? "]}\n" : "\n]}\n";
  out << text;
  out.flush();
  // Nothing on standard output is an answer too, but a person reads it as a fault.
  if (first) err << kTool << ": no drive with a slot file found\n";
  return 0;
}

// Identity of an image file: it must be the same file, unchanged, from the
// read to the write.
struct ImageStamp {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t seconds = 0, nanoseconds = 0;
  bool operator==(const ImageStamp&) const = default;
};

std::optional<ImageStamp> StampOf(const std::filesystem::path& image) {
  int error = 0;
  const auto st = QueryFileStatus(image, error);
  if (!st) return std::nullopt;
  return ImageStamp{st->device, st->inode, st->size, st->modifiedSeconds, st->modifiedNanoseconds};
}

// A target read: its slot table as loaded and the stick's .adf files.
struct LoadedTarget {
  SlotTarget target;
  std::u16string letter;  // the letter the slot table is reached through
  MemoryListCtrl rows;
  LoadedTable table;
  std::unique_ptr<StickIndex> stick;
  // A drive: the identity taken when it was read.
  std::optional<VolumeIdentity> identity;
  // An image: its stamp, the slot file's size and where its bytes lie.
  std::optional<ImageStamp> stamp;
  std::uint32_t fileSize = 0;
  std::unique_ptr<ImageSlotFileSystem> imageFiles;
  DriveTable imageDrives;

  const DriveTable& Drives() const { return target.kind == SlotTarget::Kind::Image ? imageDrives : target.drives; }
  IFileSystem& Files() const { return imageFiles ? *imageFiles : SystemFileSystem(); }
};

// The slot file of an image's root folder, found in the loaded tree.
const CFileEntry* FindRootFile(const CRootFolder& root, int mode, int& count) {
  const std::string wanted = WideToUtf8(SlotFileName(mode));
  const CFileEntry* found = nullptr;
  count = 0;
  for (const auto& file : root.Files()) {
    if (AsciiUpper(WideToUtf8(file->GetName())) != wanted && AsciiUpper(WideToUtf8(file->GetShortName())) != wanted) {
      continue;
    }
    ++count;
    if (found == nullptr) found = file.get();
  }
  return found;
}

// Reads the target: 0, or the exit status after the message.
int LoadTarget(const std::string& text, int mode, bool forWriting, LoadedTarget& loaded, ErrorStream& errors) {
  std::string why;
  switch (ResolveTarget(text, mode, loaded.target, why)) {
    case TargetStatus::Found:
      break;
    case TargetStatus::Usage:
      errors.Line(why);
      return 2;
    case TargetStatus::Failed:
      errors.Line(why);
      return 1;
  }
  SlotTarget& target = loaded.target;
  // The volume's diagnostics are shown only when the volume does not read.
  CaptureSink diagnostics;
  ScopedDiagnosticSink capture(diagnostics);

  if (target.kind == SlotTarget::Kind::Drive) {
    loaded.letter = std::u16string(1, target.letter);
    loaded.identity = target.drives.Identify(target.letter, SlotFileName(target.mode), why);
    if (!loaded.identity) {
      errors.Line(target.display + ": the slot file and the raw volume could not be shown to be one volume: " + why);
      return 1;
    }
    StderrMessages messages(errors, target.display);
    if (!ReadTable(target.mode, loaded.letter, SlotFileEnv{target.drives, messages, SystemFileSystem()}, loaded.rows,
                   loaded.table)) {
      return 1;
    }
    CFilesTable files(loaded.letter, target.drives);
    if (!files.LoadDrive()) {
      errors.Write(diagnostics.Text());
      errors.Line(target.display + ": " + VolumeUnreadable());
      return 1;
    }
    loaded.stick = std::make_unique<StickIndex>(CollectStickFiles(*files.Root()));
    errors.Flush();
    return 0;
  }

  // An image: nothing may have it mounted while its clusters are written.
  if (forWriting) {
    const std::string use = ImageInUse(target.image);
    if (!use.empty()) {
      errors.Line(text + ": the image is " + use +
                  "; the mounted file system would not see a change. Apply to the mounted drive instead "
                  "(flopdex-cli drives lists it).");
      return 1;
    }
  }
  loaded.stamp = StampOf(target.image);
  loaded.letter.assign(1, u'A');
  std::vector<FileExtent> extents;
  std::optional<std::string> ffConfig;
  {
    CFilesTable files(loaded.letter, VolumeSourceForPath(PathToUtf8(target.image)));
    if (!files.LoadDrive()) {
      errors.Write(diagnostics.Text());
      errors.Line(text + ": " + VolumeUnreadable());
      return 1;
    }
    int selectors = 0, hxcs = 0;
    const CFileEntry* selector = FindRootFile(*files.Root(), kModeSelector, selectors);
    const CFileEntry* hxc = FindRootFile(*files.Root(), kModeHxc, hxcs);
    if (target.mode == kModeNone) {
      if (selector == nullptr && hxc == nullptr) {
        errors.Line(text + " has neither SELECTOR.ADF nor HXCSDFE.CFG in its root folder");
        return 1;
      }
      if (selector != nullptr && hxc != nullptr) {
        errors.Line(text + " holds both SELECTOR.ADF and HXCSDFE.CFG; give --kind selector or --kind hxc");
        return 2;
      }
      target.mode = selector != nullptr ? kModeSelector : kModeHxc;
    }
    const CFileEntry* slotFile = target.mode == kModeSelector ? selector : hxc;
    const std::string name = WideToUtf8(SlotFileName(target.mode));
    target.display = text + ": " + name;
    if (slotFile == nullptr) {
      errors.Line(text + " has no " + name + " in its root folder");
      return 1;
    }
    if ((target.mode == kModeSelector ? selectors : hxcs) > 1) {
      errors.Line(text + ": the root folder holds more than one " + name);
      return 1;
    }
    const DirRecord& record = slotFile->Record();
    loaded.fileSize = std::uint32_t(record[28]) | (std::uint32_t(record[29]) << 8) |
                      (std::uint32_t(record[30]) << 16) | (std::uint32_t(record[31]) << 24);
    const CDriveDevice* device = CDriveDevice::GetInstance();
    if (device == nullptr ||
        !MapFileExtents(*device, slotFile->GetFirstCluster(), loaded.fileSize, extents, why)) {
      errors.Line(target.display + ": the file cannot be read in place: " + why);
      return 1;
    }
    loaded.stick = std::make_unique<StickIndex>(CollectStickFiles(*files.Root()));
    // The open firmware's own settings, read in place as the slot file is.
    for (const auto& file : files.Root()->Files()) {
      if (AsciiUpper(WideToUtf8(file->GetName())) != "FF.CFG" || file->IsDeleted()) continue;
      const DirRecord& ff = file->Record();
      const std::uint32_t size = std::min<std::uint32_t>(
          std::uint32_t(ff[28]) | (std::uint32_t(ff[29]) << 8) | (std::uint32_t(ff[30]) << 16) | (std::uint32_t(ff[31]) << 24),
          65536);
      std::vector<FileExtent> ffExtents;
      std::string ignored;
      if (!MapFileExtents(*device, file->GetFirstCluster(), size, ffExtents, ignored)) break;
      ImageSlotFileSystem ffFiles(target.image, std::move(ffExtents), size);
      if (auto in = ffFiles.Open(target.image, OpenMode::ReadOnly)) {
        std::string text(size, '\0');
        if (in->Read(text.data(), text.size()) == static_cast<std::int64_t>(size)) ffConfig = std::move(text);
      }
      break;
    }
  }
  errors.Flush();
  loaded.imageFiles = std::make_unique<ImageSlotFileSystem>(target.image, std::move(extents), loaded.fileSize);
  loaded.imageDrives.Add(u'A', DriveInfo{target.image, PathToUtf8(target.image), SourceKind::ImageFile,
                                         DriveType::Removable, {}});
  StderrMessages messages(errors, target.display);
  if (!ReadTable(target.mode, loaded.letter, SlotFileEnv{loaded.imageDrives, messages, *loaded.imageFiles},
                 loaded.rows, loaded.table)) {
    return 1;
  }
  if (target.mode == kModeHxc) loaded.table.notices = HxcStickNotices(loaded.table.format, ffConfig);
  return 0;
}

std::string ExportDiskJson(const LoadedTarget& loaded, int row, bool diskA) {
  const int mode = loaded.target.mode;
  const MemoryListCtrl& rows = loaded.rows;
  const std::u16string stored = rows.GetItemText(row, diskA ? 1 : 3);
  const std::uint32_t cluster =
      diskA ? rows.GetItemData(row) : static_cast<std::uint32_t>(ParseLenientInt32(rows.GetItemText(row, 5)));
  const std::uint32_t size = static_cast<std::uint32_t>(ParseLenientInt32(rows.GetItemText(row, diskA ? 2 : 4)));
  const StickFile* file = loaded.stick->ByCluster(cluster, stored, mode == kModeHxc ? 12 : 40);
  return "{\"path\": " + (file != nullptr ? JsonString(ListPath(*file)) : std::string("null")) +
         ", \"storedName\": " + JsonString(stored) + ", \"firstCluster\": " + std::to_string(cluster) +
         ", \"size\": " + std::to_string(size) + "}";
}

int Export(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ParsedArgs parsed;
  const std::string problem = ParseArgs(args, {kKindOption, kJsonOption}, parsed);
  if (!problem.empty()) return Usage(err, problem, kExportUsage);
  if (parsed.help) {
    out << kExportUsage;
    return 0;
  }
  int mode = kModeNone;
  if (!KindMode(parsed, mode)) return Usage(err, "unknown kind " + parsed.options["--kind"], kExportUsage);
  if (parsed.operands.size() != 1) return Usage(err, "export takes one TARGET", kExportUsage);

  ErrorStream errors(err);
  LoadedTarget loaded;
  if (const int status = LoadTarget(parsed.operands[0], mode, false, loaded, errors); status != 0) return status;

  std::string text;
  if (parsed.Has("--json")) {
    text = "{\"target\": " + JsonString(loaded.target.display) +
           ", \"slotFile\": " + JsonString(std::u16string(SlotFileName(loaded.target.mode))) +
           ", \"lastUsed\": " + std::to_string(loaded.table.lastUsed) +
           ", \"usageCount\": " + std::to_string(loaded.table.usageCount) + ", \"slots\": [";
    for (int row = 0; row < loaded.rows.GetItemCount(); ++row) {
      text += row > 0 ? ",\n  " : "\n  ";
      text += "{\"slot\": " + std::to_string(row + 1) + ", \"diskA\": " + ExportDiskJson(loaded, row, true) +
              ", \"diskB\": ";
      text += loaded.target.mode == kModeHxc && !loaded.rows.GetItemText(row, 3).empty()
                  ? ExportDiskJson(loaded, row, false)
                  : "null";
      text += '}';
    }
    text += loaded.rows.GetItemCount() > 0 ? "\n]}\n" : "]}\n";
  } else {
    text = ExportSlotList(loaded.table, *loaded.stick, TerminalSafeUtf8(loaded.target.display));
  }
  out << text;
  out.flush();
  return 0;
}

// Reads the whole list before anything else; false after the message.
bool ReadList(const std::string& name, std::istream& in, std::string& text, ErrorStream& errors) {
  std::ostringstream buffer;
  if (name == "-") {
    buffer << in.rdbuf();
  } else {
    std::ifstream file(PathFromUtf8(name), std::ios::binary);
    if (!file) {
      errors.Line(name + ": " + std::strerror(errno));
      return false;
    }
    buffer << file.rdbuf();
    if (file.bad()) {
      errors.Line(name + ": cannot be read");
      return false;
    }
  }
  text = buffer.str();
  return true;
}

// Whether the target can take the write, before anything is written: false
// after the message.
bool CheckWritable(const LoadedTarget& loaded, int rows, ErrorStream& errors) {
  const SlotTarget& target = loaded.target;
  std::filesystem::path path;
  if (target.kind == SlotTarget::Kind::Image) {
    // Inside the file's clusters only: the whole table must fit its size.
    const bool hxc = target.mode == kModeHxc;
    const HxcFormat& format = loaded.table.format;
    std::uint64_t end = static_cast<std::uint64_t>(hxc ? HxcLayout::RecordsOffset(format) : SelectorLayout::kRecordsOffset) +
                        std::uint64_t(rows) * (hxc ? HxcLayout::RecordsPerSlot(format) * sizeof(ShorHxCsdfeCFGEntry)
                                                   : sizeof(SelectorADFEntry));
    if (hxc && format.IsV2()) end = std::max(end, std::uint64_t(format.mapSector) * 512 + (format.maxSlots + 7) / 8);
    if (end > loaded.fileSize) {
      errors.Line(target.display + ": the file is " + std::to_string(loaded.fileSize) + " bytes; a table of " +
                  std::to_string(rows) + " slots needs " + std::to_string(end) +
                  ", and an image is only written inside the file");
      return false;
    }
    path = target.image;
  } else {
    const auto file = target.drives.RootFilePath(target.letter, SlotFileName(target.mode));
    if (!file) {
      errors.Line(target.display + ": the slot file cannot be found");
      return false;
    }
    path = *file;
    if (OnReadOnlyFileSystem(path)) {
      errors.Line(target.display + ": the drive is mounted read-only");
      return false;
    }
  }
  int error = 0;
  if (!OpensForWriting(path, error)) {
    errors.Line(target.display + ": cannot be written: " + SystemErrorText(error));
    return false;
  }
  return true;
}

// Whether the stick is still the one read: false after the message.
bool CheckUnchanged(const LoadedTarget& loaded, ErrorStream& errors) {
  const SlotTarget& target = loaded.target;
  if (target.kind == SlotTarget::Kind::Image) {
    const std::string use = ImageInUse(target.image);
    if (!use.empty()) {
      errors.Line(target.display + ": the image was " + use + " since it was read");
      return false;
    }
    if (!loaded.stamp || StampOf(target.image) != loaded.stamp) {
      errors.Line(target.display + ": the image was changed or replaced since it was read");
      return false;
    }
    return true;
  }
  std::string why;
  const auto now = target.drives.Identify(target.letter, SlotFileName(target.mode), why);
  if (!now || *now != *loaded.identity) {
    errors.Line(target.display + ": " + WideToUtf8(kDriveChanged));
    return false;
  }
  return true;
}

int Apply(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
          const CliHooks& hooks) {
  ParsedArgs parsed;
  const std::string problem = ParseArgs(args, {kKindOption, {"--dry-run"}, {"--fix-names"}}, parsed);
  if (!problem.empty()) return Usage(err, problem, kApplyUsage);
  if (parsed.help) {
    out << kApplyUsage;
    return 0;
  }
  int mode = kModeNone;
  if (!KindMode(parsed, mode)) return Usage(err, "unknown kind " + parsed.options["--kind"], kApplyUsage);
  if (parsed.operands.size() != 2) return Usage(err, "apply takes a TARGET and a LIST", kApplyUsage);
  const std::string& listName = parsed.operands[1];
  const bool dryRun = parsed.Has("--dry-run");

  ErrorStream errors(err);
  std::string listText;
  if (!ReadList(listName, in, listText, errors)) return 1;
  // Editors on Windows start a UTF-8 file with a byte-order mark: not a part of the first line.
  if (listText.starts_with("\xEF\xBB\xBF")) listText.erase(0, 3);
  LoadedTarget loaded;
  if (const int status = LoadTarget(parsed.operands[0], mode, !dryRun, loaded, errors); status != 0) return status;
  const int targetMode = loaded.target.mode;

  const std::string listLabel = listName == "-" ? "standard input" : listName;
  // The first problems, each on one line of reasonable length (a line of a
  // binary file can be megabytes long), and how many more there are.
  auto report = [&](const std::vector<ListError>& problems) {
    constexpr std::size_t kShown = 20, kLongest = 200;
    for (std::size_t i = 0; i < problems.size() && i < kShown; ++i) {
      std::string text = problems[i].Message();
      if (text.size() > kLongest) {
        std::size_t cut = kLongest;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
        text += "\u2026";
      }
      errors.Line(listLabel + ": " + text);
    }
    if (problems.size() > kShown) {
      errors.Line(listLabel + ": \u2026 and " + std::to_string(problems.size() - kShown) + " more");
    }
    errors.Line("nothing was written to " + loaded.target.display);
    return 1;
  };
  // Every problem of the list in one run, in line order: the lines that do not
  // read as slots and the slots that the stick or the table cannot give.
  const SlotList list = ParseSlotList(listText, targetMode);
  MemoryListCtrl rows;
  InsertSlotColumns(rows, targetMode);
  const BuiltTable built = BuildSlotRows(loaded.table, list, *loaded.stick, rows);
  std::vector<ListError> problems = list.errors;
  problems.insert(problems.end(), built.errors.begin(), built.errors.end());
  std::stable_sort(problems.begin(), problems.end(),
                   [](const ListError& a, const ListError& b) { return a.line < b.line; });
  if (!problems.empty()) return report(problems);
  if (parsed.Has("--fix-names")) FixUnusableNames(rows, targetMode, loaded.table.format, *loaded.stick);
  if (targetMode == kModeHxc && loaded.table.format.version == HxcVersion::Unknown) {
    errors.Line(loaded.target.display + ": " +
                WideToUtf8(FormatText(HxcLayout::kVersionRefused,
                                      {AnsiToWide(std::string(1, loaded.table.format.digit))})));
    return 1;
  }

  // What the window marks before a save: stale slots, sizes the firmware
  // refuses, images in two slots. Told, not refused.
  for (const std::string& line : FindingLines(rows, targetMode, loaded.table.format, loaded.stick->Files())) {
    errors.Line(line);
  }
  if (dryRun) {
    std::string text;
    for (const std::string& line : DescribeChanges(loaded.table, rows, built.lastUsed, *loaded.stick)) {
      text += line + "\n";
    }
    if (text.empty()) text = "no slot changes\n";
    out << text << "dry run: nothing was written to " << TerminalSafeUtf8(loaded.target.display) << '\n';
    out.flush();
    return 0;
  }

  if (!CheckWritable(loaded, rows.GetItemCount(), errors)) {
    errors.Line("nothing was written to " + loaded.target.display);
    return 1;
  }
  if (hooks.beforeWrite) hooks.beforeWrite();
  if (!CheckUnchanged(loaded, errors)) {
    errors.Line("nothing was written to " + loaded.target.display);
    return 1;
  }
  StderrMessages messages(errors, loaded.target.display);
  if (!WriteSlotList(targetMode, loaded.letter, SlotFileEnv{loaded.Drives(), messages, loaded.Files()}, rows,
                     loaded.table.usageCount, built.lastUsed, loaded.table.format)) {
    errors.Line(loaded.target.display + ": " + WideToUtf8(kSaveFailed));
    return 1;
  }
  out << TerminalSafeUtf8(loaded.target.display) << ": " << rows.GetItemCount() << " slots written (last-used "
      << built.lastUsed << ")\n";
  out.flush();
  return 0;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           const CliHooks& hooks) {
  if (args.empty()) return Usage(err, "no command given", kUsage);
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    out << kUsage;
    return 0;
  }
  if (command == "--version") {
    out << kTool << ' ' << FLOPDEX_VERSION << '\n';
    return 0;
  }
  if (command == "scan") return Scan(args, out, err);
  if (command == "slots") return Slots(args, out, err);
  if (command == "drives") return Drives(args, out, err, hooks);
  if (command == "export") return Export(args, out, err);
  if (command == "apply") return Apply(args, in, out, err, hooks);
  return Usage(err, "unknown command " + command, kUsage);
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::istringstream none;
  return RunCli(args, none, out, err);
}

}  // namespace flopdex
