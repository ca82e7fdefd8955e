#pragma once
// The commands of flopdex-cli, each in its own file with its help text. Each
// takes the command's arguments (args[0] is the command's name) and returns
// the exit status.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "tools/Cli.h"

namespace flopdex {

int ScanCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int SlotsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int DrivesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const CliHooks& hooks);
int ExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int ApplyCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                 const CliHooks& hooks);
int RecoverCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int BackupsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RestoreCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace flopdex
