// flopdex-cli export: the slot table of a target as an editable list.
#include "tools/Commands.h"

#include "app/core/SlotListEditor.h"
#include "app/core/SlotListText.h"
#include "app/core/SlotRows.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "tools/Args.h"
#include "tools/Json.h"
#include "tools/LoadedTarget.h"
#include "tools/Output.h"

namespace flopdex {
namespace {

// Backslashes are escaped once for C++: four of them in this source print as two, which is how the
// list spells a single backslash in a name.
constexpr char kHelp[] =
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
    "2 bad usage, 3 printed with a warning: the table is not sound (a save that\n"
    "was cut off, see recover; or slots of cluster 0), 5 printed with a warning:\n"
    "folders of the stick could not be read, so disks in them show as ?CLUSTER\n"
    "(3 wins when both hold).\n";

// Writes one disk of a row as an object. The two disks keep their values in different places of
// the row: Disk A has its name in column 1, its size in column 2 and its cluster in the item data;
// Disk B has name, size and cluster as text in columns 3, 4 and 5. A change of the column layout
// must be followed here.
void ExportDiskJson(JsonWriter& json, const LoadedTarget& loaded, int row, bool diskA) {
  const int mode = loaded.target.mode;
  const MemoryListCtrl& rows = loaded.rows;
  const std::u16string stored = rows.GetItemText(row, diskA ? 1 : 3);
  const std::uint32_t cluster =
      diskA ? rows.GetItemData(row) : static_cast<std::uint32_t>(ParseLenientInt32(rows.GetItemText(row, 5)));
  const std::uint32_t size = static_cast<std::uint32_t>(ParseLenientInt32(rows.GetItemText(row, diskA ? 2 : 4)));
  // The lookup takes the stored name beside the cluster, with a limit that depends on the mode.
  // Without a match the path becomes null, while stored name, cluster and size are still written,
  // so the disk stays identifiable.
  const StickFile* file = loaded.stick->ByCluster(cluster, stored, mode == kModeHxc ? 12 : 40);
  json.BeginObject().Key("path");
  if (file != nullptr) {
    json.String(ListPath(*file));
  } else {
    json.Null();
  }
  json.Key("storedName").String(stored).Key("firstCluster").Number(cluster).Key("size").Number(size).EndObject();
}

}  // namespace

// Loads the target, builds the list or the JSON document in memory, prints it, and only then
// reports what was wrong with the table or the stick. A load that fails returns before anything
// reaches standard output.
int ExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ParsedArgs parsed;
  if (const auto done = ParseCommandArgs(args, {kKindOption, kJsonOption}, kHelp, out, err, parsed)) return *done;
  const int mode = parsed.mode;
  if (parsed.operands.size() != 1) return Usage(err, "export takes one TARGET", kHelp);

  ErrorStream errors(err);
  LoadedTarget loaded;
  // The false says that nothing will be written, so an image that is mounted somewhere is not
  // refused here.
  if (const int status = LoadTarget(parsed.operands[0], mode, false, loaded, errors); status != 0) return status;

  std::string text;
  if (parsed.Has("--json")) {
    JsonWriter json(text);
    // The display name goes in raw because the writer does its own escaping; the list below gets
    // it made terminal-safe beforehand.
    json.BeginObject().Key("target").String(loaded.target.display);
    json.Key("slotFile").String(SlotFileName(loaded.target.mode));
    json.Key("lastUsed").Number(loaded.table.lastUsed).Key("usageCount").Number(loaded.table.usageCount);
    // SlotsJson calls back right after it has written the key of a disk, so the lambda must write
    // exactly one value, and to this same writer.
    SlotsJson(json, loaded.rows, loaded.target.mode,
              [&](int row, bool diskA) { ExportDiskJson(json, loaded, row, diskA); });
    json.EndObject();
    text += '\n';
  } else {
    text = ExportSlotList(loaded.table, *loaded.stick, TerminalSafeUtf8(loaded.target.display));
  }
  // The table goes out before the warnings: statuses 3 and 5 mean that it was printed, but is
  // unsound or incomplete.
  out << text;
  out.flush();
  const std::string display = TerminalSafeUtf8(loaded.target.display);
  // Both notices can appear, but the damage test below returns first. With two unread folders and
  // a cut save, two messages are printed and the status is 3, not 5.
  if (loaded.unreadFolders > 0) errors.Line(display + ": " + WideToUtf8(UnreadFoldersNotice(loaded.unreadFolders)));
  // The operand is handed over as it was typed, so that the recover command in the warning names
  // the target the same way.
  if (const std::string warning = DamageWarning(loaded, parsed.operands[0]); !warning.empty()) {
    errors.Line(display + ": " + warning);
    errors.Flush();
    return kExitTableDamaged;
  }
  errors.Flush();
  return loaded.unreadFolders > 0 ? kExitListIncomplete : 0;
}

}  // namespace flopdex
