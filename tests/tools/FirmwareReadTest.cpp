// What flopdex-cli apply writes into HXCSDFE.CFG, read back as the drive's
// firmware reads it (FirmwareModel.h), on sticks made with mkfs.fat and
// mtools: every slot opens the file meant, version 1 and 2 alike, and no
// other byte of the file changes. Tables that other programs wrote (cut long
// names, 8.3 names) export their real paths and apply back unchanged.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "FatImage.h"
#include "FirmwareModel.h"
#include "InProcessCli.h"
#include "SlotFileBytes.h"
#include "TempDir.h"
#include "tools/Cli.h"

namespace flopdex::test {
namespace {

namespace fs = std::filesystem;

Bytes SlotFileOf(const fs::path& image) { return test::SlotFileOf(image, "HXCSDFE.CFG"); }

constexpr std::uint32_t kTrack = 11264;

// The images of the stick: a long name (two disks), an 8.3-only name, a long
// name with a space, a non-ASCII name.
struct Image {
  std::string path;  // in the image, '/' between folders
  std::uint32_t size;
};
const std::vector<Image> kImages = {
    {"GAMES/Turrican II (Disk 1 of 2).adf", 2 * kTrack},
    {"GAMES/Turrican II (Disk 2 of 2).adf", 3 * kTrack},
    {"GAME.ADF", kTrack},
    {"Game Two.adf", 4 * kTrack},
    {"\xC3\x9C" "ber Spiel.adf", 5 * kTrack},  // "Über Spiel.adf"
};
// The list: slot 1 with Disk B, then one slot per other image.
const std::string kList = "GAMES/Turrican II (Disk 1 of 2).adf\tGAMES/Turrican II (Disk 2 of 2).adf\nGAME.ADF\n"
                          "Game Two.adf\n\xC3\x9C" "ber Spiel.adf\n";

FatImage::Options Small() {
  FatImage::Options options;
  options.sizeBytes = 40ull << 20;
  options.label = "GOTEK";
  return options;
}

void AddImages(FatImage& image) {
  image.MakeDirs({"GAMES"});
  for (const Image& i : kImages) image.AddFile(i.path, std::string(i.size, 'x'));
}

// The 11 name bytes of a file's directory record.
std::string ShortNameOf(const FatImage& image, const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
  const std::uint64_t at = image.FindRecordByCluster(folder, image.FirstCluster(path));
  const auto bytes = image.ReadBytes(at, 11);
  return std::string(bytes.begin(), bytes.end());
}

// Every slot of the view opens the file the list meant: type, cluster, size.
void ExpectSlotsOpenTheImages(const FirmwareView& view, const FatImage& image) {
  ASSERT_FALSE(view.refused);
  ASSERT_EQ(view.offered.size(), 4u);
  const std::vector<std::pair<std::size_t, std::optional<std::size_t>>> meant = {
      {0, 1}, {2, std::nullopt}, {3, std::nullopt}, {4, std::nullopt}};
  for (std::size_t s = 0; s < meant.size(); ++s) {
    SCOPED_TRACE("slot " + std::to_string(s + 1));
    const FirmwareSlot& slot = view.offered[s];
    const Image& a = kImages[meant[s].first];
    EXPECT_TRUE(slot.a.accepted) << slot.a.type;
    EXPECT_EQ(slot.a.type, "adf");
    EXPECT_EQ(slot.a.cluster, image.FirstCluster(a.path));
    EXPECT_EQ(slot.a.size, a.size);
    ASSERT_EQ(slot.b.has_value(), meant[s].second.has_value());
    if (slot.b) {
      const Image& b = kImages[*meant[s].second];
      EXPECT_TRUE(slot.b->accepted);
      EXPECT_EQ(slot.b->cluster, image.FirstCluster(b.path));
      EXPECT_EQ(slot.b->size, b.size);
    }
  }
}

// Offsets where two byte strings of one size differ.
std::vector<std::size_t> Changed(const Bytes& before, const Bytes& after) {
  std::vector<std::size_t> at;
  EXPECT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
    if (before[i] != after[i]) at.push_back(i);
  }
  return at;
}

// On FAT32 and on FAT16 (small sticks and SD cards come so), where a
// record's first cluster is its 16-bit low half: the firmware opens the
// files meant either way.
TEST(FirmwareRead, Version1SlotsOpenTheFilesMeant) {
  for (const unsigned fatBits : {32u, 16u}) {
    SCOPED_TRACE("FAT" + std::to_string(fatBits));
    FatImage::Options options = Small();
    options.fatBits = fatBits;
    options.sectorsPerCluster = fatBits == 16 ? 4 : 1;
    TempDir dir;
    FatImage image(dir / "stick.img", options);
    ASSERT_EQ(image.Geometry().fatBits, fatBits);
    AddImages(image);
    const Bytes before = HxcFile({}, 0, 9, 8);
    image.AddFile("HXCSDFE.CFG", std::string(before.begin(), before.end()));

    const CliRun applied = RunInProcess({"apply", image.Path().string(), "-"}, kList);
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    const Bytes after = SlotFileOf(image.Path());
    const FirmwareView view = ReadAsFirmware(after);
    EXPECT_EQ(view.version, 1);
    ExpectSlotsOpenTheImages(view, image);
    // The name fields are the records' 8.3 names; the shown names the file names,
    // shortened so that the disk of a set stays told apart.
    EXPECT_EQ(GetText(after, 1152, 12), ShortNameOf(image, kImages[0].path));
    EXPECT_EQ(GetText(after, 1152 + 128, 12), "GAME    ADF");
    EXPECT_EQ(GetText(after, 1152 + 128 * 3, 12), ShortNameOf(image, kImages[4].path));
    EXPECT_EQ(view.offered[0].a.shown, "Turrican II (1/2)");
    EXPECT_EQ(view.offered[2].a.shown, "Game Two.adf");
    for (std::size_t at : Changed(before, after)) {
      EXPECT_TRUE((at >= 22 && at < 26) || (at >= 1152 && at < 1152 + 128 * 4)) << "byte " << at;
    }
  }
}

TEST(FirmwareRead, Version2SlotsAndMapAreExact) {
  for (const std::uint32_t drives : {2u, 1u}) {
    SCOPED_TRACE("drives per slot " + std::to_string(drives));
    TempDir dir;
    FatImage image(dir / "stick.img", Small());
    AddImages(image);
    HxcV2Layout layout;
    layout.drives = drives;
    layout.maxSlots = 100;
    // Slots 1-6 valid before: the save leaves 1-4.
    const Disk old{"OLD.ADF", 12345, kTrack};
    const Bytes before = HxcV2File({{old, std::nullopt}, {old, old}, {old, std::nullopt}, {old, std::nullopt},
                                    {old, std::nullopt}, {old, std::nullopt}},
                                   3, 5, layout);
    image.AddFile("HXCSDFE.CFG", std::string(before.begin(), before.end()));

    std::string list = kList;
    if (drives == 1) {
      // One disk per slot: a TAB is refused, and nothing is written.
      const CliRun refused = RunInProcess({"apply", image.Path().string(), "-"}, kList);
      EXPECT_EQ(refused.exitCode, 1);
      EXPECT_NE(refused.err.find("one disk per slot"), std::string::npos) << refused.err;
      EXPECT_EQ(SlotFileOf(image.Path()), before);
      list = "GAMES/Turrican II (Disk 1 of 2).adf\nGAME.ADF\nGame Two.adf\n\xC3\x9C" "ber Spiel.adf\n";
    }
    const CliRun applied = RunInProcess({"apply", image.Path().string(), "-"}, list + "# last-used: 2\n");
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    const Bytes after = SlotFileOf(image.Path());
    const FirmwareView view = ReadAsFirmware(after);
    EXPECT_EQ(view.version, 2);
    EXPECT_EQ(view.lastUsed, 2u);
    EXPECT_EQ(view.validSlots, (std::vector<unsigned>{0, 1, 2, 3, 4}));
    if (drives == 2) {
      ExpectSlotsOpenTheImages(view, image);
    } else {
      ASSERT_EQ(view.offered.size(), 4u);
      EXPECT_TRUE(view.offered[0].a.accepted);
      EXPECT_EQ(view.offered[0].a.cluster, image.FirstCluster(kImages[0].path));
    }
    EXPECT_EQ(view.offered[1].a.shown, "GAME.ADF");
    EXPECT_EQ(view.offered[2].a.shown, "Game Two.adf");
    const std::size_t map = 2 * 512, slots = 4 * 512;
    for (std::size_t at : Changed(before, after)) {
      const bool header = (at >= 24 && at < 26) || (at >= 80 && at < 84);
      const bool inMap = at >= map && at < map + (100 + 7) / 8;
      const bool records = at >= slots + 64 * drives && at < slots + 64 * drives * 5;
      EXPECT_TRUE(header || inMap || records) << "byte " << at;
    }

    // Export gives the paths back, and applying them writes the same bytes.
    const CliRun exported = RunInProcess({"export", image.Path().string()});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(SlotLines(exported.out), SlotLines(list));
    ASSERT_EQ(RunInProcess({"apply", image.Path().string(), "-"}, exported.out).exitCode, 0);
    EXPECT_EQ(SlotFileOf(image.Path()), after);
  }
}

// Shown names a list sets ('# shown:' and '# shown-b:' below a slot line)
// are what the firmware shows, cut to its field (version 1: 17 bytes,
// version 2: 52), and the slots still open the files meant.
TEST(FirmwareRead, ShownNamesOfAListAreWhatTheFirmwareShows) {
  const std::string list = "GAMES/Turrican II (Disk 1 of 2).adf\tGAMES/Turrican II (Disk 2 of 2).adf\n"
                           "# shown: Turrican II - the whole long title\n# shown-b: T2 B\n"
                           "GAME.ADF\n# shown: My Game\nGame Two.adf\n\xC3\x9C" "ber Spiel.adf\n";
  struct Case {
    int version;
    std::string firstA;  // the first slot's Disk A name as the firmware shows it
  };
  for (const Case& c : {Case{1, "Turrican II - the"}, Case{2, "Turrican II - the whole long title"}}) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    TempDir dir;
    FatImage image(dir / "stick.img", Small());
    AddImages(image);
    HxcV2Layout layout;
    layout.maxSlots = 100;
    const Bytes before = c.version == 1 ? HxcFile({}, 0, 9, 8) : HxcV2File({}, 0, 0, layout);
    image.AddFile("HXCSDFE.CFG", std::string(before.begin(), before.end()));
    const CliRun applied = RunInProcess({"apply", image.Path().string(), "-"}, list);
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    const FirmwareView view = ReadAsFirmware(SlotFileOf(image.Path()));
    EXPECT_EQ(view.version, c.version);
    ExpectSlotsOpenTheImages(view, image);
    EXPECT_EQ(view.offered[0].a.shown, c.firstA);
    ASSERT_TRUE(view.offered[0].b.has_value());
    EXPECT_EQ(view.offered[0].b->shown, "T2 B");
    EXPECT_EQ(view.offered[1].a.shown, "My Game");
    EXPECT_EQ(view.offered[2].a.shown, "Game Two.adf");  // no line: the file's default
  }
}

// Tables other programs wrote: 8.3 names (as the firmware wants them) and long
// names cut to 12 bytes (which it refuses). Both export the real paths and
// apply back byte for byte; --fix-names gives the cut ones their 8.3 names.
TEST(FirmwareRead, StoredNamesOfEitherFormExportAndApplyBack) {
  for (const bool shortNames : {true, false}) {
    SCOPED_TRACE(shortNames ? "8.3 names" : "cut long names");
    TempDir dir;
    FatImage image(dir / "stick.img", Small());
    AddImages(image);
    auto disk = [&](std::size_t i) {
      const std::string& path = kImages[i].path;
      const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
      return Disk{shortNames ? ShortNameOf(image, path) : name, image.FirstCluster(path), kImages[i].size};
    };
    Bytes before = HxcFile({{disk(0), disk(1)}, {disk(2), std::nullopt}, {disk(3), std::nullopt}}, 2, 4, 4);
    image.AddFile("HXCSDFE.CFG", std::string(before.begin(), before.end()));
    const Bytes stored = SlotFileOf(image.Path());

    const CliRun exported = RunInProcess({"export", image.Path().string()});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(SlotLines(exported.out),
              (std::vector<std::string>{"GAMES/Turrican II (Disk 1 of 2).adf\tGAMES/Turrican II (Disk 2 of 2).adf",
                                        "GAME.ADF", "Game Two.adf"}));
    // The cut names give the firmware no type: export says so.
    EXPECT_EQ(exported.out.find("# The firmware refuses slots 1, 2, 3") != std::string::npos, !shortNames) << exported.out;
    ASSERT_EQ(RunInProcess({"apply", image.Path().string(), "-"}, exported.out).exitCode, 0);
    EXPECT_EQ(SlotFileOf(image.Path()), stored);

    const CliRun fixed = RunInProcess({"apply", "--fix-names", image.Path().string(), "-"}, exported.out);
    ASSERT_EQ(fixed.exitCode, 0) << fixed.err;
    const Bytes after = SlotFileOf(image.Path());
    const FirmwareView view = ReadAsFirmware(after);
    ASSERT_EQ(view.offered.size(), 3u);
    for (const FirmwareSlot& slot : view.offered) EXPECT_TRUE(slot.a.accepted) << slot.number;
    EXPECT_TRUE(view.offered[0].b && view.offered[0].b->accepted);
    // Only name bytes of the records changed.
    for (std::size_t at : Changed(stored, after)) {
      EXPECT_TRUE(at >= 1152 && (at - 1152) % 64 < 12) << "byte " << at;
    }
    EXPECT_EQ(Changed(stored, after).empty(), shortNames);
  }
}

TEST(FirmwareRead, FilesTheFirmwareRefusesAreNamedAndUnknownVersionsNotWritten) {
  TempDir dir;
  FatImage image(dir / "stick.img", Small());
  AddImages(image);
  Bytes file = HxcFile({}, 0, 1, 8);
  file[9] = '3';
  file[31] = 1;  // index mode
  image.AddFile("HXCSDFE.CFG", std::string(file.begin(), file.end()));
  image.AddFile("FF.CFG", "# settings\ninterface = shugart\nnav-mode = indexed  # by name\n");
  const CliRun exported = RunInProcess({"export", image.Path().string()});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_NE(exported.out.find("# HXCSDFE.CFG is of version 3, which Flopdex does not know"), std::string::npos);
  EXPECT_NE(exported.out.find("# HXCSDFE.CFG is set to index mode"), std::string::npos);
  EXPECT_NE(exported.out.find("# FF.CFG on the stick sets nav-mode = indexed"), std::string::npos) << exported.out;
  const CliRun applied = RunInProcess({"apply", image.Path().string(), "-"}, "GAME.ADF\n");
  EXPECT_EQ(applied.exitCode, 1);
  EXPECT_NE(applied.err.find("HXCSDFE.CFG is of version 3, which Flopdex cannot write. Nothing was written."),
            std::string::npos)
      << applied.err;
  EXPECT_EQ(SlotFileOf(image.Path()), file);

  // No signature at all: read and written as version 1, and export says the
  // firmware will not take it.
  Bytes unsigned_ = HxcFile({}, 0, 1, 8);
  std::memset(&unsigned_[0], 'x', 16);
  image.AddFile("HXCSDFE.CFG", std::string(unsigned_.begin(), unsigned_.end()));
  const CliRun plain = RunInProcess({"export", image.Path().string()});
  EXPECT_NE(plain.out.find("# HXCSDFE.CFG does not start with \"HXCFECFGV\""), std::string::npos) << plain.out;
}

// Opens the newest journal entry of this process's state folder again, as a
// save cut before its end leaves it.
void ReopenNewestEntry() {
  const char* state = std::getenv("XDG_STATE_HOME");
  ASSERT_NE(state, nullptr);
  std::optional<fs::path> newest;
  std::optional<fs::file_time_type> when;
  for (const auto& folder : fs::directory_iterator(fs::path(state) / "flopdex" / "journal")) {
    for (const auto& f : fs::directory_iterator(folder)) {
      if (f.path().extension() != ".done") continue;
      const auto time = fs::last_write_time(f.path());
      if (!when || time > *when || (time == *when && f.path() > *newest)) {
        newest = f.path();
        when = time;
      }
    }
  }
  ASSERT_TRUE(newest);
  fs::remove(*newest);
}

// The tables the journal writes back: recover --finish and --undo of a save
// cut off (the new records under the old header values and map), and restore
// of a backup. Each is read as the firmware reads it, version 1 and 2.
TEST(FirmwareRead, TablesWrittenFromTheJournalOpenTheFilesMeant) {
  for (const int version : {1, 2}) {
    SCOPED_TRACE("version " + std::to_string(version));
    TempDir dir;
    FatImage image(dir / "stick.img", Small());
    AddImages(image);
    HxcV2Layout layout;
    layout.maxSlots = 100;
    // Version 1 takes the type from the name's bytes 8-10: the 8.3 form.
    const Disk old{version == 1 ? "OLD     ADF" : "OLD.ADF", 12345, kTrack};
    const Bytes before = version == 1 ? HxcFile({{old, std::nullopt}, {old, old}, {old, std::nullopt}}, 2, 9, 8)
                                      : HxcV2File({{old, std::nullopt}, {old, old}, {old, std::nullopt},
                                                   {old, std::nullopt}, {old, std::nullopt}, {old, std::nullopt}},
                                                  3, 5, layout);
    image.AddFile("HXCSDFE.CFG", std::string(before.begin(), before.end()));
    const std::size_t oldSlots = version == 1 ? 3 : 6;
    // The old table as the firmware reads it: its slots, all at cluster 12345.
    auto expectOld = [&](const FirmwareView& view) {
      ASSERT_FALSE(view.refused);
      EXPECT_EQ(view.version, version);
      ASSERT_EQ(view.offered.size(), oldSlots);
      for (const FirmwareSlot& slot : view.offered) {
        EXPECT_EQ(slot.a.cluster, 12345u);
        EXPECT_TRUE(slot.a.accepted);
      }
      EXPECT_TRUE(view.offered[1].b.has_value());
    };
    expectOld(ReadAsFirmware(before));

    ASSERT_EQ(RunInProcess({"apply", image.Path().string(), "-"}, kList).exitCode, 0);
    const Bytes after = SlotFileOf(image.Path());
    ExpectSlotsOpenTheImages(ReadAsFirmware(after), image);
    // The header values (and the version 2 map) lie before the records.
    const std::size_t records = version == 1 ? 1152 : 4 * 512;
    Bytes cut = after;
    std::copy(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(records), cut.begin());
    ASSERT_NE(cut, after);
    ASSERT_NE(cut, before);

    for (const char* how : {"--finish", "--undo"}) {
      SCOPED_TRACE(how);
      image.WriteFileInPlace("HXCSDFE.CFG", cut);
      ReopenNewestEntry();
      ASSERT_EQ(RunInProcess({"export", image.Path().string()}).exitCode, 3);
      const CliRun recovered = RunInProcess({"recover", image.Path().string(), how});
      ASSERT_EQ(recovered.exitCode, 0) << recovered.err;
      const Bytes written = SlotFileOf(image.Path());
      if (std::string(how) == "--finish") {
        EXPECT_EQ(written, after);
        ExpectSlotsOpenTheImages(ReadAsFirmware(written), image);
      } else {
        EXPECT_EQ(written, before);
        expectOld(ReadAsFirmware(written));
      }
    }

    // The old table stands again; backup 1 is the table apply wrote.
    const CliRun restored = RunInProcess({"restore", image.Path().string(), "1"});
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    const Bytes back = SlotFileOf(image.Path());
    EXPECT_EQ(back, after);
    ExpectSlotsOpenTheImages(ReadAsFirmware(back), image);
  }
}

}  // namespace
}  // namespace flopdex::test
