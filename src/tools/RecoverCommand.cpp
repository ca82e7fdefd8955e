// flopdex-cli recover: a save that was cut off finished or undone from the
// journal on this computer.
#include "tools/Commands.h"

#include "app/core/SlotRows.h"
#include "common/Text.h"
#include "tools/Args.h"
#include "tools/LoadedTarget.h"
#include "tools/Output.h"

namespace flopdex {
namespace {

// Usage prints the first line of this text after the problem, so the usage line must stay first.
constexpr char kHelp[] =
    "Usage: flopdex-cli recover [--kind selector|hxc] TARGET --finish|--undo\n"
    "\n"
    "Every save (the window's Save, apply, restore) records the table it replaces\n"
    "and the table it writes in the journal on this computer before it writes the\n"
    "stick. When a save was cut off (the stick pulled, a write failed), the stick\n"
    "holds part of each; export and slots then warn. recover writes one of the\n"
    "two tables whole:\n"
    "  --finish  the new table, the one that was being saved\n"
    "  --undo    the old table, as it was before that save\n"
    "TARGET is a drive, its mount folder, or a stick image that is not mounted.\n"
    "\n"
    "Exit status: 0 written, 1 nothing written (no cut save on the target, or the\n"
    "target cannot be written), 2 bad usage, 4 the table was partly written.\n";

// RecoverCommand asks Has for the same spellings, so a renamed option must change there too.
const OptionSpec kFinish{"--finish"};
const OptionSpec kUndo{"--undo"};

}  // namespace

// Goes on only for a target with a cut save; the slot file class of the target's kind then
// rewrites the table.
int RecoverCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ParsedArgs parsed;
  if (const auto done = ParseCommandArgs(args, {kKindOption, kFinish, kUndo}, kHelp, out, err, parsed)) return *done;
  if (parsed.operands.size() != 1) return Usage(err, "recover takes one TARGET", kHelp);
  // Equal means that both were given or neither, and either case is refused. After this check
  // finish alone tells which table is wanted.
  if (parsed.Has("--finish") == parsed.Has("--undo")) return Usage(err, "recover takes --finish or --undo", kHelp);
  const bool finish = parsed.Has("--finish");

  ErrorStream errors(err);
  LoadedTarget loaded;
  if (const int status = LoadTarget(parsed.operands[0], parsed.mode, true, loaded, errors); status != 0) return status;
  // Any other state, an undamaged table included, ends here before Recover is called.
  if (loaded.damage != TableDamage::CutSave) {
    errors.Line(loaded.target.display + ": no cut save to recover; nothing was written");
    return 1;
  }
  // messages refers to errors, and env is made with messages, so the three are made in this order
  // and must outlive the slot file object.
  StderrMessages messages(errors, loaded.target.display);
  const SlotFileEnv env = loaded.Env(messages);
  bool recovered = false, partly = false;
  if (loaded.target.mode == kModeSelector) {
    CSelectorADFFile file(loaded.letter, env);
    recovered = file.Recover(finish);
    partly = file.PartlyWritten();
  } else {
    CHxCsdfeCFGFile file(loaded.letter, env);
    recovered = file.Recover(finish);
    partly = file.PartlyWritten();
  }
  // PartlyWritten matters only when Recover has failed: it separates a table that is now a
  // mixture, which needs another run, from one that was not touched.
  if (!recovered) {
    errors.Line(loaded.target.display + (partly ? ": the table was partly written; run recover again"
                                                : ": nothing was written"));
    return partly ? kExitPartlyWritten : 1;
  }
  out << TerminalSafeUtf8(loaded.target.display) << ": " << (finish ? "the new table" : "the old table")
      << " written\n";
  out.flush();
  return 0;
}

}  // namespace flopdex
