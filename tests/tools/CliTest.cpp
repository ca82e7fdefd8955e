// flopdex-cli as users run it: the real executable, its streams and exit codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "FatImage.h"
#include "JsonDocument.h"
#include "SampleStick.h"
#include "SlotFileBytes.h"
#include "TempDir.h"
#include "common/Text.h"
#include "common/Translate.h"
#include "volume/DriveDevice.h"

namespace flopdex::test {
namespace {

// Runs the command line program as a child process and checks its exit code, standard output and
// standard error. Cli puts the executable's path in front of a test's arguments and returns all
// three in one ProgramResult. Scan tests point it at FAT images, slots tests at raw bytes that
// SelectorFile and HxcCfg lay out and WriteFileBytes stores, and usage tests at bare argument
// lists. Inputs live in a TempDir local to the test, so it must outlive the runs that read from
// it.
ProgramResult Cli(std::vector<std::string> args) {
  args.insert(args.begin(), FLOPDEX_CLI);
  return RunProgram(args);
}

TEST(CliScan, SampleStickRowsInListOrder) {
  TempDir dir;
  SampleStick stick(dir / "stick.img");
  std::string expected;
  for (const auto& r : stick.rows) {
    expected += r.index + "\t" + r.name + "\t" + r.path + "\t" + std::to_string(r.cluster) + "\n";
  }
  const ProgramResult r = Cli({"scan", stick.image.Path().string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Comparing the whole text also catches extra rows, missing rows and a changed order.
  EXPECT_EQ(r.out, expected);
  // Diagnostics go to standard error, never into the rows.
  EXPECT_NE(r.err.find("Reading FATs Data...DONE!\n"), std::string::npos);
  EXPECT_NE(r.err.find("Loading all folder's \"Games\" Sub items..\n"), std::string::npos);
}

TEST(CliScan, StatsLineCountsTheReadsAfterTheSameRows) {
  TempDir dir;
  SampleStick stick(dir / "stick.img");
  const ProgramResult plain = Cli({"scan", stick.image.Path().string()});
  const ProgramResult counted = Cli({"scan", "--stats", stick.image.Path().string()});
  EXPECT_EQ(counted.exitCode, 0) << counted.err;
  EXPECT_EQ(counted.out, plain.out);
  // The same diagnostics, then the line of the counts.
  ASSERT_TRUE(counted.err.starts_with(plain.err)) << counted.err;
  const std::string line = counted.err.substr(plain.err.size());
  unsigned long long reads = 0, bytes = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "flopdex-cli: stats: reads=%llu bytes=%llu\n", &reads, &bytes), 2) << line;
  // At least the boot sector, the FAT's first piece and the root folder; the
  // sample's chains lie in that piece, so the rest of the FAT (its entries of
  // 129,022 clusters fill 1008 sectors) is not read.
  EXPECT_GE(reads, 3u);
  EXPECT_GT(bytes, 512u + CDriveDevice::kFatPieceBytes);
  EXPECT_LT(bytes, 1008u * 512u);
}

TEST(CliScan, NoAdfFileIsNotAnError) {
  TempDir dir;
  FatImage img(dir / "plain.img");
  // One file with another extension, so the empty result comes from filtering and not from an
  // empty root folder.
  img.AddFile("README.TXT", "x");
  const ProgramResult r = Cli({"scan", img.Path().string()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
}

TEST(CliScan, UnreadableOrRefusedVolumes) {
  TempDir dir;
  const std::string missing = (dir / "missing.img").string();
  ProgramResult r = Cli({"scan", missing});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "flopdex-cli: " + missing + ": No such file or directory\n");

  // An exFAT stick (made by mkfs.exfat): the diagnostics' reason, then the
  // tool's one sentence on a line of its own, and no "The device is not ready..".
  const std::filesystem::path exfat = dir / "exfat.img";
  ASSERT_EQ(RunProgram({"truncate", "-s", "64M", exfat.string()}).exitCode, 0);
  const ProgramResult made = RunProgram({"mkfs.exfat", exfat.string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  r = Cli({"scan", exfat.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("The volume cannot be read: the volume is exFAT\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("not ready"), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with("flopdex-cli: " + exfat.string() + ": " + WideToUtf8(FormatText(std::u16string_view(kForeignVolume), {u"exFAT"})) + "\n")) << r.err;
}

TEST(CliSlots, SelectorFileRows) {
  TempDir dir;
  WriteFileBytes(dir / "selector.adf",
                 SelectorImage({{"GAME.ADF", 9, 901120, "Game One.adf"}, {"BIG.ADF", 0x80000001u, 0x80000000u, "Big"}},
                               1, 5));
  const ProgramResult r = Cli({"slots", (dir / "selector.adf").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "slots=3 last=1 usage=5\n"
            "001\tGame One.adf\t901120\t9\n"
            "002\tBig\t-2147483648\t2147483649\n");
}

TEST(CliSlots, HxcFileRows) {
  TempDir dir;
  WriteFileBytes(dir / "HxCsdfe.cfg", HxcFile({{{"DISKA.ADF", 100, 901120, "First disk"}, Disk{"DISKB.ADF", 200, 1000, "Second"}},
                                               {{"X.ADF", 7, 5, "alone"}, std::nullopt}},
                                              2, 513));
  const ProgramResult r = Cli({"slots", (dir / "HxCsdfe.cfg").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "slots=3 last=2 usage=513\n"
            "001\tDISKA.ADF\t901120\tDISKB.ADF\t1000\t200\tFirst disk\tSecond\t100\n"
            "002\tX.ADF\t5\t\t\t\talone\t\t7\n");
}

TEST(CliSlots, KindOverridesTheName) {
  TempDir dir;
  const Bytes backup = SelectorImage({{"A.ADF", 3, 10, "A"}}, 0, 0);
  WriteFileBytes(dir / "backup.bin", backup);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"slots", "--kind", "selector", (dir / "backup.bin").string()},
        std::vector<std::string>{"slots", (dir / "backup.bin").string(), "--kind=selector"}}) {
    const ProgramResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "slots=2 last=0 usage=0\n001\tA\t10\t3\n");
  }
  // The same bytes read as HXCSDFE.CFG give the header at its offsets (the
  // kind decides), where they cannot be an HXCSDFE.CFG table.
  const std::string file = (dir / "backup.bin").string();
  const ProgramResult r = Cli({"slots", "--kind", "hxc", file});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "flopdex-cli: " + file + ": the header's last-used entry " +
                       std::to_string(backup[kHxcHeader + 1]) + " lies past its " +
                       std::to_string(backup[kHxcHeader]) + " slots: this is no HXCSDFE.CFG file\n");
}

TEST(CliSlots, FailedReadGivesTheReadersMessage) {
  TempDir dir;
  // The header counts four slots; the file ends inside the first record.
  Bytes cut = SelectorImage({}, 1, 0, 5u);
  cut.resize(kSelectorRecords + 60);
  WriteFileBytes(dir / "SELECTOR.ADF", cut);
  ProgramResult r = Cli({"slots", (dir / "SELECTOR.ADF").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "flopdex-cli: " + (dir / "SELECTOR.ADF").string() + ": Did not read ADFEntry file\n");

  r = Cli({"slots", (dir / "HXCSDFE.CFG").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "flopdex-cli: " + (dir / "HXCSDFE.CFG").string() + ": Could not open HXCSDFE.CFG\n\nNo such file or directory\n");
}

// --- --json: one document, parsed whole, with the fields of the lines ---------------

using Keys = std::vector<std::string>;

TEST(CliJson, ScanGivesTheRowsOfTheLines) {
  TempDir dir;
  SampleStick stick(dir / "stick.img");
  const ProgramResult r = Cli({"scan", "--json", stick.image.Path().string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const JsonValue doc = ParseJson(r.out);
  EXPECT_EQ(doc.Keys(), (Keys{"source", "files"}));
  EXPECT_EQ(doc["source"].Str(), stick.image.Path().string());
  ASSERT_EQ(doc["files"].Size(), stick.rows.size());
  for (std::size_t i = 0; i < stick.rows.size(); ++i) {
    SCOPED_TRACE(stick.rows[i].name);
    const JsonValue& file = doc["files"][i];
    EXPECT_EQ(file.Keys(), (Keys{"index", "name", "folder", "firstCluster"}));
    EXPECT_EQ(file["index"].Int(), std::stoll(stick.rows[i].index));
    EXPECT_EQ(file["name"].Str(), stick.rows[i].name);
    EXPECT_EQ(file["folder"].Str(), stick.rows[i].path);
    EXPECT_EQ(file["firstCluster"].Int(), stick.rows[i].cluster);
  }

  // A volume without .adf files: an empty list, still one document.
  FatImage plain(dir / "plain.img");
  plain.AddFile("README.TXT", "x");
  const ProgramResult none = Cli({"scan", "--json", plain.Path().string()});
  ASSERT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(ParseJson(none.out)["files"].Size(), 0u);
}

TEST(CliJson, SlotsGiveTheHeaderAndEveryDisk) {
  TempDir dir;
  WriteFileBytes(dir / "SELECTOR.ADF",
                 SelectorImage({{"GAME.ADF", 9, 901120, "Game One.adf"}, {"BIG.ADF", 0x80000001u, 0x80000000u, "Big"}},
                               1, 5));
  WriteFileBytes(dir / "HXCSDFE.CFG", HxcFile({{{"DISKA.ADF", 100, 901120, "First disk"}, Disk{"DISKB.ADF", 200, 1000, "Second"}},
                                               {{"X.ADF", 7, 5, "alone"}, std::nullopt}},
                                              2, 513));
  struct Expected {
    std::string name;
    std::int64_t size, cluster;
    std::string description;  // empty: SELECTOR.ADF, which has none
  };
  struct Case {
    const char* file;
    const char* kind;
    std::int64_t slotCount, lastUsed, usage;
    std::vector<std::pair<Expected, std::optional<Expected>>> slots;
  };
  const Case cases[] = {
      {"SELECTOR.ADF", "selector", 3, 1, 5,
       {{{"Game One.adf", 901120, 9, ""}, std::nullopt},
        {{"Big", 2147483648, 2147483649, ""}, std::nullopt}}},  // sizes and clusters unsigned, as stored
      {"HXCSDFE.CFG", "hxc", 3, 2, 513,
       {{{"DISKA.ADF", 901120, 100, "First disk"}, Expected{"DISKB.ADF", 1000, 200, "Second"}},
        {{"X.ADF", 5, 7, "alone"}, std::nullopt}}},
  };
  auto expectDisk = [](const JsonValue& disk, const Expected& e) {
    Keys keys{"name", "size", "firstCluster"};
    if (!e.description.empty()) keys.push_back("description");
    EXPECT_EQ(disk.Keys(), keys);
    EXPECT_EQ(disk["name"].Str(), e.name);
    EXPECT_EQ(disk["size"].Int(), e.size);
    EXPECT_EQ(disk["firstCluster"].Int(), e.cluster);
    if (!e.description.empty()) {
      EXPECT_EQ(disk["description"].Str(), e.description);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (dir / c.file).string();
    const ProgramResult r = Cli({"slots", "--json", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const JsonValue doc = ParseJson(r.out);
    EXPECT_EQ(doc.Keys(), (Keys{"file", "kind", "slotCount", "lastUsed", "usageCount", "slots"}));
    EXPECT_EQ(doc["file"].Str(), path);
    EXPECT_EQ(doc["kind"].Str(), c.kind);
    EXPECT_EQ(doc["slotCount"].Int(), c.slotCount);
    EXPECT_EQ(doc["lastUsed"].Int(), c.lastUsed);
    EXPECT_EQ(doc["usageCount"].Int(), c.usage);
    ASSERT_EQ(doc["slots"].Size(), c.slots.size());
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
      const JsonValue& slot = doc["slots"][i];
      EXPECT_EQ(slot.Keys(), (Keys{"slot", "diskA", "diskB"}));
      EXPECT_EQ(slot["slot"].Int(), static_cast<std::int64_t>(i + 1));
      expectDisk(slot["diskA"], c.slots[i].first);
      if (c.slots[i].second) {
        expectDisk(slot["diskB"], *c.slots[i].second);
      } else {
        EXPECT_TRUE(slot["diskB"].IsNull());
      }
    }
  }
}

TEST(CliSlots, AFileThatCannotBeASlotFileIsReportedAsSuch) {
  TempDir dir;
  // A stick image's bytes where a SELECTOR.ADF keeps its header.
  const Bytes stick = SelectorImage({}, 38151, 0, 0u);
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* kind;
    int exitCode;
    std::string firstLine;  // of standard output (exit 0) or standard error; FILE for the file's path
  };
  const Case cases[] = {
      {"a stick image read as SELECTOR.ADF", stick, "selector", 1,
       "flopdex-cli: FILE: the header's last-used entry 38151 lies past its 0 slots: this is no SELECTOR.ADF file"},
      {"more slots than a SELECTOR.ADF holds", SelectorImage({}, 0, 0, 1001u), "selector", 1,
       "flopdex-cli: FILE: the header counts 1001 slots; the SELECTOR.ADF table holds at most 1000 (slot 0 included): "
       "this is no SELECTOR.ADF file"},
      {"last-used at the count", SelectorImage({{"A.ADF", 3, 10, "A"}, {"B.ADF", 4, 10, "B"}}, 3, 0), "selector", 1,
       "flopdex-cli: FILE: the header's last-used entry 3 lies past its 3 slots: this is no SELECTOR.ADF file"},
      {"the last slot as last-used", SelectorImage({{"A.ADF", 3, 10, "A"}, {"B.ADF", 4, 10, "B"}}, 2, 0), "selector", 0,
       "slots=3 last=2 usage=0"},
      {"an empty table", SelectorImage({}, 0, 0, 0u), "selector", 0, "slots=0 last=0 usage=0"},
      {"a SELECTOR.ADF too short for the table", std::vector<unsigned char>(1000, 0), "selector", 1,
       "flopdex-cli: FILE: the file is 1000 bytes, too short for the SELECTOR.ADF table (its slots start at byte 170112)"},
      {"an HXCSDFE.CFG too short for the table", std::vector<unsigned char>(100, 0), "hxc", 1,
       "flopdex-cli: FILE: the file is 100 bytes, too short for the HXCSDFE.CFG table (its slots start at byte 1152)"},
      {"an HXCSDFE.CFG whose last-used is past its slots", HxcFile({{{"A.ADF", 3, 10, "a"}, std::nullopt}}, 9, 0), "hxc", 1,
       "flopdex-cli: FILE: the header's last-used entry 9 lies past its 2 slots: this is no HXCSDFE.CFG file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = (dir / "table.bin").string();
    WriteFileBytes(file, c.bytes);
    const ProgramResult r = Cli({"slots", "--kind", c.kind, file});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const std::string& text = c.exitCode == 0 ? r.out : r.err;
    std::string expected = c.firstLine;
    if (const std::size_t at = expected.find("FILE"); at != std::string::npos) expected.replace(at, 4, file);
    EXPECT_EQ(text.substr(0, text.find('\n')), expected);
    if (c.exitCode != 0) {
      EXPECT_EQ(r.out, "");
    }
  }
}

TEST(CliUsage, HelpAndBadUsage) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* start;  // of standard output (help) or standard error (usage errors)
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: flopdex-cli scan SOURCE\n"},
      {{"scan", "--help"}, 0, "Usage: flopdex-cli scan SOURCE\n\nReads"},
      {{"slots", "--help"}, 0, "Usage: flopdex-cli slots [--kind selector|hxc] FILE\n\nPrints"},
      {{"--version"}, 0, "flopdex-cli " FLOPDEX_VERSION "\n"},
      {{}, 2, "flopdex-cli: no command given\nUsage: flopdex-cli scan|slots|drives|export|apply|recover|backups|restore ...\ntry --help\n"},
      {{"list"}, 2, "flopdex-cli: unknown command list\n"},
      {{"scan"}, 2, "flopdex-cli: scan takes one SOURCE\n"},
      {{"scan", "a.img", "b.img"}, 2, "flopdex-cli: scan takes one SOURCE\n"},
      {{"scan", "--fast", "a.img"}, 2, "flopdex-cli: unknown option --fast\n"},
      {{"slots"}, 2, "flopdex-cli: slots takes one FILE\nUsage: flopdex-cli slots [--kind selector|hxc] FILE\ntry --help\n"},
      {{"slots", "x.cfg", "--kind"}, 2, "flopdex-cli: --kind needs selector or hxc\n"},
      {{"slots", "--kind", "gotek", "x.cfg"}, 2, "flopdex-cli: unknown kind gotek\n"},
      {{"slots", "notes.txt"}, 2, "flopdex-cli: cannot tell the kind of notes.txt from its name; give --kind\n"},
      {{"drives", "--help"}, 0, "Usage: flopdex-cli drives\n\nPrints the drives"},
      {{"export", "-h"}, 0, "Usage: flopdex-cli export [--kind selector|hxc] TARGET\n\nPrints"},
      {{"apply", "--help"}, 0, "Usage: flopdex-cli apply [--kind selector|hxc] [--dry-run] [--fix-names] [--allow-empty] TARGET LIST\n\nWrites"},
      {{"drives", "E"}, 2, "flopdex-cli: drives takes no operand\n"},
      {{"drives", "--dry-run"}, 2, "flopdex-cli: unknown option --dry-run\n"},
      {{"export"}, 2, "flopdex-cli: export takes one TARGET\n"},
      {{"export", "--kind=gotek", "E"}, 2, "flopdex-cli: unknown kind gotek\n"},
      {{"apply", "E"}, 2, "flopdex-cli: apply takes a TARGET and a LIST\n"},
      {{"apply", "--dry-run=yes", "E", "-"}, 2, "flopdex-cli: unknown option --dry-run=yes\n"},
      {{"scan", "--json=1", "a.img"}, 2, "flopdex-cli: unknown option --json=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramResult r = Cli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    const std::string& text = c.exitCode == 0 ? r.out : r.err;
    EXPECT_TRUE(text.starts_with(c.start)) << text;
    EXPECT_EQ(c.exitCode == 0 ? r.err : r.out, "");
    if (c.exitCode == 2) {
      // A usage error: the problem, one usage line of the command, where the help is.
      const std::string usage = text.substr(text.find('\n') + 1);
      EXPECT_TRUE(usage.starts_with(c.args.empty() || c.args[0] == "list" ? "Usage: flopdex-cli scan|slots|"
                                                                        : "Usage: flopdex-cli " + c.args[0]))
          << text;
      EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 2) << text;
      EXPECT_TRUE(usage.ends_with("\ntry --help\n")) << text;
    }
  }
}

TEST(CliUsage, HelpShowsARoundTrip) {
  const ProgramResult r = Cli({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* step : {"flopdex-cli export E: > slots.txt\n", "flopdex-cli apply --dry-run E: slots.txt\n",
                           "flopdex-cli apply E: slots.txt\n"}) {
    // Each step is searched for separately, so the test proves the three commands are present but
    // not their order.
    EXPECT_NE(r.out.find(step), std::string::npos) << step;
  }
}

}  // namespace
}  // namespace flopdex::test
