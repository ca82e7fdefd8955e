#pragma once
// flopdex-cli: what Flopdex sees on a stick, and its slot table as text, from
// a terminal or a script.
//
//   flopdex-cli drives                     the drives the window would offer
//   flopdex-cli scan SOURCE                the ADF list of a FAT32 image or block device
//   flopdex-cli slots [--kind K] FILE      the header and rows of a slot file
//   flopdex-cli export [--kind K] TARGET   the slot table as an editable list
//   flopdex-cli apply [--kind K] [--dry-run] TARGET LIST   the list written back
//   flopdex-cli --version                  the version
//
// Rows are printed as TAB-separated UTF-8 lines (or one JSON document with
// --json) on standard output; volume diagnostics and errors go to standard
// error. Text from the stick is printed with control characters escaped. Exit
// status: 0 done, 1 failed (nothing written), 2 bad usage. Only apply writes,
// and only the slot table inside the slot file, as the window's Save does.

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace flopdex {

class DriveTable;

// Points where tests step in.
struct CliHooks {
  // Called by apply after the checks, just before the stick is checked again
  // and written.
  std::function<void()> beforeWrite;
  // Fills the drive table of drives in place of this system's discovery.
  std::function<void(DriveTable&)> discoverDrives;
};

// Runs the tool with its arguments (without the program name); `in` is read
// for a LIST of "-".
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           const CliHooks& hooks = {});
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace flopdex
