/*
 * Picks the command named by the first argument, hands it the whole argument list and returns its
 * exit status unchanged. General help and the version are answered here, without a command. The
 * streams are parameters, so the caller decides where input comes from and where output goes. Of
 * the commands, only apply is given the input stream, and only drives and apply are given the
 * hooks.
 */
#include "tools/Cli.h"

#include <sstream>

#include "tools/Commands.h"
#include "tools/Output.h"

namespace flopdex {
namespace {

// The command lines and exit statuses repeat what the commands' own help texts say, such as kHelp
// of apply, so a new option or status has to be added in both places.
constexpr char kUsage[] =
    "Usage: flopdex-cli scan SOURCE\n"
    "       flopdex-cli slots [--kind selector|hxc] FILE\n"
    "       flopdex-cli drives\n"
    "       flopdex-cli export [--kind selector|hxc] TARGET\n"
    "       flopdex-cli apply [--kind selector|hxc] [--dry-run] [--fix-names] [--allow-empty] TARGET LIST\n"
    "       flopdex-cli recover [--kind selector|hxc] TARGET --finish|--undo\n"
    "       flopdex-cli backups [--kind selector|hxc] TARGET\n"
    "       flopdex-cli restore [--kind selector|hxc] TARGET N\n"
    "       flopdex-cli [COMMAND] --help\n"
    "       flopdex-cli --version\n"
    "\n"
    "Shows what Flopdex sees on a flash drive for a USB floppy emulator, and edits\n"
    "its slot table as text. Only apply, recover and restore write, and only the\n"
    "slot table inside the slot file, as the window's Save does; each save is\n"
    "recorded in the journal on this computer first.\n"
    "\n"
    "Commands:\n"
    "  scan    the .adf files of a FAT32 volume, read raw\n"
    "  slots   the header and the slots of a SELECTOR.ADF or HXCSDFE.CFG file\n"
    "  drives  the drives the window would offer\n"
    "  export  the slot table of a drive or stick image as an editable list\n"
    "  apply   an edited list written back as the slot table\n"
    "  recover a save that was cut off finished (--finish) or undone (--undo)\n"
    "  backups the last 20 tables saved to the stick, kept on this computer\n"
    "  restore one of those tables written back\n"
    "drives, scan, slots and export print one JSON document with --json.\n"
    "\n"
    "A round trip (TARGET: a letter from drives, its mount folder, or an\n"
    "unmounted stick image):\n"
    "  flopdex-cli export E: > slots.txt\n"
    "  $EDITOR slots.txt                       # reorder, add, remove lines\n"
    "  flopdex-cli apply --dry-run E: slots.txt\n"
    "  flopdex-cli apply E: slots.txt\n"
    "\n"
    "Exit status: 0 done, 1 failed (apply: nothing written), 2 bad usage,\n"
    "3 printed with a warning (export, slots: the table is not sound), 4 the\n"
    "table was partly written (apply, restore, recover: run recover), 5 printed\n"
    "with a warning (scan, export: folders of the stick could not be read).\n";

// The usage line of a usage error before the command is known.
constexpr char kCommandsUsage[] = "Usage: flopdex-cli scan|slots|drives|export|apply|recover|backups|restore ...";

}  // namespace

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           const CliHooks& hooks) {
  // Must stay ahead of the next line, which reads args[0].
  if (args.empty()) return Usage(err, "no command given", kCommandsUsage);
  const std::string& command = args[0];
  // Only the first word is tested: "apply --help" goes on to the command, which prints its own
  // help.
  if (command == "--help" || command == "-h") {
    out << kUsage;
    return 0;
  }
  if (command == "--version") {
    out << kTool << ' ' << FLOPDEX_VERSION << '\n';
    return 0;
  }
  if (command == "scan") return ScanCommand(args, out, err);
  if (command == "slots") return SlotsCommand(args, out, err);
  if (command == "drives") return DrivesCommand(args, out, err, hooks);
  if (command == "export") return ExportCommand(args, out, err);
  if (command == "apply") return ApplyCommand(args, in, out, err, hooks);
  if (command == "recover") return RecoverCommand(args, out, err);
  if (command == "backups") return BackupsCommand(args, out, err);
  if (command == "restore") return RestoreCommand(args, out, err);
  // Names are matched exactly, in lower case, so "Scan" ends up here with the short usage line.
  return Usage(err, "unknown command " + command, kCommandsUsage);
}

// For callers without input or hooks. An apply with "-" as LIST finds an empty stream here and,
// once the target is loaded, is refused as naming no slot unless --allow-empty is given.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::istringstream none;
  return RunCli(args, none, out, err);
}

}  // namespace flopdex
