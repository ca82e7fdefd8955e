#include "tools/Args.h"

#include <algorithm>

#include "app/core/SlotRows.h"

namespace flopdex {

std::string ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs, ParsedArgs& parsed) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      parsed.help = true;
      return {};
    }
    if (a == "--") {
      parsed.operands.insert(parsed.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (a.size() < 2 || a[0] != '-') {
      parsed.operands.push_back(a);
      continue;
    }
    const auto eq = a.find('=');
    const std::string name = a.substr(0, eq);
    const auto known = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& o) { return o.name == name; });
    if (known == specs.end() || (!known->takesValue && eq != std::string::npos)) return "unknown option " + a;
    if (!known->takesValue) {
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

bool KindMode(const ParsedArgs& parsed, int& mode) {
  mode = kModeNone;
  const auto it = parsed.options.find("--kind");
  if (it == parsed.options.end()) return true;
  if (it->second == "selector") mode = kModeSelector;
  if (it->second == "hxc") mode = kModeHxc;
  return mode != kModeNone;
}

}  // namespace flopdex
