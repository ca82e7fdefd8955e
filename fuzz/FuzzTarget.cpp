// A libFuzzer target around one entry point of FuzzHarness.h, chosen when the
// target is built (FLOPDEX_FUZZ_ENTRY).

#include <cstddef>
#include <cstdint>

#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  flopdex::fuzz::FLOPDEX_FUZZ_ENTRY(data, size);
  return 0;
}
