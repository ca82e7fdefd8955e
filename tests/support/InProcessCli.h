#pragma once
// flopdex-cli run in the test's own process (RunCli), and what tests read back
// from the sticks it wrote: the slot file as mtools copies it out of an image,
// the slot lines of a list.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FatImage.h"
#include "SlotFileBytes.h"
#include "TempDir.h"
#include "tools/Cli.h"

namespace flopdex::test {

// The journal of saves in a state folder of this test process's own: tests
// that run at once never see each other's saves (their images share a
// volume serial number and label).
class PrivateStateEnvironment final : public testing::Environment {
 public:
  void SetUp() override {
    m_dir = std::make_unique<TempDir>();
    if (const char* old = std::getenv("XDG_STATE_HOME")) m_old = old;
    ::setenv("XDG_STATE_HOME", m_dir->Path().c_str(), 1);
  }
  void TearDown() override {
    if (m_old) {
      ::setenv("XDG_STATE_HOME", m_old->c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
    m_dir.reset();
  }

 private:
  std::unique_ptr<TempDir> m_dir;
  std::optional<std::string> m_old;
};
inline testing::Environment* const kPrivateState = testing::AddGlobalTestEnvironment(new PrivateStateEnvironment);

struct CliRun {
  int exitCode = -1;
  std::string out, err;
};

inline CliRun RunInProcess(const std::vector<std::string>& args, const std::string& input = {},
                           const CliHooks& hooks = {}) {
  std::istringstream in(input);
  std::ostringstream out, err;
  CliRun run;
  run.exitCode = RunCli(args, in, out, err, hooks);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// The slot file as mtools reads it out of an image.
inline Bytes SlotFileOf(const std::filesystem::path& image, const std::string& name) {
  const std::filesystem::path copy = image.parent_path() / ("read-" + name);
  const ProgramResult r = RunProgram({"mcopy", "-n", "-o", "-i", image.string(), "::" + name, copy.string()});
  if (r.exitCode != 0) throw std::runtime_error("mcopy: " + r.err);
  return ReadFileBytes(copy);
}

// The lines of a list that are slots (comments and blank lines left out).
inline std::vector<std::string> SlotLines(const std::string& list) {
  std::vector<std::string> lines;
  std::istringstream in(list);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

}  // namespace flopdex::test
