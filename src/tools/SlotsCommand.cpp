// flopdex-cli slots: the header and the rows of a slot file.
#include "tools/Commands.h"

#include <algorithm>
#include <filesystem>

#include "app/core/SlotRows.h"
#include "common/FileStatus.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/Text.h"
#include "drives/DriveTable.h"
#include "slotfiles/SlotFile.h"
#include "tools/Args.h"
#include "tools/Json.h"
#include "tools/LoadedTarget.h"
#include "tools/Output.h"
#include "ui/MemoryListCtrl.h"

namespace flopdex {
namespace {

constexpr char kHelp[] =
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
    "last-used entry past its slots), 2 bad usage, 3 printed with a warning: the\n"
    "table is damaged (slots of cluster 0 without a name, or with a size).\n";

// Every open goes to the one file named on the command line, read-only.
class SingleFile final : public IFileSystem {
 public:
  explicit SingleFile(std::filesystem::path file) : m_file(std::move(file)) {}
  // The path asked for is ignored, so a slot file of another name can be read with --kind although
  // ReadTable is only told drive A. A mode other than ReadOnly gets null, which keeps this command
  // from writing the file.
  std::unique_ptr<IFile> Open(const std::filesystem::path&, OpenMode mode) override {
    if (mode != OpenMode::ReadOnly) return nullptr;
    return SystemFileSystem().Open(m_file, OpenMode::ReadOnly);
  }

 private:
  std::filesystem::path m_file;
};

// Writes one disk of a row as a JSON object. Disk A has its name in cell 1, its size in cell 2 and
// its first cluster in the item data; disk B has them in cells 3, 4 and 5. An hxc file adds the
// text of cell 6 for disk A or cell 7 for disk B.
void DiskJson(JsonWriter& json, const MemoryListCtrl& rows, int row, int mode, bool diskA, const HxcFormat& format) {
  const int name = diskA ? 1 : 3;
  // The cell is parsed as a signed 32-bit number, and the cast turns it into the unsigned one: a
  // cell of -1294967296 becomes 3000000000.
  const std::uint32_t size = static_cast<std::uint32_t>(ParseLenientInt32(rows.GetItemText(row, diskA ? 2 : 4)));
  const std::uint32_t cluster =
      diskA ? rows.GetItemData(row) : static_cast<std::uint32_t>(ParseLenientInt32(rows.GetItemText(row, 5)));
  json.BeginObject().Key("name").String(rows.GetItemText(row, name)).Key("size").Number(size);
  json.Key("firstCluster").Number(cluster);
  // Version 2 keeps a type where version 1 keeps a description.
  if (mode == kModeHxc) json.Key(format.IsV2() ? "type" : "description").String(rows.GetItemText(row, diskA ? 6 : 7));
  json.EndObject();
}

}  // namespace

// Settles the kind, rules out files that cannot be of that kind, and builds the whole output in
// text before writing it, so a refused file puts no part of a table on standard output.
int SlotsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ParsedArgs parsed;
  if (const auto done = ParseCommandArgs(args, {kKindOption, kJsonOption}, kHelp, out, err, parsed)) return *done;
  int mode = parsed.mode;
  if (parsed.operands.size() != 1) return Usage(err, "slots takes one FILE", kHelp);
  const std::string& file = parsed.operands[0];
  // --kind has priority; the name is looked at only without it. Just the last path component
  // counts, so images/selector.adf is a selector file.
  if (mode == kModeNone) {
    const std::string name = AsciiUpper(PathToUtf8(PathFromUtf8(file).filename()));
    if (name == "SELECTOR.ADF") {
      mode = kModeSelector;
    } else if (name == "HXCSDFE.CFG") {
      mode = kModeHxc;
    } else {
      return Usage(err, "cannot tell the kind of " + file + " from its name; give --kind", kHelp);
    }
  }

  ErrorStream errors(err);
  StderrMessages messages(errors, file);
  SingleFile files(PathFromUtf8(file));
  DriveTable drives;
  std::filesystem::path folder = PathFromUtf8(file).parent_path();
  // A bare file name has no parent path; the current folder then serves as the drive's folder.
  if (folder.empty()) folder = ".";
  // ReadTable works on drives, so the file's folder stands in as removable drive A, the letter
  // passed to it below.
  drives.Add(u'A', DriveInfo{folder, {}, SourceKind::None, DriveType::Removable, {}});
  // A file too short to hold the table's header and its first slot is no slot
  // file of this kind (whatever its first bytes say).
  const std::string kind = WideToUtf8(SlotFileName(mode));
  const std::int64_t recordsAt = mode == kModeHxc ? HxcLayout::kRecordsOffset : SelectorLayout::kRecordsOffset;
  int statError = 0;
  // When the query fails or the file is not a regular one, there is no size to judge by, so this
  // check is passed over and ReadTable decides.
  if (const auto st = QueryFileStatus(PathFromUtf8(file), statError);
      st && st->regular && st->size < static_cast<std::uint64_t>(recordsAt)) {
    errors.Line(file + ": the file is " + std::to_string(st->size) + " bytes, too short for the " + kind +
                " table (its slots start at byte " + std::to_string(recordsAt) + ")");
    return 1;
  }
  MemoryListCtrl rows;
  LoadedTable table;
  TableDamage damage = TableDamage::None;
  int blankSlots = 0;
  // The header checks below use what this call fills in, so they must follow it, and they must
  // come before anything is printed.
  if (!ReadTable(mode, u"A", SlotFileEnv{drives, messages, files}, rows, table, &damage, &blankSlots)) return 1;
  // A header that cannot be right: the file is no slot file of this kind (a
  // whole stick image given as SELECTOR.ADF, say), and its "slots" would be noise.
  const unsigned most = static_cast<unsigned>(SlotCapacity(mode)) + 1;  // slot 0 included
  if (table.slotCount > most) {
    errors.Line(file + ": the header counts " + std::to_string(table.slotCount) + " slots; the " + kind +
                " table holds at most " + std::to_string(most) + " (slot 0 included): this is no " + kind + " file");
    return 1;
  }
  // The sign is tested first, since the cast would turn -1 into 4294967295. With 3 slots the
  // entries 0 to 2 pass and 3 is refused; with 0 slots max gives 1, so an entry of 0 still passes.
  if (table.lastUsed < 0 || static_cast<unsigned>(table.lastUsed) >= std::max(table.slotCount, 1u)) {
    errors.Line(file + ": the header's last-used entry " + std::to_string(table.lastUsed) + " lies past its " +
                std::to_string(table.slotCount) + " slots: this is no " + kind + " file");
    return 1;
  }

  // LastSlotColumn is an index, so the number of columns is one more.
  const int columns = LastSlotColumn(mode) + 1;
  std::string text;
  if (parsed.Has("--json")) {
    JsonWriter json(text);
    json.BeginObject().Key("file").String(file).Key("kind").String(mode == kModeHxc ? "hxc" : "selector");
    json.Key("slotCount").Number(table.slotCount).Key("lastUsed").Number(table.lastUsed);
    json.Key("usageCount").Number(table.usageCount);
    // The callback supplies only the object of one disk; table.format decides there between type
    // and description.
    SlotsJson(json, rows, mode, [&](int row, bool diskA) { DiskJson(json, rows, row, mode, diskA, table.format); });
    json.EndObject();
    text += '\n';
  } else {
    text = "slots=" + std::to_string(table.slotCount) + " last=" + std::to_string(table.lastUsed) +
           " usage=" + std::to_string(table.usageCount) + "\n";
    for (int row = 0; row < rows.GetItemCount(); ++row) {
      for (int c = 0; c < columns; ++c) {
        // Cells hold text from the file, so they are escaped for the terminal. The TAB after the
        // last cell separates it from the cluster.
        AppendTerminalSafe(text, rows.GetItemText(row, c));
        text += '\t';
      }
      text += std::to_string(rows.GetItemData(row)) + "\n";
    }
  }
  out << text;
  out.flush();
  // The table has been printed in full by now; the warning adds a line on standard error and
  // changes the exit status.
  if (damage == TableDamage::BlankRecords) {
    errors.Line("warning: " + FormatText(WideToUtf8(kBlankRecordsFound), {kind, std::to_string(blankSlots)}));
    return kExitTableDamaged;
  }
  return 0;
}

}  // namespace flopdex
