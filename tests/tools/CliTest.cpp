// flopdex-cli as users run it: the real executable, its streams and exit codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "FatImage.h"
#include "SampleStick.h"
#include "SlotFileBytes.h"
#include "TempDir.h"

namespace flopdex::test {
namespace {

ProgramResult Cli(std::vector<std::string> args) {
  args.insert(args.begin(), FLOPDEX_CLI);
  return RunProgram(args);
}

// SELECTOR.ADF: header of three 16-bit values at 168982, 128-byte records from
// 170112 (name 0, first cluster 13, size 17, long name 21).
struct SelectorSlot {
  std::string name;
  std::uint32_t cluster, size;
  std::string longName;
};
std::vector<unsigned char> SelectorFile(unsigned slots, unsigned last, unsigned usage,
                                        const std::vector<SelectorSlot>& records) {
  std::vector<unsigned char> bytes(kAdfImageSize, 0);
  Put16(bytes, kSelectorHeader, slots);
  Put16(bytes, kSelectorHeader + 2, last);
  Put16(bytes, kSelectorHeader + 4, usage);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::size_t at = kSelectorRecords + 128 * i;
    PutText(bytes, at, 12, records[i].name);
    Put32(bytes, at + 13, records[i].cluster);
    Put32(bytes, at + 17, records[i].size);
    PutText(bytes, at + 21, 40, records[i].longName);
  }
  return bytes;
}

// HXCSDFE.CFG: slot count and last index (one byte each) and the usage count
// (16 bits) at 22; pairs of 64-byte records from 1152 (name 0, first cluster
// 13, size 17, description 21).
struct HxcDisk {
  std::string name;
  std::uint32_t cluster, size;
  std::string description;
};
std::vector<unsigned char> HxcCfg(unsigned slots, unsigned last, unsigned usage, const std::vector<HxcDisk>& disks) {
  std::vector<unsigned char> bytes(1152 + 64 * 2 * 16, 0);
  bytes[kHxcHeader] = static_cast<unsigned char>(slots);
  bytes[kHxcHeader + 1] = static_cast<unsigned char>(last);
  Put16(bytes, kHxcHeader + 2, usage);
  for (std::size_t i = 0; i < disks.size(); ++i) {
    const std::size_t at = kHxcRecords + 64 * i;
    PutText(bytes, at, 12, disks[i].name);
    Put32(bytes, at + 13, disks[i].cluster);
    Put32(bytes, at + 17, disks[i].size);
    PutText(bytes, at + 21, 17, disks[i].description);
  }
  return bytes;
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
  // At least the boot sector, the FAT and the root folder; the FAT entries of
  // the sample's 129,022 clusters alone fill 1008 sectors.
  EXPECT_GE(reads, 3u);
  EXPECT_GT(bytes, 1008u * 512u);
}

TEST(CliScan, NoAdfFileIsNotAnError) {
  TempDir dir;
  FatImage img(dir / "plain.img");
  img.AddFile("README.TXT", "x");
  const ProgramResult r = Cli({"scan", img.Path().string()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
}

TEST(CliScan, UnreadableOrRefusedVolumes) {
  TempDir dir;
  FatImage::Options fat16;
  fat16.fatBits = 16;
  fat16.sectorsPerCluster = 0;
  FatImage img(dir / "fat16.img", fat16);
  const std::string missing = (dir / "missing.img").string();

  ProgramResult r = Cli({"scan", missing});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "flopdex-cli: " + missing + ": No such file or directory\n");

  r = Cli({"scan", img.Path().string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("The volume is not FAT32: the 16-bit FAT size (offset 22)"), std::string::npos) << r.err;
  // The last line is the tool's own, on a line of its own.
  EXPECT_TRUE(r.err.ends_with("The device is not ready..\nflopdex-cli: " + img.Path().string() +
                              ": cannot read the volume (The volume is not FAT32)\n"))
      << r.err;
}

TEST(CliSlots, SelectorFileRows) {
  TempDir dir;
  WriteFileBytes(dir / "selector.adf", SelectorFile(3, 1, 5,
                                                    {{"GAME.ADF", 9, 901120, "Game One.adf"},
                                                     {"BIG.ADF", 0x80000001u, 0x80000000u, "Big"}}));
  const ProgramResult r = Cli({"slots", (dir / "selector.adf").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "slots=3 last=1 usage=5\n"
            "001\tGame One.adf\t901120\t9\n"
            "002\tBig\t-2147483648\t2147483649\n");
}

TEST(CliSlots, HxcFileRows) {
  TempDir dir;
  WriteFileBytes(dir / "HxCsdfe.cfg", HxcCfg(3, 2, 513,
                                              {{"DISKA.ADF", 100, 901120, "First disk"},
                                               {"DISKB.ADF", 200, 1000, "Second"},
                                               {"X.ADF", 7, 5, "alone"},
                                               {"", 0, 0, ""}}));
  const ProgramResult r = Cli({"slots", (dir / "HxCsdfe.cfg").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "slots=3 last=2 usage=513\n"
            "001\tDISKA.ADF\t901120\tDISKB.ADF\t1000\t200\tFirst disk\tSecond\t100\n"
            "002\tX.ADF\t5\t\t\t\talone\t\t7\n");
}

TEST(CliSlots, KindOverridesTheName) {
  TempDir dir;
  WriteFileBytes(dir / "backup.bin", SelectorFile(2, 0, 0, {{"A.ADF", 3, 10, "A"}}));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"slots", "--kind", "selector", (dir / "backup.bin").string()},
        std::vector<std::string>{"slots", (dir / "backup.bin").string(), "--kind=selector"}}) {
    const ProgramResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "slots=2 last=0 usage=0\n001\tA\t10\t3\n");
  }
  // The same bytes read as HXCSDFE.CFG give other header values: the kind decides.
  const ProgramResult r = Cli({"slots", "--kind", "hxc", (dir / "backup.bin").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "slots=0 last=0 usage=0\n");
}

TEST(CliSlots, FailedReadGivesTheReadersMessage) {
  TempDir dir;
  // The header counts four slots; the file ends inside the first record.
  std::vector<unsigned char> cut = SelectorFile(5, 1, 0, {});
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

TEST(CliSlots, AFileThatCannotBeASlotFileIsReportedAsSuch) {
  TempDir dir;
  // A stick image's bytes where a SELECTOR.ADF keeps its header.
  std::vector<unsigned char> stick = SelectorFile(0, 38151, 0, {});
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
      {"more slots than a SELECTOR.ADF holds", SelectorFile(1001, 0, 0, {}), "selector", 1,
       "flopdex-cli: FILE: the header counts 1001 slots; the SELECTOR.ADF table holds at most 1000 (slot 0 included): "
       "this is no SELECTOR.ADF file"},
      {"last-used at the count", SelectorFile(3, 3, 0, {{"A.ADF", 3, 10, "A"}, {"B.ADF", 4, 10, "B"}}), "selector", 1,
       "flopdex-cli: FILE: the header's last-used entry 3 lies past its 3 slots: this is no SELECTOR.ADF file"},
      {"the last slot as last-used", SelectorFile(3, 2, 0, {{"A.ADF", 3, 10, "A"}, {"B.ADF", 4, 10, "B"}}), "selector", 0,
       "slots=3 last=2 usage=0"},
      {"an empty table", SelectorFile(0, 0, 0, {}), "selector", 0, "slots=0 last=0 usage=0"},
      {"a SELECTOR.ADF too short for the table", std::vector<unsigned char>(1000, 0), "selector", 1,
       "flopdex-cli: FILE: the file is 1000 bytes, too short for the SELECTOR.ADF table (its slots start at byte 170112)"},
      {"an HXCSDFE.CFG too short for the table", std::vector<unsigned char>(100, 0), "hxc", 1,
       "flopdex-cli: FILE: the file is 100 bytes, too short for the HXCSDFE.CFG table (its slots start at byte 1152)"},
      {"an HXCSDFE.CFG whose last-used is past its slots", HxcCfg(2, 9, 0, {{"A.ADF", 3, 10, "a"}, {}}), "hxc", 1,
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
      {{}, 2, "flopdex-cli: no command given\nUsage: flopdex-cli scan|slots|drives|export|apply ...\ntry --help\n"},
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
      {{"apply", "--help"}, 0, "Usage: flopdex-cli apply [--kind selector|hxc] [--dry-run] TARGET LIST\n\nWrites"},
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
    EXPECT_NE(r.out.find(step), std::string::npos) << step;
  }
}

}  // namespace
}  // namespace flopdex::test
