// Compiled into every test program: each test process keeps the program's
// state (the journal of saves and the backups of tables) in a folder of its
// own, empty at the start and removed at the end. A save that one test cuts on
// purpose is then never found by another test that loads a stick of the same
// identity (the fixtures share one volume serial), whatever order the tests
// run in, and nothing reaches the real home. Programs that a test starts
// inherit the folder; tests of the journal still point it where they like.

#include <cstdlib>

#include "TempDir.h"

namespace {

struct PrivateStateHome {
  flopdex::test::TempDir dir;
  PrivateStateHome() {
    ::setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
    ::setenv("LOCALAPPDATA", dir.Path().c_str(), 1);
  }
};

const PrivateStateHome kPrivateStateHome;

}  // namespace
