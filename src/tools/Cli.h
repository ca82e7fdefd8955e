#pragma once
// flopdex-cli: what Flopdex sees on a stick, from a terminal or a script.
//
//   flopdex-cli scan SOURCE          the ADF list of a FAT32 image or block device
//   flopdex-cli slots [--kind K] FILE  the header and rows of a slot file
//
// Rows are printed as TAB-separated UTF-8 lines on standard output; volume
// diagnostics and errors go to standard error. Exit status: 0 done, 1 the
// volume or file could not be read, 2 bad usage. Nothing is ever written.

#include <ostream>
#include <string>
#include <vector>

namespace flopdex {

// Runs the tool with its arguments (without the program name).
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace flopdex
