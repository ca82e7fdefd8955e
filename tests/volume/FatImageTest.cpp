// The fixture builder itself: its readings of mtools and of the boot sector
// are what every volume and tree test compares against.

#include <gtest/gtest.h>

#include <system_error>

#include "FatImage.h"
#include "TempDir.h"

namespace flopdex::test {
namespace {

TEST(FatImageTest, SmallFat32LayoutAsDocumented) {
  TempDir dir;
  FatImage img(dir / "a.img");
  const FatGeometry g = img.Geometry();
  EXPECT_EQ(g.bytesPerSector, 512u);
  EXPECT_EQ(g.sectorsPerCluster, 1u);
  EXPECT_EQ(g.reservedSectors, 32u);
  EXPECT_EQ(g.fatCount, 2u);
  EXPECT_EQ(g.rootCluster, 2u);
  EXPECT_GE(g.ClusterCount(), 65525u);
  EXPECT_EQ(img.Chain(""), (std::vector<std::uint32_t>{2}));
}

TEST(FatImageTest, FragmentedChainIsParsedInOrder) {
  TempDir dir;
  FatImage img(dir / "a.img");
  img.AddFiles("", {{"first.bin", std::string(1024, 'a')}, {"second.bin", "b"}});
  const std::uint32_t hole = img.FirstCluster("first.bin");
  img.Delete({"first.bin"});
  img.ForgetFreeHint();
  img.AddFile("third.bin", std::string(4 * 512, 'c'));
  const auto chain = img.Chain("third.bin");
  ASSERT_EQ(chain.size(), 4u);
  // The two freed clusters are reused first, then the chain jumps past second.bin.
  EXPECT_EQ(chain[0], hole);
  EXPECT_EQ(chain[1], hole + 1);
  EXPECT_GT(chain[2], img.FirstCluster("second.bin"));
  // The FAT links the clusters the same way.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) EXPECT_EQ(img.FatEntry(chain[i]), chain[i + 1]);
  EXPECT_EQ(img.FatEntry(chain.back()) & 0x0FFFFFFF, 0x0FFFFFFFu);
}

TEST(FatImageTest, FindsRecordsAndPatchesClusters) {
  TempDir dir;
  FatImage img(dir / "a.img");
  img.MakeDirs({"GAMES"});
  img.AddFiles("GAMES", {{"GAME.ADF", "x"}, {"empty.adf", ""}});
  const std::uint32_t c = img.FirstCluster("GAMES/GAME.ADF");
  const std::uint64_t at = img.FindRecordByCluster("GAMES", c);
  EXPECT_EQ(at, img.FindRecordByName("GAMES", "GAME    ADF"));
  EXPECT_EQ(img.FirstCluster("GAMES/empty.adf"), 0u);
  SetRecordCluster(img, at, 0x00011234);
  const auto rec = img.ReadBytes(at, 32);
  EXPECT_EQ(rec[20], 0x01);
  EXPECT_EQ(rec[21], 0x00);
  EXPECT_EQ(rec[26], 0x34);
  EXPECT_EQ(rec[27], 0x12);
  EXPECT_THROW(img.FindRecordByName("GAMES", "MISSING    "), std::runtime_error);
  EXPECT_THROW(img.Chain("nothing/here"), std::runtime_error);
}

TEST(FatImageTest, RunProgramSeparatesStreamsAndExitCode) {
  const ProgramResult r = RunProgram({"sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_EQ(r.exitCode, 3);
}

TEST(FatImageTest, RunProgramPassesArgumentsAndEnvironmentUnchanged) {
  // Blanks, quotes and backslashes in every position, empty and non-ASCII
  // arguments: on Windows each goes through a command line and back.
  const std::vector<std::string> arguments = {
      "plain", "two words", "", "quote \" inside", "\"", "back\\slash\\", "ends in two\\\\", "\\\"",
      "tab\there", "\u00dcber Spiel.adf", "'single'", "$HOME *"};
  std::vector<std::string> argv = {"sh", "-c", "printf '%s|' \"$@\"; printf '%s' \"$FLOPDEX_PROBE\" >&2", "sh"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const ProgramResult r = RunProgram(argv, {"FLOPDEX_PROBE=set by the test=yes"});
  std::string expected;
  for (const auto& a : arguments) expected += a + "|";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "set by the test=yes");
  EXPECT_EQ(r.exitCode, 0);
}

TEST(FatImageTest, RunProgramTakesMoreThanAPipeHoldsOnBothStreams) {
  // Far more than a pipe holds on each stream, the error stream written first.
  const ProgramResult r =
      RunProgram({"sh", "-c", "head -c 1000000 /dev/zero | tr '\\0' e >&2; head -c 1000000 /dev/zero | tr '\\0' o"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string(1000000, 'o'));
  EXPECT_EQ(r.err, std::string(1000000, 'e'));
}

TEST(FatImageTest, MissingProgramCannotBeStarted) {
  EXPECT_THROW(RunProgram({"flopdex-no-such-program"}), std::system_error);
}

TEST(FatImageTest, ToolsReadTheFilesThatToolPathNames) {
  TempDir dir;
  const auto file = dir.Path() / std::filesystem::path(u"\u00dcber Spiel.adf");
  WriteFileBytes(file, {'a', 'd', 'f'});
  const ProgramResult r = RunProgram({"cat", ToolPath(file)});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "adf");
}

}  // namespace
}  // namespace flopdex::test
