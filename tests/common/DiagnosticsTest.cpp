#include <gtest/gtest.h>

#include <thread>

#include "common/Diagnostics.h"

namespace flopdex {
namespace {

TEST(Diagnostics, ScopedSinkCapturesAndRestores) {
  CaptureSink outer;
  ScopedDiagnosticSink outerGuard(outer);
  {
    CaptureSink inner;
    ScopedDiagnosticSink innerGuard(inner);
    DiagPrintf("Sector size is %d bytes\n", 512);
    EXPECT_EQ(inner.Text(), "Sector size is 512 bytes\n");
  }
  // The inner guard's scope has ended, so this reaches outer; exact equality also proves that the
  // first message never did.
  DiagPrintf("Error=0x%X", 5u);
  EXPECT_EQ(outer.Text(), "Error=0x5");
}

TEST(Diagnostics, LongTextsAreNotCut) {
  CaptureSink sink;
  ScopedDiagnosticSink guard(sink);
  const std::string long_text(5000, 'x');
  DiagPrintf("%s", long_text.c_str());
  EXPECT_EQ(sink.Text(), long_text);
}

// A thread with a sink of its own writes there alone; the process's sink and
// the other threads' diagnostics stay apart from it.
TEST(Diagnostics, AThreadsOwnSinkTakesItsDiagnosticsOnly) {
  CaptureSink process;
  ScopedDiagnosticSink guard(process);
  CaptureSink own;
  std::thread([&] {
    ScopedThreadDiagnosticSink mine(own);
    DiagPrintf("Reading FATs Data...");
  }).join();
  std::thread([] { DiagPrintf("no sink of its own"); }).join();
  DiagPrintf("window");
  EXPECT_EQ(own.Text(), "Reading FATs Data...");
  EXPECT_EQ(process.Text(), "no sink of its ownwindow");
}

}  // namespace
}  // namespace flopdex
