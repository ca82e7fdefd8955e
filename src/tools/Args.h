#pragma once
// The arguments of a flopdex-cli command: its options and operands.

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace flopdex {

// An option of a command: its name, whether it takes a value, and the message
// when the value is missing.
struct OptionSpec {
  std::string name;
  bool takesValue = false;
  std::string missingValue = {};
};

struct ParsedArgs {
  std::map<std::string, std::string> options;  // name -> value ("" for a flag)
  std::vector<std::string> operands;
  bool help = false;
  int mode = 0;  // the mode of --kind: kModeNone without it
  bool Has(const std::string& name) const { return options.count(name) != 0; }
};

// Parses args[1..]: --help / -h, "--" (the rest are operands), "-" (an
// operand: standard input), --name, --name VALUE and --name=VALUE. The
// problem of bad usage, or empty.
std::string ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs, ParsedArgs& parsed);

extern const OptionSpec kKindOption;
extern const OptionSpec kJsonOption;

// The arguments of a command whose help text is `help`, parsed with ParseArgs
// and --kind read into `parsed.mode`: the exit status when that is all there
// is to do (--help printed: 0; bad usage reported: 2), else nothing.
std::optional<int> ParseCommandArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                                    std::string_view help, std::ostream& out, std::ostream& err,
                                    ParsedArgs& parsed);

}  // namespace flopdex
