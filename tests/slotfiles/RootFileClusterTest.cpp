// The slot file's first cluster as the journal's key takes it from the raw
// root folder, checked against mtools on sticks made with mkfs.fat: FAT12,
// FAT16 (records with the low half only) and FAT32 (a root folder of several
// clusters), names in any letter case, and what is no live file of that name.

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "FatImage.h"
#include "Numbered.h"
#include "TempDir.h"
#include "slotfiles/RootFileCluster.h"

namespace flopdex::test {
namespace {

std::uint32_t Lookup(const FatImage& image, std::string_view name) {
  int error = 0;
  const std::unique_ptr<IByteSource> volume = OpenByteSource(image.Path().string(), error);
  EXPECT_TRUE(volume) << error;
  if (!volume) return 0;
  std::array<std::uint8_t, 512> boot{};
  EXPECT_EQ(volume->ReadAt(0, boot.data(), boot.size(), error), ReadStatus::Ok);
  return RootFileFirstCluster(*volume, boot, name);
}

TEST(RootFileCluster, TheRootRecordsClusterOnEveryFatType) {
  struct Case {
    const char* what;
    unsigned fatBits;
    std::uint64_t size;
    std::function<void(FatImage&)> fill;
    const char* asked;
    const char* mtoolsPath;  // whose first cluster is expected; null: 0
  };
  auto many = [](FatImage& image) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 40; ++i) files.push_back({Numbered("F", i, ".BIN"), "f"});
    image.AddFiles("", files);
  };
  const Case cases[] = {
      {"FAT32, after 40 files: the root's third cluster", 32, 64ull << 20,
       [&](FatImage& i) {
         many(i);
         i.AddFile("SELECTOR.ADF", "s");
       },
       "SELECTOR.ADF", "SELECTOR.ADF"},
      {"FAT16", 16, 64ull << 20, [](FatImage& i) { i.AddFiles("", {{"A.BIN", "a"}, {"HXCSDFE.CFG", "h"}}); },
       "HXCSDFE.CFG", "HXCSDFE.CFG"},
      {"FAT12", 12, 8ull << 20, [](FatImage& i) { i.AddFiles("", {{"A.BIN", "a"}, {"HXCSDFE.CFG", "h"}}); },
       "HXCSDFE.CFG", "HXCSDFE.CFG"},
      {"written in lower case, asked in upper case", 32, 64ull << 20,
       [](FatImage& i) { i.AddFile("selector.adf", "s"); }, "SELECTOR.ADF", "selector.adf"},
      {"asked in lower case", 32, 64ull << 20, [](FatImage& i) { i.AddFile("SELECTOR.ADF", "s"); }, "selector.adf",
       "SELECTOR.ADF"},
      {"no such file", 32, 64ull << 20, [](FatImage& i) { i.AddFile("OTHER.ADF", "o"); }, "SELECTOR.ADF", nullptr},
      {"a folder of that name", 32, 64ull << 20, [](FatImage& i) { i.MakeDirs({"SELECTOR.ADF"}); }, "SELECTOR.ADF",
       nullptr},
      {"deleted", 32, 64ull << 20,
       [](FatImage& i) {
         i.AddFile("SELECTOR.ADF", "s");
         i.Delete({"SELECTOR.ADF"});
       },
       "SELECTOR.ADF", nullptr},
      {"only in a subfolder", 16, 64ull << 20,
       [](FatImage& i) {
         i.MakeDirs({"SUB"});
         i.AddFile("SUB/HXCSDFE.CFG", "h");
       },
       "HXCSDFE.CFG", nullptr},
      {"a name that is no 8.3 name", 32, 64ull << 20, [](FatImage& i) { i.AddFile("SELECTOR.ADF", "s"); },
       "SELECTORS.ADF", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FatImage::Options options;
    options.fatBits = c.fatBits;
    options.sizeBytes = c.size;
    options.sectorsPerCluster = c.fatBits == 32 ? 1 : 4;
    FatImage image(dir / "stick.img", options);
    c.fill(image);
    const std::uint32_t expected = c.mtoolsPath ? image.FirstCluster(c.mtoolsPath) : 0;
    if (c.mtoolsPath) {
      ASSERT_GE(expected, 2u);
    }
    EXPECT_EQ(Lookup(image, c.asked), expected);
  }

  // A boot sector that is no sound FAT one gives no cluster.
  TempDir dir;
  FatImage image(dir / "stick.img");
  image.AddFile("SELECTOR.ADF", "s");
  image.WriteByte(13, 3);  // sectors per cluster: no power of two
  EXPECT_EQ(Lookup(image, "SELECTOR.ADF"), 0u);
}

}  // namespace
}  // namespace flopdex::test
