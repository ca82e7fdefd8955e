// The inputs the fuzz targets found (fuzz/regressions/<target>/), replayed
// through the same entry points in this build, so that the suite keeps every
// fix also where clang and libFuzzer are not at hand. A broken rule aborts
// with its reason on standard error. Every target has its folder, and none is
// empty: a replay of nothing would pass whatever the program does.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "FuzzHarness.h"

namespace flopdex::test {
namespace {

namespace fs = std::filesystem;

void Replay(const std::string& target, void (*entry)(const std::uint8_t*, std::size_t)) {
  const fs::path folder = fs::path(FLOPDEX_FUZZ_REGRESSIONS) / target;
  ASSERT_TRUE(fs::is_directory(folder)) << folder << " is missing";
  int replayed = 0;
  for (const auto& file : fs::directory_iterator(folder)) {
    SCOPED_TRACE(file.path().string());
    std::ifstream in(file.path(), std::ios::binary);
    ASSERT_TRUE(in.is_open());
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    entry(bytes.data(), bytes.size());
    ++replayed;
  }
  EXPECT_GT(replayed, 0) << folder << " holds no input";
}

TEST(FuzzRegressionTest, Volumes) { Replay("volume", fuzz::FuzzVolume); }
TEST(FuzzRegressionTest, Folders) { Replay("folder", fuzz::FuzzFolder); }
TEST(FuzzRegressionTest, SlotFiles) { Replay("slotfile", fuzz::FuzzSlotFile); }
TEST(FuzzRegressionTest, SlotLists) { Replay("slotlist", fuzz::FuzzSlotList); }

}  // namespace
}  // namespace flopdex::test
