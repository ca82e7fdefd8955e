/*
 * Checks that formatted diagnostics reach the innermost installed sink and arrive whole.
 */
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace flopdex
