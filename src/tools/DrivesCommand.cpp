// flopdex-cli drives: the drives the window would offer.
#include "tools/Commands.h"

#include "app/core/SlotRows.h"
#include "common/Text.h"
#include "drives/DriveTable.h"
#include "platform/SystemDrives.h"
#include "tools/Args.h"
#include "tools/Json.h"
#include "tools/Output.h"

namespace flopdex {
namespace {

constexpr char kHelp[] =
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

}  // namespace

// Builds the whole answer in one string, as lines or as JSON, and writes it once at the end. Once
// the arguments are accepted the status is 0, whatever the scan finds.
int DrivesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const CliHooks& hooks) {
  ParsedArgs parsed;
  // A status in done means the command is already over and is passed on as it is; an empty one
  // means parsed is filled and the work goes on.
  if (const auto done = ParseCommandArgs(args, {kJsonOption}, kHelp, out, err, parsed)) return *done;
  if (!parsed.operands.empty()) return Usage(err, "drives takes no operand", kHelp);
  const bool json = parsed.Has("--json");

  DriveTable drives;
  // A hook, when set, fills the table in place of the system scan; the code below does not care
  // which of the two did.
  if (hooks.discoverDrives) {
    hooks.discoverDrives(drives);
  } else {
    DiscoverSystemDrives(drives);
  }
  std::string text;
  // The writer holds a reference to text, so text is declared first and outlives it.
  JsonWriter document(text);
  if (json) document.BeginObject().Key("drives").BeginArray();
  bool first = true;
  // Bit 0 stands for A, bit 1 for B and so on. A mask of binary 10100 skips i = 0, 1 and 3 and
  // gives C (i = 2) and E (i = 4); the loop ends once no set bit is left.
  std::uint32_t mask = drives.GetLogicalDrives();
  // The window's scan: removable drives in letter order, SELECTOR.ADF first.
  for (int i = 0; mask != 0; ++i, mask >>= 1) {
    if ((mask & 1u) == 0) continue;
    const char16_t letter = static_cast<char16_t>(u'A' + i);
    const DriveInfo* info = drives.Find(letter);
    // The null test comes first because label, root and source are read through info further down.
    if (info == nullptr || drives.GetDriveType(letter) != DriveType::Removable) continue;
    // The label the window's entry shows.
    const std::string& label = info->label;
    // A volume that holds both slot files gives two entries with the same letter, so a letter
    // alone does not name one entry.
    for (const int mode : {kModeSelector, kModeHxc}) {
      if (!drives.RootFileExists(letter, SlotFileName(mode))) continue;
      const std::u16string wideLetter(1, letter);
      const std::u16string slotFile = SlotFileName(mode);
      const std::u16string mountFolder = info->root.u16string();
      const std::u16string source = Utf8ToWide(info->source);
      if (json) {
        document.BeginObject().Key("letter").String(wideLetter).Key("slotFile").String(slotFile);
        document.Key("mountFolder").String(mountFolder).Key("rawSource").String(source);
        document.Key("label").String(label).EndObject();
      } else {
        // These four cells end in a TAB and the label follows without one, so an empty label
        // leaves the line with a TAB at its end and the columns keep their places.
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
  // With nothing found the array closes as "[]", so a reader of the JSON still gets a full
  // document.
  if (json) {
    document.EndArray().EndObject();
    text += '\n';
  }
  out << text;
  // Flushed before the message below, so that the two streams keep their order when both go to one
  // terminal.
  out.flush();
  // Nothing on standard output is an answer too, but a person reads it as a fault.
  if (first) err << kTool << ": no drive with a slot file found\n";
  return 0;
}

}  // namespace flopdex
