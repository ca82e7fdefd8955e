// flopdex-cli backups / restore: the last tables saved to a stick, kept in the
// journal on this computer, listed and written back.
#include "tools/Commands.h"

#include <ctime>

#include "app/core/SlotRows.h"
#include "common/Text.h"
#include "tools/Args.h"
#include "tools/LoadedTarget.h"
#include "tools/Output.h"

namespace flopdex {
namespace {

constexpr char kBackupsHelp[] =
    "Usage: flopdex-cli backups [--kind selector|hxc] TARGET\n"
    "\n"
    "Lists the last 20 tables saved to the slot file of TARGET (by the window,\n"
    "apply or restore), newest first, from the journal on this computer\n"
    "($XDG_STATE_HOME/flopdex, else ~/.local/state/flopdex): the number restore\n"
    "takes, the date (UTC), the slot count, the first names, and whether that save\n"
    "reached the stick whole.\n"
    "\n"
    "Exit status: 0 listed, 1 the target cannot be read, 2 bad usage.\n";

constexpr char kRestoreHelp[] =
    "Usage: flopdex-cli restore [--kind selector|hxc] TARGET N\n"
    "\n"
    "Writes backup N of the slot file of TARGET (as backups numbers them, 1 the\n"
    "newest) back to the stick. The restore is a save of its own: the table it\n"
    "replaces becomes backup 1, so it can be restored in turn.\n"
    "\n"
    "Exit status: 0 written, 1 nothing written, 2 bad usage, 4 the table was\n"
    "partly written (finish or undo it with recover).\n";

// Gives UTC: 86400 becomes 1970-01-02 00:00:00 where time counts from 1970. gmtime returns null
// for a time it cannot convert; parts then stays zeroed, so strftime is not handed a null pointer.
// A four-digit year makes 19 characters, well within the buffer.
std::string Date(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (const std::tm* utc = std::gmtime(&t)) parts = *utc;
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// The journal's identity of the target's slot file.
SlotFileIdentity IdentityOf(LoadedTarget& loaded, IMessageBox& messages) {
  const SlotFileEnv env = loaded.Env(messages);
  // The file object is built only to be asked for its identity and is gone after the statement.
  // LoadTarget has to settle the mode first, as any value but kModeSelector is taken as HXC.
  if (loaded.target.mode == kModeSelector) return CSelectorADFFile(loaded.letter, env).Identity();
  return CHxCsdfeCFGFile(loaded.letter, env).Identity();
}

}  // namespace

int BackupsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ParsedArgs parsed;
  if (const auto done = ParseCommandArgs(args, {kKindOption}, kBackupsHelp, out, err, parsed)) return *done;
  if (parsed.operands.size() != 1) return Usage(err, "backups takes one TARGET", kBackupsHelp);
  ErrorStream errors(err);
  LoadedTarget loaded;
  if (const int status = LoadTarget(parsed.operands[0], parsed.mode, false, loaded, errors); status != 0) return status;
  StderrMessages messages(errors, loaded.target.display);
  const auto entries = loaded.journal.Entries(IdentityOf(loaded, messages));
  std::string text;
  int n = 0;
  for (const JournalEntry& e : entries) {
    // Numbers start at 1 in the order of entries, and restore picks entries[n - 1] from the same
    // journal call, so a change of order here has to be made there too.
    text += std::to_string(++n) + "\t" + Date(e.time) + "\t" + std::to_string(e.summary.newSlots) + " slots\t";
    for (std::size_t i = 0; i < e.summary.firstNames.size(); ++i) {
      if (i > 0) text += ", ";
      // The names come from a stored table, so control characters in them are escaped; a raw TAB
      // or line feed would split the line into wrong columns.
      AppendTerminalSafe(text, Utf8ToWide(e.summary.firstNames[i]));
    }
    if (!e.done) text += "\t(cut off)";
    text += '\n';
  }
  // A target without backups is an answer, not a failure, and the status stays 0.
  if (entries.empty()) text = "no backups of " + TerminalSafeUtf8(loaded.target.display) + " on this computer\n";
  out << text;
  out.flush();
  return 0;
}

int RestoreCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ParsedArgs parsed;
  if (const auto done = ParseCommandArgs(args, {kKindOption}, kRestoreHelp, out, err, parsed)) return *done;
  if (parsed.operands.size() != 2) return Usage(err, "restore takes a TARGET and a backup number N", kRestoreHelp);
  const std::string& number = parsed.operands[1];
  // At most three digits, so std::stoul can neither throw nor overflow. "007" passes as 7, and "0"
  // passes here but is refused below, once the number of backups is known.
  if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos) {
    return Usage(err, "N is a backup number as backups lists it", kRestoreHelp);
  }
  const std::size_t n = std::stoul(number);
  ErrorStream errors(err);
  LoadedTarget loaded;
  if (const int status = LoadTarget(parsed.operands[0], parsed.mode, true, loaded, errors); status != 0) return status;
  // A save that was cut off has to be settled with recover first, because a further save would
  // lose the old table that the journal still holds for it.
  if (loaded.damage == TableDamage::CutSave) {
    errors.Line(loaded.target.display + ": " + DamageWarning(loaded, parsed.operands[0]));
    errors.Line("nothing was written to " + loaded.target.display);
    return 1;
  }
  StderrMessages messages(errors, loaded.target.display);
  // Fetched once, before the write. The restore becomes a backup entry of its own and shifts the
  // numbering, yet entries[n - 1] in this list still describes the restored table for the closing
  // message.
  const auto entries = loaded.journal.Entries(IdentityOf(loaded, messages));
  // Zero has to be refused as well: n is unsigned, and n - 1 would wrap around to a huge index.
  if (n < 1 || n > entries.size()) {
    errors.Line(loaded.target.display + ": there is no backup " + number + " (" + std::to_string(entries.size()) +
                " kept); nothing was written");
    return 1;
  }
  const SlotFileEnv env = loaded.Env(messages);
  bool restored = false, partly = false;
  if (loaded.target.mode == kModeSelector) {
    CSelectorADFFile file(loaded.letter, env);
    restored = file.RestoreBackup(entries[n - 1]);
    // Asked of the object that did the restore, while it still exists. The answer is kept in a
    // variable outside the block because the exit status is chosen after the object is gone.
    partly = file.PartlyWritten();
  } else {
    CHxCsdfeCFGFile file(loaded.letter, env);
    restored = file.RestoreBackup(entries[n - 1]);
    partly = file.PartlyWritten();
  }
  if (!restored) {
    if (partly) {
      errors.Line(PartlyWrittenLine(loaded, parsed.operands[0]));
      return kExitPartlyWritten;
    }
    errors.Line("nothing was written to " + loaded.target.display);
    return 1;
  }
  out << TerminalSafeUtf8(loaded.target.display) << ": backup " << n << " (" << entries[n - 1].summary.newSlots
      << " slots) written\n";
  out.flush();
  return 0;
}

}  // namespace flopdex
