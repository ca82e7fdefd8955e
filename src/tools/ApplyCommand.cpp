// flopdex-cli apply: an edited list written back as the slot table.
#include "tools/Commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/core/SlotChecks.h"
#include "app/core/SlotListText.h"
#include "app/core/SlotRows.h"
#include "common/FileStatus.h"
#include "common/Paths.h"
#include "platform/SystemDrives.h"
#include "common/Text.h"
#include "slotfiles/SlotFile.h"
#include "tools/Args.h"
#include "tools/LoadedTarget.h"
#include "tools/Output.h"

namespace flopdex {
namespace {

// The size and line limits named here are enforced by kMostListBytes and kMostListLines through
// ReadList, so a changed limit has to be changed in this text and in ReadList's messages as well.
constexpr char kHelp[] =
    "Usage: flopdex-cli apply [--kind selector|hxc] [--dry-run] [--fix-names] [--allow-empty] TARGET LIST\n"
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
    "  --allow-empty  write an empty table when the list names no slot (without\n"
    "             it an empty list, or one of only comments, is refused)\n"
    "  --fix-names  HXCSDFE.CFG: slots whose stored name gives the firmware no\n"
    "             image type (export marks them) get the file's 8.3 name there;\n"
    "             nothing else of them changes\n"
    "\n"
    "A damaged list is refused before the stick is read: more than 1 MiB or\n"
    "100,000 lines, zero bytes (not text), standard input that fails before its\n"
    "end, and a list that begins as an export does (# Flopdex slot list) but\n"
    "lacks the closing line export writes (# end: N slots) or whose N differs\n"
    "from its slot lines: the export failed or the list was cut. (An edited\n"
    "export keeps its closing line: count the slots there, or delete the first\n"
    "line.)\n"
    "\n"
    "Every save is first recorded, old and new table, in the journal on this\n"
    "computer ($XDG_STATE_HOME/flopdex, else ~/.local/state/flopdex); a save cut\n"
    "off is then finished or undone with recover, and backups lists the last\n"
    "20 tables of the stick.\n"
    "\n"
    "Exit status: 0 written (with --dry-run: checked), 1 nothing written,\n"
    "2 bad usage, 4 the table was partly written (finish or undo it with recover).\n";

// The most a list may hold: a table of 65,534 slots is far less.
constexpr std::size_t kMostListBytes = std::size_t(1) << 20;
constexpr std::size_t kMostListLines = 100000;

// Reads the whole list before anything else, at most kMostListBytes; false
// after the message.
bool ReadList(const std::string& name, std::istream& in, std::string& text, ErrorStream& errors) {
  const std::string label = name == "-" ? "standard input" : name;
  std::ifstream file;
  std::istream* source = &in;
  if (name != "-") {
    file.open(PathFromUtf8(name), std::ios::binary);
    if (!file) {
      errors.Line(name + ": " + std::strerror(errno));
      return false;
    }
    source = &file;
  }
  text.clear();
  std::vector<char> chunk(std::size_t(1) << 16);
  // The limit is tested before each read, so endless input stops after overshooting it by at most
  // one 64 KiB chunk. The <= matters: after 16 full chunks the text is exactly 1,048,576 bytes,
  // and one more read is needed to tell a list that ends there from one that goes on, which the
  // size check below then refuses.
  while (text.size() <= kMostListBytes) {
    source->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const std::streamsize got = source->gcount();
    // A short last read puts the stream in a failed state but still delivers its bytes, so they
    // are appended before the stream is tested.
    text.append(chunk.data(), static_cast<std::size_t>(got));
    if (got == 0 || !*source) break;
  }
  // Reaching the end sets eofbit and failbit, which is the normal way out of the loop. Only badbit
  // tells of a read that broke, whose text may be shorter than the list that was meant.
  if (source->bad()) {
    errors.Line(label + ": the list could not be read to its end; nothing was written");
    return false;
  }
  if (text.size() > kMostListBytes) {
    errors.Line(label + ": the list is longer than 1 MiB, more than any slot table needs; nothing was written");
    return false;
  }
  if (std::count(text.begin(), text.end(), '\n') > static_cast<std::ptrdiff_t>(kMostListLines)) {
    errors.Line(label + ": the list has more than 100,000 lines, more than any slot table needs; nothing was written");
    return false;
  }
  if (text.find('\0') != std::string::npos) {
    errors.Line(label + ": the list is not text (it holds zero bytes); nothing was written");
    return false;
  }
  return true;
}

// A list that says it is an export must end with the export's closing line,
// and that line must count its slots: else the export failed or was cut.
// False after the message.
bool CheckWholeExport(const std::string& text, const std::string& label, ErrorStream& errors) {
  // A list without that first line makes no claim to be whole and passes unchecked, which is why
  // deleting the line frees an edited export from the count.
  if (!text.starts_with(kListStart)) return true;
  std::size_t slots = 0;
  std::optional<std::size_t> counted;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // getline leaves the carriage return of a Windows line ending in place. Kept, it would hide
    // the " slots" ending of the closing line and make a blank line count as a slot.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (counted) {
      if (!line.empty()) counted.reset();  // more after the closing line: not it
      continue;
    }
    if (line.starts_with(kListEnd) && line.ends_with(" slots")) {
      const std::string n = line.substr(std::strlen(kListEnd), line.size() - std::strlen(kListEnd) - 6);
      // One to six digits and nothing else, so std::stoul can neither throw nor overflow. Any
      // other text leaves counted empty, and the line is then not taken as a closing line.
      if (!n.empty() && n.size() < 7 && n.find_first_not_of("0123456789") == std::string::npos) counted = std::stoul(n);
      // Compared on the spot with the slot lines seen so far: three slot lines followed by "# end:
      // 4 slots" are refused as 4 against 3.
      if (counted && *counted != slots) {
        errors.Line(label + ": the closing line counts " + n + " slots, but the list holds " + std::to_string(slots) +
                    ": the export was cut, or edited without counting the slots there (or deleting its first line); nothing was written");
        return false;
      }
      continue;
    }
    if (!line.empty() && line[0] != '#') ++slots;
  }
  if (!counted) {
    errors.Line(label + ": the list is an export without its closing line (# end: N slots): the export failed or "
                "the list was cut; nothing was written");
    return false;
  }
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
    // One past the last byte the table would use: the offset of the records plus the row count
    // times the bytes of one slot. The row count is widened to 64 bits before the multiplication.
    std::uint64_t end = static_cast<std::uint64_t>(hxc ? HxcLayout::RecordsOffset(format) : SelectorLayout::kRecordsOffset) +
                        std::uint64_t(rows) * (hxc ? HxcLayout::RecordsPerSlot(format) * sizeof(ShorHxCsdfeCFGEntry)
                                                   : sizeof(SelectorADFEntry));
    // Version 2 also keeps a map of one bit per slot at a sector of its own, which may end beyond
    // the records, so the larger end counts. The bits are rounded up to whole bytes: with maxSlots
    // 1000 and mapSector 4 the map ends at 4 * 512 + 1007 / 8 = 2048 + 125 = 2173.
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
    // A read-only mount gets a message of its own; other obstacles, such as missing permission,
    // show up in the trial opening below with the system's error.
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
    // Without a stamp from the time of reading there is nothing to compare with, so that counts as
    // changed.
    if (!loaded.stamp || StampOf(target.image) != loaded.stamp) {
      errors.Line(target.display + ": the image was changed or replaced since it was read");
      return false;
    }
    return true;
  }
  std::string why;
  const auto now = target.drives.Identify(target.letter, SlotFileName(target.mode), why);
  // A drive that can no longer be identified is treated like one whose identity differs.
  if (!now || *now != *loaded.identity) {
    errors.Line(target.display + ": " + WideToUtf8(kDriveChanged));
    return false;
  }
  return true;
}

}  // namespace

// Works in stages, each of which ends the command on failure: the list is read and checked for
// wholeness, the target is loaded, the rows are built in memory, and only then is the target
// checked, locked, checked again and written. The new table goes out through WriteSlotList alone,
// so a new check belongs ahead of that call, where a return still leaves the old table in place.
int ApplyCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
          const CliHooks& hooks) {
  ParsedArgs parsed;
  if (const auto done = ParseCommandArgs(args, {kKindOption, {"--dry-run"}, {"--fix-names"}, {"--allow-empty"}}, kHelp, out, err, parsed)) return *done;
  const int mode = parsed.mode;
  if (parsed.operands.size() != 2) return Usage(err, "apply takes a TARGET and a LIST", kHelp);
  const std::string& listName = parsed.operands[1];
  const bool dryRun = parsed.Has("--dry-run");

  ErrorStream errors(err);
  std::string listText;
  if (!ReadList(listName, in, listText, errors)) return 1;
  // Editors on Windows start a UTF-8 file with a byte-order mark: not a part of the first line.
  if (listText.starts_with("\xEF\xBB\xBF")) listText.erase(0, 3);
  if (!CheckWholeExport(listText, listName == "-" ? "standard input" : listName, errors)) return 1;
  LoadedTarget loaded;
  if (const int status = LoadTarget(parsed.operands[0], mode, !dryRun, loaded, errors); status != 0) return status;
  // The mode from the arguments may be kModeNone when --kind was not given. From here on the mode
  // found in the loaded target is the one to use.
  const int targetMode = loaded.target.mode;
  // A new save over a cut one would lose the old table of the journal.
  if (loaded.damage == TableDamage::CutSave) {
    errors.Line(loaded.target.display + ": " + DamageWarning(loaded, parsed.operands[0]));
    errors.Line("nothing was written to " + loaded.target.display);
    return 1;
  }

  const std::string listLabel = listName == "-" ? "standard input" : listName;
  // The first problems, each on one line of reasonable length (a line of a
  // binary file can be megabytes long), and how many more there are.
  auto report = [&](const std::vector<ListError>& problems) {
    constexpr std::size_t kShown = 20, kLongest = 200;
    for (std::size_t i = 0; i < problems.size() && i < kShown; ++i) {
      std::string text = problems[i].Message();
      if (text.size() > kLongest) {
        // The length is in bytes, so the cut may fall inside a UTF-8 character. Bytes of the form
        // 10xxxxxx continue a character, and the loop steps back over them: with a two-byte
        // character at 199 and 200, cut goes from 200 to 199 and the whole character is dropped
        // instead of half of it.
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
  // An empty table is written only when asked for: an empty or failed
  // input must not erase the stick's table.
  if (list.errors.empty() && list.slots.empty() && !parsed.Has("--allow-empty")) {
    errors.Line(listLabel + ": the list names no slot (it is empty or holds only comments); give --allow-empty "
                "to write an empty table");
    errors.Line("nothing was written to " + loaded.target.display);
    return 1;
  }
  // FixUnusableNames, FindingLines, DescribeChanges and WriteSlotList all work on this one set of
  // rows, so a dry run describes the same rows that a real run would write.
  MemoryListCtrl rows;
  InsertSlotColumns(rows, targetMode);
  const BuiltTable built = BuildSlotRows(loaded.table, list, *loaded.stick, rows);
  std::vector<ListError> problems = list.errors;
  problems.insert(problems.end(), built.errors.begin(), built.errors.end());
  // The parser's errors come first in the vector, and a stable sort keeps them ahead of the build
  // errors of the same line.
  std::stable_sort(problems.begin(), problems.end(),
                   [](const ListError& a, const ListError& b) { return a.line < b.line; });
  if (!problems.empty()) return report(problems);
  // Runs before the findings and the dry run's comparison, so that both work on the corrected
  // names.
  if (parsed.Has("--fix-names")) FixUnusableNames(rows, targetMode, loaded.table.format, *loaded.stick);
  // Placed ahead of the dry-run branch, so a dry run on a table of unknown version fails as a real
  // run does.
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
  // An image is locked for the write; a lock held elsewhere refuses it.
  std::unique_ptr<ImageLock> lock;
  // The lock belongs to a variable outside this block and is therefore held until the function
  // returns, through the second check and the write. Declared inside the block, it would be
  // released before either.
  if (loaded.target.kind == SlotTarget::Kind::Image) {
    std::string why;
    lock = LockImageForWriting(loaded.target.image, why);
    if (!lock) {
      errors.Line(loaded.target.display + ": the image cannot be locked for the write: " + why);
      errors.Line("nothing was written to " + loaded.target.display);
      return 1;
    }
  }
  // Runs ahead of CheckUnchanged so that a change made by the hook is still looked for; moved
  // below that call, it would come too late.
  if (hooks.beforeWrite) hooks.beforeWrite();
  // The rows and the stored bytes come from the reading done by LoadTarget. The check is made
  // late, with an image already locked, so that a stick swapped or altered in the meantime is
  // refused a table made for the old contents.
  if (!CheckUnchanged(loaded, errors)) {
    errors.Line("nothing was written to " + loaded.target.display);
    return 1;
  }
  StderrMessages messages(errors, loaded.target.display);
  bool partly = false;
  // This is a reference, so the file system that a hook returns must stay alive until
  // WriteSlotList is done.
  IFileSystem& files = hooks.writeFiles ? hooks.writeFiles(loaded.Files()) : loaded.Files();
  // Slots the list leaves as they are keep their stored bytes.
  const std::vector<std::span<const std::uint8_t>> stored = loaded.table.stored.For(rows);
  // The usage count is passed on as it was loaded, while the last-used entry is the one
  // BuildSlotRows worked out.
  if (!WriteSlotList(targetMode, loaded.letter, SlotFileEnv{loaded.Drives(), messages, files, &loaded.journal}, rows,
                     loaded.table.usageCount, built.lastUsed, loaded.table.format, &partly, stored)) {
    // A failed write has two outcomes that a script must be able to tell apart: kExitPartlyWritten
    // when recover has to finish or undo the save, and 1 when nothing was written.
    if (partly) {
      errors.Line(PartlyWrittenLine(loaded, parsed.operands[0]));
      return kExitPartlyWritten;
    }
    errors.Line(loaded.target.display + ": " + WideToUtf8(kSaveFailed));
    return 1;
  }
  out << TerminalSafeUtf8(loaded.target.display) << ": " << rows.GetItemCount() << " slots written (last-used "
      << built.lastUsed << ")\n";
  out.flush();
  return 0;
}

}  // namespace flopdex
