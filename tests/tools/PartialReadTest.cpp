// Folders whose chain breaks part-way, on a stick made by mkfs.fat and mtools:
// what scan and export list of them, the diagnostics, the warning line and
// the exit status that tells a list with gaps from a whole one.

#include <gtest/gtest.h>

#include <functional>

#include "FatImage.h"
#include "InProcessCli.h"
#include "Numbered.h"
#include "SlotFileBytes.h"
#include "TempDir.h"

namespace flopdex::test {
namespace {

std::string Corrupted(const std::string& folder) {
  return "The folder \"" + folder + "\" is probably corrupted, because no data was found on this folder\n";
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The "FOLDER PATH + FILE NAME" of each row scan printed.
std::vector<std::string> ScanRows(const std::string& out) {
  std::vector<std::string> rows;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    at = end == std::string::npos ? out.size() : end + 1;
    const std::size_t name = line.find('\t') + 1;
    const std::size_t path = line.find('\t', name) + 1;
    const std::size_t cluster = line.find('\t', path);
    rows.push_back(line.substr(path, cluster - path) + line.substr(name, path - 1 - name));
  }
  return rows;
}

// The stick of every case:
//   GAMES/  G10.ADF ... G29.ADF: ".", ".." and 14 files in its first cluster
//           of 512 bytes, the 6 others and the end record in its second
//   DEMOS/  DEMO.ADF (one cluster)
//   SMALL/  S.ADF (one cluster)
//   SELECTOR.ADF: GAMES/G11.ADF, GAMES/G28.ADF, DEMOS/DEMO.ADF
TEST(CliPartialRead, BrokenFoldersKeepWhatTheyReadAndTheListSaysItHasGaps) {
  TempDir dir;
  FatImage img(dir / "stick.img");
  img.MakeDirs({"GAMES", "DEMOS", "SMALL"});
  std::vector<std::pair<std::string, std::string>> games;
  for (int i = 0; i < 20; ++i) games.push_back({Numbered("G", 10 + i, ".ADF"), "g"});
  img.AddFiles("GAMES", games);
  img.AddFiles("DEMOS", {{"DEMO.ADF", "d"}});
  img.AddFiles("SMALL", {{"S.ADF", "s"}});
  const std::vector<std::uint32_t> gamesChain = img.Chain("GAMES");
  ASSERT_EQ(gamesChain.size(), 2u);
  const std::uint32_t demos = img.FirstCluster("DEMOS");
  const std::uint32_t small = img.FirstCluster("SMALL");
  const std::uint32_t g11 = img.FirstCluster("GAMES/G11.ADF");
  const std::uint32_t g28 = img.FirstCluster("GAMES/G28.ADF");
  const std::uint32_t demo = img.FirstCluster("DEMOS/DEMO.ADF");
  const Bytes selector = SelectorImage({{"G11.ADF", g11, 1}, {"G28.ADF", g28, 1}, {"DEMO.ADF", demo, 1}}, 0, 1);
  img.AddFile("SELECTOR.ADF", std::string(selector.begin(), selector.end()));
  const std::uint32_t pastTheLast = img.Geometry().ClusterCount() + 2;
  const std::vector<std::uint8_t> pristine = img.ReadBytes(0, img.Geometry().ClusterOffset(small + 1));

  std::vector<std::string> gamesFirst, gamesAll;
  for (int i = 0; i < 20; ++i) {
    gamesAll.push_back("ROOT\\GAMES\\" + games[static_cast<std::size_t>(i)].first);
    if (i < 14) gamesFirst.push_back(gamesAll.back());
  }
  auto rows = [](std::vector<std::string> games, bool demo) {
    if (demo) games.push_back("ROOT\\DEMOS\\DEMO.ADF");
    games.push_back("ROOT\\SMALL\\S.ADF");
    games.push_back("ROOT\\SELECTOR.ADF");
    return games;
  };
  const std::string lostG28 = "?" + std::to_string(g28) + ":G28.ADF";
  const std::string lostDemo = "?" + std::to_string(demo) + ":DEMO.ADF";
  const std::string one = "1 folder of this stick could not be read: the image list is incomplete";
  const std::string two = "2 folders of this stick could not be read: the image list is incomplete";

  struct Case {
    const char* what;
    std::function<void(FatImage&)> damage;
    std::vector<std::string> rows;      // what scan lists
    std::vector<std::string> corrupted;  // the folders whose diagnostic says so
    std::string warning;                // the line on standard error; empty: none
    int status;                         // of scan and of export
    std::vector<std::string> slots;     // what export lists
  };
  const Case cases[] = {
      {"as written", [](FatImage&) {}, rows(gamesAll, true), {}, "", 0,
       {"GAMES/G11.ADF", "GAMES/G28.ADF", "DEMOS/DEMO.ADF"}},
      {"GAMES's link a cluster past the last: its first cluster is kept",
       [&](FatImage& i) { i.SetFatEntry(gamesChain[0], pastTheLast); }, rows(gamesFirst, true), {"GAMES"}, one, 5,
       {"GAMES/G11.ADF", lostG28, "DEMOS/DEMO.ADF"}},
      {"GAMES's second cluster marked bad: its first cluster is kept",
       [&](FatImage& i) { i.SetFatEntry(gamesChain[1], 0x0FFFFFF7); }, rows(gamesFirst, true), {"GAMES"}, one, 5,
       {"GAMES/G11.ADF", lostG28, "DEMOS/DEMO.ADF"}},
      {"GAMES's first cluster free: nothing of it",
       [&](FatImage& i) { i.SetFatEntry(gamesChain[0], 0); }, rows({}, true), {"GAMES"}, one, 5,
       {"?" + std::to_string(g11) + ":G11.ADF", lostG28, "DEMOS/DEMO.ADF"}},
      {"GAMES broken after its first cluster and DEMOS free: two folders",
       [&](FatImage& i) {
         i.SetFatEntry(gamesChain[1], 0);
         i.SetFatEntry(demos, 0);
       },
       rows(gamesFirst, false), {"GAMES", "DEMOS"}, two, 5, {"GAMES/G11.ADF", lostG28, lostDemo}},
      {"SMALL's end mark a cluster past the last: its end record was read, nothing is missing",
       [&](FatImage& i) { i.SetFatEntry(small, pastTheLast); }, rows(gamesAll, true), {"SMALL"}, "", 0,
       {"GAMES/G11.ADF", "GAMES/G28.ADF", "DEMOS/DEMO.ADF"}},
  };
  const std::string path = img.Path().string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    img.WriteBytes(0, pristine);
    c.damage(img);

    const CliRun scan = RunInProcess({"scan", path});
    EXPECT_EQ(scan.exitCode, c.status) << scan.err;
    EXPECT_EQ(ScanRows(scan.out), c.rows);
    for (const char* folder : {"GAMES", "DEMOS", "SMALL"}) {
      const bool said = std::find(c.corrupted.begin(), c.corrupted.end(), folder) != c.corrupted.end();
      EXPECT_EQ(Contains(scan.err, Corrupted(folder)), said) << folder << "\n" << scan.err;
    }
    // The warning is the last line, after the diagnostics.
    if (c.warning.empty()) {
      EXPECT_FALSE(Contains(scan.err, "could not be read")) << scan.err;
    } else {
      EXPECT_TRUE(scan.err.ends_with("flopdex-cli: " + path + ": " + c.warning + "\n")) << scan.err;
    }

    const CliRun exported = RunInProcess({"export", path});
    EXPECT_EQ(exported.exitCode, c.status) << exported.err;
    EXPECT_EQ(SlotLines(exported.out), c.slots);
    // The volume's diagnostics stay hidden; the warning names the slot file.
    EXPECT_FALSE(Contains(exported.err, "probably corrupted")) << exported.err;
    EXPECT_EQ(exported.err, c.warning.empty() ? "" : "flopdex-cli: " + path + ": SELECTOR.ADF: " + c.warning + "\n");
  }
}

}  // namespace
}  // namespace flopdex::test
