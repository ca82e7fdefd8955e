/*
 * Turns the words after a command's name into options, operands and a table kind. ParseCommandArgs
 * runs ParseArgs, answers bad usage and --help itself, and otherwise reads --kind into the mode. A
 * returned status means the command must end with it; an empty optional means the parsed arguments
 * are ready to use.
 */
#include "tools/Args.h"

#include <algorithm>

#include "app/core/SlotRows.h"
#include "tools/Output.h"

namespace flopdex {

std::string ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs, ParsedArgs& parsed) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      parsed.help = true;
      // Ends the parsing at once, so mistakes after --help are not reported, while those before it
      // are.
      return {};
    }
    if (a == "--") {
      parsed.operands.insert(parsed.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // A lone "-" and an empty argument count as operands.
    if (a.size() < 2 || a[0] != '-') {
      parsed.operands.push_back(a);
      continue;
    }
    const auto eq = a.find('=');
    const std::string name = a.substr(0, eq);
    const auto known = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& o) { return o.name == name; });
    // A flag given a value, such as --json=1, is refused as unknown.
    if (known == specs.end() || (!known->takesValue && eq != std::string::npos)) return "unknown option " + a;
    if (!known->takesValue) {
      // operator[] creates the empty entry that Has looks for.
      parsed.options[name];
      continue;
    }
    if (eq != std::string::npos) {
      parsed.options[name] = a.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      parsed.options[name] = args[++i];
    } else {
      return known->missingValue;
    }
  }
  return {};
}

const OptionSpec kKindOption{"--kind", true, "--kind needs selector or hxc"};
const OptionSpec kJsonOption{"--json"};

std::optional<int> ParseCommandArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                                    std::string_view help, std::ostream& out, std::ostream& err,
                                    ParsedArgs& parsed) {
  const std::string problem = ParseArgs(args, specs, parsed);
  if (!problem.empty()) return Usage(err, problem, help);
  if (parsed.help) {
    out << help;
    return 0;
  }
  parsed.mode = kModeNone;
  const auto kind = parsed.options.find("--kind");
  if (kind == parsed.options.end()) return std::nullopt;
  if (kind->second == "selector") parsed.mode = kModeSelector;
  if (kind->second == "hxc") parsed.mode = kModeHxc;
  // kModeNone still standing means that neither word matched.
  if (parsed.mode == kModeNone) return Usage(err, "unknown kind " + kind->second, help);
  return std::nullopt;
}

}  // namespace flopdex
