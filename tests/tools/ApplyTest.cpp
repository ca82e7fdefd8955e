// flopdex-cli's export and apply on sticks made with mkfs.fat and mtools: the
// round trip writes the bytes that were there, an edited list gives the table
// the window saves for the same edits, every refusal leaves the stick as it
// was, and an image is written only inside its slot file's clusters. The tool
// runs in this process (RunCli), so that a test can change the stick between
// the read and the write; a stick mounted with fusefat is found through this
// system's mount table, as the tool finds it when users run it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "EditorRig.h"
#include "FatImage.h"
#include "FuseMount.h"
#include "JsonDocument.h"
#include "InProcessCli.h"
#include "SlotFileBytes.h"
#include "TempDir.h"
#include "app/core/SlotListEditor.h"
#include "common/Text.h"
#include "drives/DriveTable.h"
#include "tools/Cli.h"
#include "tree/FilesTable.h"

namespace flopdex::test {
namespace {

namespace fs = std::filesystem;

// Letters for drives stay out of the user's letters file.
const testing::Environment* const kRuntime = testing::AddGlobalTestEnvironment(new RuntimeDirEnvironment);

// Offsets where two files of the same size differ (cmp -l; 0-based).
std::vector<std::uint64_t> ChangedOffsets(const fs::path& a, const fs::path& b) {
  const ProgramResult r = RunProgram({"cmp", "-l", a.string(), b.string()});
  EXPECT_TRUE(r.exitCode == 0 || (r.exitCode == 1 && r.err.empty())) << r.err;
  std::vector<std::uint64_t> offsets;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) offsets.push_back(std::stoull(line) - 1);
  return offsets;
}

// A copy of the image to compare with later.
fs::path Keep(const fs::path& image) {
  const fs::path copy = image.parent_path() / ("kept-" + image.filename().string());
  fs::copy_file(image, copy, fs::copy_options::overwrite_existing);
  return copy;
}

std::string NameOf(int mode) { return mode == kModeHxc ? "HXCSDFE.CFG" : "SELECTOR.ADF"; }

// An edited export as a user leaves it for apply: its closing line counts the
// slot lines it holds now.
std::string Closed(const std::string& list) {
  std::string text;
  std::size_t slots = 0;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("# end: ")) continue;
    if (!line.empty() && line[0] != '#') ++slots;
    text += line + "\n";
  }
  return text + "# end: " + std::to_string(slots) + " slots\n";
}

// One stick for every test: images in two folders (one name twice), an empty
// image, and a slot table over three of them and a disk that is gone.
//   SELECTOR.ADF: Quiet Harbour (GAMES), Lantern Keep, Copper Bars, GONE.ADF,
//                 Empty (no cluster: found by its name); last-used 2, usage 7.
//   HXCSDFE.CFG:  Quiet Harbour + Lantern Keep, Copper Bars, GONE.ADF;
//                 last-used 1, usage 9; its file ends `spare` record pairs
//                 after the table.
struct Stick {
  static constexpr std::uint32_t kGoneCluster = 99999;

  static FatImage::Options Small() {
    FatImage::Options options;
    options.sizeBytes = 40ull << 20;
    options.label = "GOTEK";
    return options;
  }
  Stick(const fs::path& path, int mode, std::size_t spare = 2) : image(path, Small()) {
    image.MakeDirs({"GAMES", "DEMOS"});
    image.AddFiles("GAMES", {{"Quiet Harbour.adf", std::string(1000, 'q')},
                             {"Lantern Keep.adf", std::string(2000, 'l')},
                             {"Empty.adf", ""}});
    image.AddFiles("DEMOS", {{"Copper Bars.adf", std::string(3000, 'c')},
                             {"Quiet Harbour.adf", std::string(1500, 'h')}});
    image.AddFiles("", {{"Zed.adf", std::string(4000, 'z')}});
    const Disk quiet{"Quiet Harbour.adf", image.FirstCluster("GAMES/Quiet Harbour.adf"), 1000};
    const Disk lantern{"Lantern Keep.adf", image.FirstCluster("GAMES/Lantern Keep.adf"), 2000};
    const Disk copper{"Copper Bars.adf", image.FirstCluster("DEMOS/Copper Bars.adf"), 3000};
    const Disk gone{"GONE.ADF", kGoneCluster, 5};
    if (mode == kModeSelector) {
      Bytes file = SelectorImage({quiet, lantern, copper, gone, Disk{"Empty.adf", 0, 0}}, 2, 7);
      Unshown(file, kSelectorRecords, 5, true);
      image.AddFile("SELECTOR.ADF", std::string(file.begin(), file.end()));
    } else {
      Bytes file = HxcFile({{quiet, lantern}, {copper, std::nullopt}, {gone, std::nullopt}}, 1, 9, spare);
      Unshown(file, kHxcRecords, 3, false);
      image.AddFile("HXCSDFE.CFG", std::string(file.begin(), file.end()));
    }
  }
  // Bytes of the slots that no list shows, as another writer may leave them:
  // the end of every record (reserved bytes) and, in SELECTOR.ADF, a short
  // name that is not the start of the shown name.
  static void Unshown(Bytes& file, std::size_t records, std::size_t slots, bool selector) {
    for (std::size_t at = records; at < records + 128 * slots; at += 64) {
      for (std::size_t i = at + 60; i < at + 64; ++i) file[i] = 0xA5;
      if (selector && (at - records) % 128 == 0) PutText(file, at, 12, "OLD~1.ADF");
    }
  }
  FatImage image;
};


// --- Round trip ------------------------------------------------------------------

// export --json gives the table of the list: the target as the tool names it
// (an image: "IMAGE: SLOT FILE"; a mounted stick: "E:\SLOT FILE"), the header
// values, and per slot each disk's path as the list writes it (null for a disk
// whose cluster names no .adf file, "?CLUSTER:NAME" in the list), its stored
// name (HXCSDFE.CFG keeps 12 bytes of it), cluster and size.
void ExpectJsonOfTheSameTable(const CliRun& run, const std::string& image, bool mounted, int mode,
                              const std::vector<std::string>& lines) {
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const JsonValue doc = ParseJson(run.out);
  EXPECT_EQ(doc.Keys(), (std::vector<std::string>{"target", "slotFile", "lastUsed", "usageCount", "slots"}));
  if (mounted) {
    EXPECT_EQ(doc["target"].Str().substr(1), ":\\" + NameOf(mode));
  } else {
    EXPECT_EQ(doc["target"].Str(), image + ": " + NameOf(mode));
  }
  EXPECT_EQ(doc["slotFile"].Str(), NameOf(mode));
  EXPECT_EQ(doc["lastUsed"].Int(), mode == kModeSelector ? 2 : 1);
  EXPECT_EQ(doc["usageCount"].Int(), mode == kModeSelector ? 7 : 9);
  ASSERT_EQ(doc["slots"].Size(), lines.size()) << run.out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const JsonValue& slot = doc["slots"][i];
    EXPECT_EQ(slot["slot"].Int(), static_cast<std::int64_t>(i + 1));
    const std::size_t tab = lines[i].find('\t');
    const std::vector<std::string> disks =
        tab == std::string::npos ? std::vector<std::string>{lines[i]}
                                 : std::vector<std::string>{lines[i].substr(0, tab), lines[i].substr(tab + 1)};
    EXPECT_EQ(slot["diskB"].IsNull(), disks.size() == 1) << lines[i];
    for (std::size_t d = 0; d < disks.size(); ++d) {
      const JsonValue& disk = slot[d == 0 ? "diskA" : "diskB"];
      EXPECT_EQ(disk.Keys(), (std::vector<std::string>{"path", "storedName", "firstCluster", "size"}));
      if (disks[d].starts_with("?")) {
        EXPECT_TRUE(disk["path"].IsNull()) << disks[d];
        EXPECT_EQ(disks[d], std::string("?").append(std::to_string(disk["firstCluster"].Int())).append(":").append(
                                disk["storedName"].Str()));
      } else {
        EXPECT_EQ(disk["path"].Str(), disks[d]);
        EXPECT_TRUE(disks[d].substr(disks[d].rfind('/') + 1).starts_with(disk["storedName"].Str())) << disks[d];
        EXPECT_GE(disk["size"].Int(), 0);
      }
    }
  }
}

TEST(CliApply, ExportThenApplyOfTheSameListWritesTheSameBytes) {
  for (const int mode : {kModeSelector, kModeHxc}) {
    for (const bool mounted : {false, true}) {
      SCOPED_TRACE(NameOf(mode) + (mounted ? " mounted" : " image"));
      if (mounted && !FuseAvailable()) continue;
      TempDir dir;
      Stick stick(dir / "stick.img", mode);
      const fs::path before = Keep(stick.image.Path());
      const Bytes tableBefore = SlotFileOf(stick.image.Path(), NameOf(mode));
      std::unique_ptr<FuseMount> mount;
      std::string target = stick.image.Path().string();
      if (mounted) {
        mount = std::make_unique<FuseMount>(stick.image.Path(), dir / "stick");
        ASSERT_TRUE(mount->Mounted()) << mount->Error();
        target = mount->MountPoint().string();
      }
      const CliRun exported = RunInProcess({"export", target});
      ASSERT_EQ(exported.exitCode, 0) << exported.err;
      // Paths from the root folder; the disk that is gone keeps its cluster and name.
      const std::vector<std::string> expected =
          mode == kModeSelector
              ? std::vector<std::string>{"GAMES/Quiet Harbour.adf", "GAMES/Lantern Keep.adf", "DEMOS/Copper Bars.adf",
                                         "?99999:GONE.ADF", "GAMES/Empty.adf"}
              : std::vector<std::string>{"GAMES/Quiet Harbour.adf\tGAMES/Lantern Keep.adf", "DEMOS/Copper Bars.adf",
                                         "?99999:GONE.ADF"};
      EXPECT_EQ(SlotLines(exported.out), expected);
      EXPECT_NE(exported.out.find(mode == kModeSelector ? "# last-used: 2\n# usage: 7\n" : "# last-used: 1\n# usage: 9\n"),
                std::string::npos)
          << exported.out;
      ExpectJsonOfTheSameTable(RunInProcess({"export", "--json", target}), stick.image.Path().string(), mounted, mode,
                               expected);

      const CliRun applied = RunInProcess({"apply", target, "-"}, exported.out);
      ASSERT_EQ(applied.exitCode, 0) << applied.err;
      mount.reset();
      EXPECT_EQ(SlotFileOf(stick.image.Path(), NameOf(mode)), tableBefore);
      // Written in place, the image is the same to the byte. (A file system
      // that writes through a mount may stamp the file's record, so a mounted
      // stick is compared by its slot file.)
      if (!mounted) {
        EXPECT_EQ(ChangedOffsets(before, stick.image.Path()), std::vector<std::uint64_t>{});
      }
    }
  }
}

// A FAT16 stick (2 KiB clusters) whose SELECTOR.ADF lies in pieces: written
// into the gap a deleted file left, then on past the files after it.
TEST(CliApply, Fat16StickRoundTripsAndNamesItsSixteenBitClusters) {
  TempDir dir;
  FatImage::Options options;
  options.fatBits = 16;
  options.sectorsPerCluster = 4;
  options.label = "GOTEK";
  FatImage image(dir / "fat16.img", options);
  image.MakeDirs({"GAMES"});
  image.AddFiles("", {{"GAP.BIN", std::string(6000, 'g')}, {"AFTER.BIN", "a"}});
  image.AddFiles("GAMES", {{"Quiet Harbour.adf", std::string(1000, 'q')}, {"tiny.adf", std::string(2000, 't')}});
  image.Delete({"GAP.BIN"});
  const Disk quiet{"Quiet Harbour.adf", image.FirstCluster("GAMES/Quiet Harbour.adf"), 1000};
  const Bytes file = SelectorImage({quiet, Disk{"GONE.ADF", 999, 5}}, 1, 4);
  image.AddFile("SELECTOR.ADF", std::string(file.begin(), file.end()));
  const std::vector<std::uint32_t> chain = image.Chain("SELECTOR.ADF");
  ASSERT_NE(chain.back() - chain.front() + 1, chain.size()) << "the slot file should lie in pieces";
  // FAT16 keeps no cluster half in bytes 20-21: whatever is there is no part of it.
  image.WriteLe16(image.FindRecordByName("GAMES", "TINY    ADF") + 20, 0x0003);

  const fs::path before = Keep(image.Path());
  const CliRun exported = RunInProcess({"export", image.Path().string()});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_EQ(SlotLines(exported.out), (std::vector<std::string>{"GAMES/Quiet Harbour.adf", "?999:GONE.ADF"}));
  const CliRun applied = RunInProcess({"apply", image.Path().string(), "-"}, exported.out);
  ASSERT_EQ(applied.exitCode, 0) << applied.err;
  EXPECT_EQ(ChangedOffsets(before, image.Path()), std::vector<std::uint64_t>{});

  // A new slot names the file's first cluster as mtools reports it.
  const CliRun added = RunInProcess({"apply", image.Path().string(), "-"}, Closed(exported.out + "GAMES/tiny.adf\n"));
  ASSERT_EQ(added.exitCode, 0) << added.err;
  const Bytes table = SlotFileOf(image.Path(), "SELECTOR.ADF");
  EXPECT_EQ(SelectorEntry(table, 0).cluster, image.FirstCluster("GAMES/Quiet Harbour.adf"));
  const Disk tiny = SelectorEntry(table, 2);
  EXPECT_EQ(tiny.name, "tiny.adf");
  EXPECT_EQ(tiny.cluster, image.FirstCluster("GAMES/tiny.adf"));
  EXPECT_LT(tiny.cluster, 0x10000u);
  EXPECT_EQ(tiny.size, 2000u);
  // Only the slot file's clusters changed.
  const FatGeometry geometry = image.Geometry();
  for (const std::uint64_t at : ChangedOffsets(before, image.Path())) {
    EXPECT_TRUE(std::any_of(chain.begin(), chain.end(), [&](std::uint32_t c) {
      return at >= geometry.ClusterOffset(c) && at < geometry.ClusterOffset(c) + geometry.ClusterSize();
    })) << "byte " << at << " outside the slot file";
  }
}

// --- The window's table for the same edits -----------------------------------------

// An edit as the window makes it, and as a list line says it.
struct Edit {
  enum Kind { Insert, DiskB, Move, Remove } kind;
  std::string file;  // Insert, DiskB: the image ("GAMES/Zed.adf")
  int row;           // Insert, Move: the drop row (-1 below the last); DiskB, Remove: the slot row
  int from = -1;     // Move: the row taken
};

// The list with the edit made the way the window makes it.
void EditLines(std::vector<std::string>& lines, const Edit& e) {
  switch (e.kind) {
    case Edit::Insert:
      lines.insert(e.row < 0 ? lines.end() : lines.begin() + e.row, e.file);
      break;
    case Edit::DiskB: {
      std::string& line = lines[static_cast<std::size_t>(e.row)];
      line = line.substr(0, line.find('\t')) + "\t" + e.file;
      break;
    }
    case Edit::Move: {
      const std::string taken = lines[static_cast<std::size_t>(e.from)];
      lines.erase(lines.begin() + e.from);
      int at = e.row;
      if (e.from < at) --at;
      lines.insert(at < 0 ? lines.end() : lines.begin() + at, taken);
      break;
    }
    case Edit::Remove:
      lines.erase(lines.begin() + e.row);
      break;
  }
}

void SelectOnly(CListCtrl& list, int row) {
  list.SetItemState(-1, 0, CListCtrl::kStateSelected);
  list.SetItemState(row, CListCtrl::kStateSelected, CListCtrl::kStateSelected);
}

// The edit made in the window's logic on a loaded drive.
void EditInWindow(EditorRig& rig, const Edit& e) {
  auto adfRow = [&](const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = "ROOT\\" + (slash == std::string::npos ? "" : path.substr(0, slash) + "\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int r = 0; r < rig.adfs.GetItemCount(); ++r) {
      if (WideToUtf8(rig.adfs.GetItemText(r, 1)) == name && WideToUtf8(rig.adfs.GetItemText(r, 2)) == folder) return r;
    }
    ADD_FAILURE() << "no ADF row " << path;
    return -1;
  };
  switch (e.kind) {
    case Edit::Insert:
    case Edit::DiskB:
      SelectOnly(rig.adfs, adfRow(e.file));
      rig.editor.m_nDropIndex = e.row;
      // A single file dropped on a slot row asks: Yes = new slot, No = Disk B.
      rig.messages.QueueAnswer(e.kind == Edit::Insert);
      rig.editor.DropItems(&rig.adfs, &rig.slots);
      break;
    case Edit::Move:
      SelectOnly(rig.slots, e.from);
      rig.editor.m_nDropIndex = e.row;
      rig.editor.DropItems(&rig.slots, &rig.slots);
      break;
    case Edit::Remove:
      SelectOnly(rig.slots, e.row);
      rig.editor.DropItems(&rig.slots, &rig.adfs);
      break;
  }
}

// The names the emulator shows travel with the list: apply writes those a
// list gives, export gives back those that are not a new slot's default, and
// the export applied again writes the same table.
TEST(CliApply, ShownNamesGoOutWithExportAndComeBackWithApply) {
  struct Case {
    int mode;
    std::size_t records, nameAt, nameBytes;
    std::vector<std::string> shownLines;  // after slot line 1, and after the new last one
  };
  const Case cases[] = {
      {kModeSelector, kSelectorRecords, 21, 40, {"# shown: Harbour, mine", "# shown: Zed (Disk 1 of 2)"}},
      {kModeHxc, kHxcRecords, 21, 17, {"# shown: Harbour, mine", "# shown-b: Keep", "# shown: Zed (Disk 1 of 2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NameOf(c.mode));
    TempDir dir;
    Stick stick(dir / "stick.img", c.mode);
    const std::string target = stick.image.Path().string();
    const CliRun exported = RunInProcess({"export", target});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // A list of its own: slot 1 renamed, a new slot of a name set by hand.
    std::vector<std::string> lines = SlotLines(exported.out);
    std::string list = lines[0] + "\n";
    for (std::size_t i = 0; i + 1 < c.shownLines.size(); ++i) list += c.shownLines[i] + "\n";
    for (std::size_t i = 1; i < lines.size(); ++i) list += lines[i] + "\n";
    list += "Zed.adf\n" + c.shownLines.back() + "\n";
    const CliRun applied = RunInProcess({"apply", target, "-"}, list);
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    const Bytes table = SlotFileOf(stick.image.Path(), NameOf(c.mode));
    EXPECT_EQ(GetText(table, c.records + c.nameAt, c.nameBytes), "Harbour, mine");
    EXPECT_EQ(GetText(table, c.records + 128 * lines.size() + c.nameAt, c.nameBytes), "Zed (Disk 1 of 2)");
    if (c.mode == kModeHxc) {
      EXPECT_EQ(GetText(table, c.records + 64 + c.nameAt, c.nameBytes), "Keep");
    }

    const CliRun again = RunInProcess({"export", target});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    std::vector<std::string> shown;
    std::istringstream text(again.out);
    for (std::string line; std::getline(text, line);) {
      if (line.starts_with("# shown")) shown.push_back(line);
    }
    EXPECT_EQ(shown, c.shownLines);
    const CliRun reapplied = RunInProcess({"apply", target, "-"}, again.out);
    ASSERT_EQ(reapplied.exitCode, 0) << reapplied.err;
    EXPECT_EQ(SlotFileOf(stick.image.Path(), NameOf(c.mode)), table);
  }
}

TEST(CliApply, EditedListGivesTheTableTheWindowSaves) {
  if (!FuseAvailable()) GTEST_SKIP() << "this system has no /dev/fuse";
  struct Case {
    const char* what;
    int mode;
    std::vector<Edit> edits;
  };
  const Case cases[] = {
      {"new images before, between and after",
       kModeSelector,
       {{Edit::Insert, "Zed.adf", 0}, {Edit::Insert, "DEMOS/Quiet Harbour.adf", 2}, {Edit::Insert, "GAMES/Lantern Keep.adf", -1}}},
      {"the last-used disk moves up", kModeSelector, {{Edit::Move, "", 0, 1}}},
      {"the last-used disk is removed", kModeSelector, {{Edit::Remove, "", 1}, {Edit::Insert, "Zed.adf", -1}}},
      {"a slot moves below the last", kModeSelector, {{Edit::Move, "", -1, 0}, {Edit::Remove, "", 2}}},
      {"a Disk B added and one replaced",
       kModeHxc,
       {{Edit::DiskB, "Zed.adf", 1}, {Edit::DiskB, "DEMOS/Quiet Harbour.adf", 0}}},
      {"the last-used slot moves down, a new slot before it",
       kModeHxc,
       {{Edit::Move, "", 3, 0}, {Edit::Insert, "GAMES/Lantern Keep.adf", 0}}},
      {"every slot removed", kModeHxc, {{Edit::Remove, "", 0}, {Edit::Remove, "", 0}, {Edit::Remove, "", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Stick stick(dir / "window.img", c.mode);
    fs::copy_file(stick.image.Path(), dir / "cli.img");
    const fs::path cliImage = dir / "cli.img";
    const fs::path cliBefore = Keep(cliImage);

    // The window: the stick mounted, loaded, edited, saved.
    Bytes windowTable;
    {
      FuseMount mount(stick.image.Path(), dir / "stick");
      ASSERT_TRUE(mount.Mounted()) << mount.Error();
      EditorRig rig;
      rig.drives.Add(u'E', DriveInfo{mount.MountPoint(), stick.image.Path().string(), SourceKind::ImageFile,
                                     DriveType::Removable, {}});
      rig.editor.InitLists();
      rig.editor.OnScanTimer();
      ASSERT_EQ(rig.editor.State(), TableState::Loaded);
      CFilesTable(u"E", rig.drives).FillAdfList(rig.adfs);
      for (const Edit& e : c.edits) EditInWindow(rig, e);
      rig.editor.OnSave();
      ASSERT_EQ(rig.messages.Texts().back(), std::u16string(kSaved));
    }
    windowTable = SlotFileOf(stick.image.Path(), NameOf(c.mode));

    // The command line: the exported list, edited alike, applied to the image.
    const CliRun exported = RunInProcess({"export", cliImage.string()});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    std::vector<std::string> lines = SlotLines(exported.out);
    for (const Edit& e : c.edits) EditLines(lines, e);
    std::string list = exported.out.substr(0, exported.out.find("\n", exported.out.find("# usage:")) + 1);
    for (const std::string& line : lines) list += line + "\n";
    list = Closed(list);
    // An empty table only when asked for.
    std::vector<std::string> args = {"apply", cliImage.string(), "-"};
    if (lines.empty()) args.insert(args.begin() + 1, "--allow-empty");
    const CliRun applied = RunInProcess(args, list);
    ASSERT_EQ(applied.exitCode, 0) << applied.err << list;
    EXPECT_EQ(SlotFileOf(cliImage, NameOf(c.mode)), windowTable);

    // In place: no byte of the image outside the slot file's clusters changed.
    const FatGeometry geometry = stick.image.Geometry();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> clusters;
    for (const std::uint32_t cluster : stick.image.Chain(NameOf(c.mode))) {
      clusters.emplace_back(geometry.ClusterOffset(cluster), geometry.ClusterOffset(cluster) + geometry.ClusterSize());
    }
    const std::vector<std::uint64_t> changed = ChangedOffsets(cliBefore, cliImage);
    EXPECT_FALSE(changed.empty());
    for (const std::uint64_t at : changed) {
      EXPECT_TRUE(std::any_of(clusters.begin(), clusters.end(), [&](auto& r) { return at >= r.first && at < r.second; }))
          << "byte " << at << " outside the slot file";
    }
  }
}

// --- Refusals ------------------------------------------------------------------------

TEST(CliApply, EveryRefusalNamesTheLineAndWritesNothing) {
  struct Case {
    const char* what;
    int mode;
    std::function<std::string()> list;
    std::string message;  // a part of standard error
    std::size_t spare = 2;  // record pairs after the HXCSDFE.CFG table
    std::function<void(FatImage&)> between = {};  // runs between the read and the write
    std::function<void(FatImage&)> before = {};   // runs before the tool
  };
  auto lines = [](const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line + "\n";
    return text;
  };
  const std::vector<Case> cases = {
      {"a path that is not on the stick", kModeSelector, [] { return "Zed.adf\nGAMES/Nope.adf\n"; },
       "standard input: line 2: GAMES/Nope.adf: no .adf file at this path on the stick\n"},
      {"a bare name found in two folders", kModeSelector, [] { return "# list\n\nquiet harbour.ADF\n"; },
       "line 3: quiet harbour.ADF: the name is ambiguous: it matches 2 files (GAMES/Quiet Harbour.adf, "
       "DEMOS/Quiet Harbour.adf)"},
      {"1000 SELECTOR.ADF slots", kModeSelector, [&] { return lines("Zed.adf", 1000); },
       "line 1000: the SELECTOR.ADF table holds at most 999 slots; this list has 1000"},
      {"255 HXCSDFE.CFG slots", kModeHxc, [&] { return "# many\n" + lines("Zed.adf\tGAMES/Lantern Keep.adf", 255); },
       "line 256: the HXCSDFE.CFG table holds at most 254 slots; this list has 255", 260},
      {"a new slot of an empty file", kModeHxc, [] { return "Zed.adf\tGAMES/Empty.adf\n"; },
       "line 1: GAMES/Empty.adf: the file is empty: an empty file has no first cluster, so it can be no slot"},
      {"an unresolved disk the table does not hold", kModeSelector, [] { return "?12345:GONE.ADF\n"; },
       "line 1: ?12345:GONE.ADF: no slot of the table holds this unresolved disk"},
      {"a last-used entry past the last slot", kModeSelector, [] { return "# last-used: 3\nZed.adf\n"; },
       "line 1: last-used 3 is past the last slot (1)"},
      {"a TAB in a SELECTOR.ADF line", kModeSelector, [] { return "Zed.adf\tGAMES/Lantern Keep.adf\n"; },
       "line 1: a SELECTOR.ADF slot holds one image: the line has a TAB"},
      {"an unknown escape", kModeHxc, [] { return "Zed.adf\nGAMES\\qx.adf\n"; }, "line 2: GAMES\\qx.adf: unknown escape \\q"},
      {"a table longer than the slot file", kModeHxc, [&] { return lines("Zed.adf", 7); },
       "HXCSDFE.CFG: the file is 1920 bytes; a table of 7 slots needs 2048", 3},
      {"a slot file that does not read", kModeSelector, [] { return "Zed.adf\n"; }, "Did not read adf info", 2, {},
       [](FatImage& image) {
         image.Delete({"SELECTOR.ADF"});
         image.AddFile("SELECTOR.ADF", std::string(1000, 's'));
       }},
      {"the stick changed between the read and the write", kModeSelector, [] { return "Zed.adf\n"; },
       "the image was changed or replaced since it was read", 2,
       [](FatImage& image) { image.AddFile("LATE.TXT", "x"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Stick stick(dir / "stick.img", c.mode, c.spare);
    if (c.before) c.before(stick.image);
    const fs::path before = Keep(stick.image.Path());
    const Bytes slotFileBefore = SlotFileOf(stick.image.Path(), NameOf(c.mode));
    CliHooks hooks;
    if (c.between) hooks.beforeWrite = [&] { c.between(stick.image); };
    const CliRun run = RunInProcess({"apply", stick.image.Path().string(), "-"}, c.list(), hooks);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    if (!c.before) {
      EXPECT_TRUE(run.err.ends_with("flopdex-cli: nothing was written to " + stick.image.Path().string() + ": " +
                                    NameOf(c.mode) + "\n"))
          << run.err;
    }
    if (c.between) {
      // Only the test's own change is there.
      EXPECT_EQ(SlotFileOf(stick.image.Path(), NameOf(c.mode)), slotFileBefore);
    } else {
      EXPECT_EQ(ChangedOffsets(before, stick.image.Path()), std::vector<std::uint64_t>{});
    }
  }
}

// What the window marks before a save, apply tells on standard error and
// writes all the same: a slot whose cluster and size start no image (here a
// file deleted since), sizes the firmware refuses (an empty file's slot
// among them), an image in two slots.
TEST(CliApply, WarnsOfStaleSlotsRefusedSizesAndRepeatedImages) {
  TempDir dir;
  Stick stick(dir / "stick.img", kModeSelector);
  const std::string target = stick.image.Path().string();
  const CliRun exported = RunInProcess({"export", target});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  const std::string list = Closed(exported.out + "Zed.adf\nZed.adf\n");
  const CliRun run = RunInProcess({"apply", "--dry-run", target, "-"}, list);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> warnings;
  std::istringstream err(run.err);
  for (std::string line; std::getline(err, line);) warnings.push_back(line);
  const std::string gone = std::to_string(Stick::kGoneCluster);
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "flopdex-cli: warning: slot 1: The firmware refuses this image: its size, 1000 bytes, is not a non-zero "
                "multiple of 11,264 bytes",
                "flopdex-cli: warning: slot 2: The firmware refuses this image: its size, 2000 bytes, is not a non-zero "
                "multiple of 11,264 bytes",
                "flopdex-cli: warning: slot 3: The firmware refuses this image: its size, 3000 bytes, is not a non-zero "
                "multiple of 11,264 bytes",
                "flopdex-cli: warning: slot 4: No image on the stick starts at cluster " + gone +
                    " with 5 bytes: the file of this slot was deleted or moved (stored name: GONE.ADF). Re-link finds "
                    "it by its name.",
                "flopdex-cli: warning: slot 4: The firmware refuses this image: its size, 5 bytes, is not a non-zero "
                "multiple of 11,264 bytes",
                "flopdex-cli: warning: slot 5: The firmware refuses this image: its size, 0 bytes, is not a non-zero "
                "multiple of 11,264 bytes",
                "flopdex-cli: warning: slot 6: The firmware refuses this image: its size, 4000 bytes, is not a non-zero "
                "multiple of 11,264 bytes",
                "flopdex-cli: warning: slot 7: The firmware refuses this image: its size, 4000 bytes, is not a non-zero "
                "multiple of 11,264 bytes",
                "flopdex-cli: warning: slot 7: This image is in slot 6 too",
            }));
  EXPECT_TRUE(run.out.ends_with("dry run: nothing was written to " + target + ": SELECTOR.ADF\n")) << run.out;
}

TEST(CliApply, AListIsReadAsAWholeAndItsProblemsReportedInOneRun) {
  TempDir dir;
  Stick stick(dir / "stick.img", kModeSelector);
  const std::string target = stick.image.Path().string();
  // 900 long lines of bytes that are no list: TABs (no SELECTOR.ADF line has
  // one) and controls, invalid UTF-8, no file of the stick.
  std::string binary;
  for (int i = 0; i < 900; ++i) {
    binary += std::string("\x01\x7f\xff", 3) + (i % 3 == 0 ? "\t" : "") + std::string(1000, static_cast<char>(0x80 + i % 64)) + "\n";
  }
  struct Case {
    const char* what;
    std::string list;
    int exitCode;
    std::vector<std::string> errLines;  // standard error's lines, "..." for any number of lines
  };
  const std::string nothing = "flopdex-cli: nothing was written to " + target + ": SELECTOR.ADF";
  const Case cases[] = {
      {"a UTF-8 byte-order mark before the first line", "\xEF\xBB\xBFZed.adf\nGAMES/Lantern Keep.adf\n", 0, {}},
      {"a byte-order mark before a comment", "\xEF\xBB\xBF# last-used: 1\nZed.adf\n", 0, {}},
      {"syntax and lookup errors together, in line order",
       "GAMES/Nope.adf\nZed.adf\tGAMES/Lantern Keep.adf\nZed.adf\nDEMOS/Gone.adf\nGAMES\\qx.adf\n",
       1,
       {"flopdex-cli: standard input: line 1: GAMES/Nope.adf: no .adf file at this path on the stick",
        "flopdex-cli: standard input: line 2: a SELECTOR.ADF slot holds one image: the line has a TAB",
        "flopdex-cli: standard input: line 4: DEMOS/Gone.adf: no .adf file at this path on the stick",
        "flopdex-cli: standard input: line 5: GAMES\\qx.adf: unknown escape \\q (a backslash is written \\\\)",
        nothing}},
      {"a binary file: the first 20 problems and how many more", binary, 1,
       {"flopdex-cli: standard input: line 1: ", "...", "flopdex-cli: standard input: line 20: ",
        "flopdex-cli: standard input: \u2026 and 880 more", nothing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CliRun run = RunInProcess({"apply", "--dry-run", target, "-"}, c.list);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    std::vector<std::string> lines;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    if (c.exitCode == 0) {
      // Only the warnings of the table (the fixture's images are not whole ADFs).
      for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("flopdex-cli: warning: slot ")) << line;
      EXPECT_TRUE(run.out.ends_with("dry run: nothing was written to " + target + ": SELECTOR.ADF\n")) << run.out;
      EXPECT_EQ(run.out.find("not on the stick"), std::string::npos) << run.out;
      continue;
    }
    if (std::find(c.errLines.begin(), c.errLines.end(), "...") == c.errLines.end()) {
      EXPECT_EQ(lines, c.errLines);
      continue;
    }
    // Lines given by their start; every line short.
    ASSERT_EQ(lines.size(), 22u) << run.err.substr(0, 2000);
    EXPECT_TRUE(lines.front().starts_with(c.errLines[0])) << lines.front();
    EXPECT_TRUE(lines[19].starts_with(c.errLines[2])) << lines[19];
    EXPECT_EQ(lines[20], c.errLines[3]);
    EXPECT_EQ(lines[21], c.errLines[4]);
    for (const std::string& line : lines) EXPECT_LT(line.size(), 400u);
  }
}

// --- Mounted sticks -----------------------------------------------------------------------

// The line of `drives` for a mount folder, split at its TABs.
std::vector<std::string> DriveLine(const std::string& listing, const fs::path& mountPoint) {
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    if (fields.size() == 5 && fields[2] == mountPoint.string()) return fields;
  }
  return {};
}

TEST(CliDrives, NoDriveWithASlotFileIsSaidOnStandardError) {
  TempDir dir;
  fs::create_directories(dir / "empty");
  fs::create_directories(dir / "fixed");
  WriteFileBytes(dir / "fixed/SELECTOR.ADF", {0});
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<DriveInfo> drives;
    std::string out;
  };
  const Case cases[] = {
      {"no drive at all", {"drives"}, {}, ""},
      {"no drive at all, as JSON", {"drives", "--json"}, {}, "{\"drives\": []}\n"},
      {"a removable drive without a slot file", {"drives"},
       {DriveInfo{dir / "empty", "/dev/sdx1", SourceKind::BlockDevice, DriveType::Removable, "empty"}}, ""},
      {"a fixed drive with one", {"drives"},
       {DriveInfo{dir / "fixed", "/dev/sdy1", SourceKind::BlockDevice, DriveType::Fixed, "fixed"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliHooks hooks;
    hooks.discoverDrives = [&](DriveTable& table) {
      char16_t letter = u'D';
      for (const DriveInfo& info : c.drives) table.Add(letter++, info);
    };
    const CliRun run = RunInProcess(c.args, {}, hooks);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "flopdex-cli: no drive with a slot file found\n");
  }
}

TEST(CliApply, DrivesOffersAMountedStickByLetterAndFolder) {
  if (!FuseAvailable()) GTEST_SKIP() << "this system has no /dev/fuse";
  TempDir dir;
  Stick stick(dir / "stick.img", kModeHxc);
  FuseMount mount(stick.image.Path(), dir / "stick");
  ASSERT_TRUE(mount.Mounted()) << mount.Error();

  const CliRun drives = RunInProcess({"drives"});
  ASSERT_EQ(drives.exitCode, 0) << drives.err;
  EXPECT_EQ(drives.err, "");
  const std::vector<std::string> line = DriveLine(drives.out, mount.MountPoint());
  ASSERT_EQ(line.size(), 5u) << drives.out;
  EXPECT_EQ(line[0].size(), 1u);
  EXPECT_EQ(line[1], "HXCSDFE.CFG");
  EXPECT_EQ(line[3], fs::absolute(stick.image.Path()).string());
  EXPECT_EQ(line[4], "GOTEK");
  const CliRun json = RunInProcess({"drives", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const JsonValue listed = ParseJson(json.out);
  EXPECT_EQ(listed.Keys(), (std::vector<std::string>{"drives"}));
  const JsonValue* ours = nullptr;
  for (const JsonValue& drive : listed["drives"].items) {
    EXPECT_EQ(drive.Keys(), (std::vector<std::string>{"letter", "slotFile", "mountFolder", "rawSource", "label"}));
    if (drive["mountFolder"].Str() == mount.MountPoint().string()) ours = &drive;
  }
  ASSERT_NE(ours, nullptr) << json.out;
  EXPECT_EQ((*ours)["letter"].Str(), line[0]);
  EXPECT_EQ((*ours)["slotFile"].Str(), "HXCSDFE.CFG");
  EXPECT_EQ((*ours)["rawSource"].Str(), line[3]);
  EXPECT_EQ((*ours)["label"].Str(), "GOTEK");

  // The letter in every form drives and the window show it, and the folder,
  // name the same table.
  const CliRun byFolder = RunInProcess({"export", mount.MountPoint().string()});
  ASSERT_EQ(byFolder.exitCode, 0) << byFolder.err;
  for (const std::string& target : {line[0], line[0] + ":", line[0] + ":\\", line[0] + ":\\HXCSDFE.CFG"}) {
    const CliRun byLetter = RunInProcess({"export", target});
    ASSERT_EQ(byLetter.exitCode, 0) << target << byLetter.err;
    EXPECT_EQ(SlotLines(byLetter.out), SlotLines(byFolder.out)) << target;
  }
  const CliRun wrongKind = RunInProcess({"export", "--kind", "selector", line[0]});
  EXPECT_EQ(wrongKind.exitCode, 1);
  EXPECT_NE(wrongKind.err.find("has no SELECTOR.ADF in its root folder"), std::string::npos) << wrongKind.err;
}

TEST(CliApply, MountedStickRefusals) {
  if (!FuseAvailable()) GTEST_SKIP() << "this system has no /dev/fuse";
  struct Case {
    const char* what;
    FuseMount::Access access;
    bool targetImage;  // apply to the image file instead of the mount folder
    bool swapStick;    // another stick is mounted at the folder before the write
    std::string message;
  };
  const Case cases[] = {
      {"a read-only mount", FuseMount::Access::ReadOnly, false, false, "the drive is mounted read-only"},
      {"the image of a mounted stick", FuseMount::Access::ReadWrite, true, false, "the image is mounted at "},
      {"another stick at the folder before the write", FuseMount::Access::ReadWrite, false, true,
       "The flash drive was removed or changed since it was loaded."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Stick stick(dir / "stick.img", kModeSelector);
    fs::copy_file(stick.image.Path(), dir / "other.img");
    const Bytes tableBefore = SlotFileOf(stick.image.Path(), "SELECTOR.ADF");
    auto mount = std::make_unique<FuseMount>(stick.image.Path(), dir / "stick", c.access);
    ASSERT_TRUE(mount->Mounted()) << mount->Error();
    CliHooks hooks;
    if (c.swapStick) {
      hooks.beforeWrite = [&] {
        mount.reset();
        mount = std::make_unique<FuseMount>(dir / "other.img", dir / "stick");
      };
    }
    const std::string target = c.targetImage ? stick.image.Path().string() : mount->MountPoint().string();
    const CliRun run = RunInProcess({"apply", target, "-"}, "Zed.adf\n", hooks);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    mount.reset();
    EXPECT_EQ(SlotFileOf(stick.image.Path(), "SELECTOR.ADF"), tableBefore);
    EXPECT_EQ(SlotFileOf(dir / "other.img", "SELECTOR.ADF"), tableBefore);
  }
}

// --- Names with control characters ------------------------------------------------------------

TEST(CliApply, ControlCharactersInNamesNeverReachTheTerminalRaw) {
  TempDir dir;
  Stick stick(dir / "stick.img", kModeSelector);
  // An 8.3 name holding ESC: "E<ESC>C.ADF".
  stick.image.AddFile("ESC.ADF", "e");
  stick.image.WriteByte(stick.image.FindRecordByName("", "ESC     ADF") + 1, 0x1B);
  const std::string image = stick.image.Path().string();

  const CliRun scan = RunInProcess({"scan", image});
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  EXPECT_NE(scan.out.find("\tE\\x1BC.ADF\tROOT\\\t"), std::string::npos) << scan.out;
  const CliRun scanJson = RunInProcess({"scan", "--json", image});
  // JSON carries the name as it is, the control character escaped (\u001B).
  EXPECT_NE(scanJson.out.find("\"E\\u001BC.ADF\""), std::string::npos) << scanJson.out;
  const JsonValue scanned = ParseJson(scanJson.out);
  const JsonValue* escName = nullptr;
  for (const JsonValue& file : scanned["files"].items) {
    if (file["name"].Str() == "E\x1B" "C.ADF") escName = &file;
  }
  ASSERT_NE(escName, nullptr) << scanJson.out;
  EXPECT_EQ((*escName)["folder"].Str(), "ROOT\\");

  // The escaped name goes through a list and comes back.
  const CliRun applied = RunInProcess({"apply", image, "-"}, "E\\x1BC.ADF\nZed.adf\n");
  ASSERT_EQ(applied.exitCode, 0) << applied.err;
  const CliRun exported = RunInProcess({"export", image});
  EXPECT_EQ(SlotLines(exported.out), (std::vector<std::string>{"E\\x1BC.ADF", "Zed.adf"}));
  const CliRun exportJson = RunInProcess({"export", "--json", image});
  const JsonValue first = ParseJson(exportJson.out)["slots"][0]["diskA"];
  EXPECT_EQ(first["path"].Str(), "E\\x1BC.ADF");  // as the list writes it
  EXPECT_EQ(first["storedName"].Str(), "E\x1B" "C.ADF");
  WriteFileBytes(dir / "SELECTOR.ADF", SlotFileOf(stick.image.Path(), "SELECTOR.ADF"));
  const CliRun slots = RunInProcess({"slots", (dir / "SELECTOR.ADF").string()});
  EXPECT_NE(slots.out.find("001\tE\\x1BC.ADF\t1\t"), std::string::npos) << slots.out;

  for (const CliRun* run : {&scan, &scanJson, &applied, &exported, &exportJson, &slots}) {
    EXPECT_EQ(run->out.find('\x1B'), std::string::npos) << run->out;
    EXPECT_EQ(run->err.find('\x1B'), std::string::npos) << run->err;
  }
}

}  // namespace
}  // namespace flopdex::test
