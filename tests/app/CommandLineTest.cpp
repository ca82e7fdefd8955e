// The flopdex program's options, run as the real executable: --help and
// --version answer without connecting to a display (over SSH, in scripts);
// anything else on the command line is a usage error.

#include <gtest/gtest.h>

#include "FatImage.h"

namespace flopdex::test {
namespace {

// No display of any kind: a program that tried to open a window here would
// fail to connect and abort.
const std::vector<std::string> kNoDisplay = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};

ProgramResult Flopdex(std::vector<std::string> args, const std::vector<std::string>& env) {
  args.insert(args.begin(), FLOPDEX_PROGRAM);
  return RunProgram(args, env);
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
  struct Case {
    std::vector<std::string> args;
    std::string out;  // the whole output, or for help a part of it
  };
  const std::string help = "Usage: flopdex [options]\n";
  const Case cases[] = {
      {{"--version"}, "flopdex " FLOPDEX_VERSION "\n"},
      {{"-v"}, "flopdex " FLOPDEX_VERSION "\n"},
      // Qt's own options before ours do not stop them, nor are they read as
      // bundles of letters (-platformtheme holds an h, -reverse a v).
      {{"-platformtheme", "gtk3", "-reverse", "--version"}, "flopdex " FLOPDEX_VERSION "\n"},
      {{"--help"}, help},
      {{"-h"}, help},
      {{"--help-all"}, help},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramResult r = Flopdex(c.args, kNoDisplay);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    if (c.out == help) {
      EXPECT_TRUE(r.out.starts_with(help)) << r.out;
      EXPECT_NE(r.out.find("USB floppy emulator"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out, c.out);
    }
  }
}

// With a display (here the offscreen platform), --help-all adds Qt's own
// options, which only QApplication knows.
TEST(CommandLine, HelpAllWithADisplayListsQtOptions) {
  const ProgramResult r = Flopdex({"--help-all"}, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("-platform"), std::string::npos) << r.out;
}

// Usage errors end the program with status 2 before any window opens (the
// offscreen platform stands in for a display here; Qt may print notes of its
// own before the message).
TEST(CommandLine, UnknownOptionsAndArgumentsAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  };
  const Case cases[] = {
      {{"--bogus"}, "flopdex: Unknown option 'bogus'.\n"},
      {{"drive.img"}, "flopdex: no arguments expected: drive.img\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramResult r = Flopdex(c.args, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Usage: flopdex [options]\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace flopdex::test
