#pragma once
// flopdex-cli: what Flopdex sees on a stick, and its slot table as text, from
// a terminal or a script.
//
//   flopdex-cli drives                     the drives the window would offer
//   flopdex-cli scan SOURCE                the ADF list of a FAT32 image or block device
//   flopdex-cli slots [--kind K] FILE      the header and rows of a slot file
//   flopdex-cli export [--kind K] TARGET   the slot table as an editable list
//   flopdex-cli apply [--kind K] [--dry-run] TARGET LIST   the list written back
//   flopdex-cli recover TARGET --finish|--undo  a cut save written whole
//   flopdex-cli backups TARGET / restore TARGET N  earlier tables of the stick
//   flopdex-cli --version                  the version
//
// Rows are printed as TAB-separated UTF-8 lines (or one JSON document with
// --json) on standard output; volume diagnostics and errors go to standard
// error. Text from the stick is printed with control characters escaped. Exit
// status: 0 done, 1 failed (nothing written), 2 bad usage, 3 printed with a
// warning (the table is not sound), 4 the table was partly written. Only
// apply, recover and restore write, and only the slot table inside the slot
// file, as the window's Save does, each save journaled on the computer first.

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "slotfiles/FileOps.h"

namespace flopdex {

class DriveTable;

// Points where tests step in.
struct CliHooks {
  // Called by apply after the checks, just before the stick is checked again
  // and written.
  std::function<void()> beforeWrite;
  // Fills the drive table of drives in place of this system's discovery.
  std::function<void(DriveTable&)> discoverDrives;
  // The file calls apply writes the slot file through, given those it would
  // use (a test's failing file system over them); empty: those.
  std::function<IFileSystem&(IFileSystem& files)> writeFiles;
};

// Runs the tool with its arguments (without the program name); `in` is read
// for a LIST of "-".
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           const CliHooks& hooks = {});
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace flopdex
