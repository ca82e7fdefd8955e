// "Save" when writing fails: at each file call, on a read-only or full file
// system, and when the drive vanished between the load and the save. The user
// always sees the writer's message and then "Error saving changes to flash
// drive.", never "Changes saved to flash drive.", and no byte outside the
// header and the records changes anywhere.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "EditorRig.h"
#include "FatImage.h"
#include "FaultyFileSystem.h"
#include "FuseMount.h"
#include "TempDir.h"
#include "app/core/SlotListEditor.h"
#include "common/Text.h"
#include "ui/MemoryControls.h"
#include "ui/MemoryListCtrl.h"

namespace flopdex::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr std::size_t kSelectorSize = 901120;
constexpr std::size_t kSelectorHeader = 168982;
constexpr std::size_t kSelectorRecords = 170112;
constexpr std::size_t kHxcHeader = 22;
constexpr std::size_t kHxcRecords = 1152;

// Every byte a pattern, so that any byte a save touches shows.
Bytes Pattern(std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>((i * 13 + 5) & 0xFF);
  return b;
}

void PutName(Bytes& b, std::size_t at, std::size_t width, const std::string& name) {
  std::memset(&b[at], 0, width);
  std::memcpy(&b[at], name.data(), std::min(width, name.size()));
}

// SELECTOR.ADF with entries a.adf, b.adf (slot count 3).
Bytes SelectorImage() {
  Bytes b = Pattern(kSelectorSize);
  b[kSelectorHeader] = 3;
  b[kSelectorHeader + 1] = 0;
  for (std::size_t k = 0; k < 2; ++k) {
    const std::size_t at = kSelectorRecords + 128 * k;
    PutName(b, at + 21, 40, k == 0 ? "a.adf" : "b.adf");
  }
  return b;
}

// HXCSDFE.CFG with `slots` slots of Disk A s<k>.adf, no Disk B.
Bytes HxcFile(std::size_t slots, std::size_t size = 0) {
  Bytes b = Pattern(std::max(size, kHxcRecords + 128 * slots));
  // The firmware's signature, then its settings (index mode at 31 off).
  const std::string signature = "HXCFECFGV1.0";
  std::copy(signature.begin(), signature.end(), b.begin());
  std::fill(b.begin() + 12, b.begin() + 16, 0);
  b[31] = 0;
  b[kHxcHeader] = static_cast<unsigned char>(slots + 1);
  for (std::size_t k = 0; k < slots; ++k) {
    const std::size_t at = kHxcRecords + 128 * k;
    PutName(b, at, 12, "s" + std::to_string(k) + ".adf");
    PutName(b, at + 64, 12, "");
  }
  return b;
}

// The bytes a save may change: the header and `records` records.
struct Layout {
  std::size_t header, headerSize, records, recordSize;
};
constexpr Layout kSelector{kSelectorHeader, 6, kSelectorRecords, 128};
constexpr Layout kHxc{kHxcHeader, 4, kHxcRecords, 64};

// Index of the first byte outside the header and the first `records` records
// that differs, or -1.
long FirstStrayChange(const Bytes& before, const Bytes& after, const Layout& layout, std::size_t records) {
  for (std::size_t i = 0; i < before.size(); ++i) {
    const bool header = i >= layout.header && i < layout.header + layout.headerSize;
    const bool record = i >= layout.records && i < layout.records + layout.recordSize * records;
    if (!header && !record && (i >= after.size() || after[i] != before[i])) return static_cast<long>(i);
  }
  return -1;
}

std::vector<std::string> Utf8(const std::vector<std::u16string>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts) out.push_back(WideToUtf8(t));
  return out;
}

const std::string kSaveSelector = WideToUtf8(kSaveSelectorQuestion);
const std::string kSaveHxc = WideToUtf8(kSaveHxcQuestion);
const std::string kError = "Error saving changes to flash drive.";
// The one box of a failed save: what failed, then why.
std::string Failed(const std::string& why) { return kError + "\n\n" + why; }
const std::string kChanged = "The flash drive was removed or changed since it was loaded.";
const std::string kDone = "Changes saved to flash drive.";

// A tmpfs mounted for one test; unmounted when the object goes.
class TmpfsMount {
 public:
  TmpfsMount(const fs::path& at, const std::string& options) : m_at(at) {
    fs::create_directories(at);
    if (::mount("flopdex-test", at.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      m_error = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    } else {
      m_mounted = true;
    }
  }
  ~TmpfsMount() { Unmount(); }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool Mounted() const { return m_mounted; }
  const std::string& Error() const { return m_error; }
  bool RemountReadOnly() {
    return ::mount(nullptr, m_at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  void Unmount() {
    if (m_mounted && ::umount2(m_at.c_str(), MNT_DETACH) == 0) m_mounted = false;
  }

 private:
  fs::path m_at;
  bool m_mounted = false;
  std::string m_error;
};

// Fills the file system of `folder` until it refuses more.
void FillUp(const fs::path& folder) {
  std::ofstream out(folder / "FILLER.BIN", std::ios::binary);
  const std::string block(4096, 'f');
  while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
  }
}

class SaveFaultTest : public ::testing::Test, public test::EditorRig {
 public:
  SaveFaultTest() {
    root = dir / "stick";
    fs::create_directories(root);
    UseRoot(root);
  }

  void UseRoot(const fs::path& folder) {
    DriveInfo info;
    info.root = folder;
    info.type = DriveType::Removable;
    info.description = "stick (test)";
    drives.Add(u'E', info);
  }

  // Selects the drive entry and loads it as the window does.
  void Load(int mode) {
    messages.Clear();
    drive.ResetContent();
    drive.AddString(mode == kModeSelector ? u"E:\\SELECTOR.ADF" : u"E:\\HXCSDFE.CFG");
    drive.SetItemData(0, static_cast<std::uint32_t>(mode));
    drive.SetCurSel(0);
    editor.LoadSelectedDrive();
    ASSERT_TRUE(messages.All().empty()) << WideToUtf8(messages.All()[0].text);
    ASSERT_GT(slots.GetItemCount(), 0);
    // An edit, so that the save has something new to write.
    table.SetItemText(0, 1, u"Changed.adf");
    editor.RefreshSlotList();
    messages.Clear();
  }

  // Answers Yes to the question and saves; the texts shown.
  std::vector<std::string> Save() {
    messages.QueueAnswer(true);
    EXPECT_FALSE(editor.OnSave());
    return Utf8(messages.Texts());
  }

  std::vector<std::u16string> SlotNames() const {
    std::vector<std::u16string> names;
    for (int r = 0; r < slots.GetItemCount(); ++r) names.push_back(slots.GetItemText(r, 1));
    return names;
  }

  fs::path SlotFile(int mode) const { return root / (mode == kModeSelector ? "SELECTOR.ADF" : "HXCSDFE.CFG"); }

  TempDir dir;
  fs::path root;
};

TEST_F(SaveFaultTest, EveryFileCallOfASaveFails) {
  struct Case {
    const char* what;
    FaultPlan plan;
    const char* selectorMessage;
    const char* hxcMessage;
  };
  // A save writes the record run (SELECTOR.ADF two records, one per row;
  // HXCSDFE.CFG four, two per row) in one call, then the header values.
  const Case cases[] = {
      {"open", {.failOpen = true}, "Could not open SELECTOR.ADF for writing!", "Could not open HXCSDFE.CFG for writing!"},
      {"position of the header check", {.failSeek = 1}, "wrong file pos", "wrong file pos"},
      {"position of the records", {.failSeek = 2}, "wrong file pos", "wrong file pos"},
      {"record run", {.failWrite = 1}, "Failure: ADFEntry not written correctly!",
       "Failure: ADFEntry not written correctly!"},
      {"record run half written", {.failWrite = 1, .shortBy = 64}, "Failure: ADFEntry not written correctly!",
       "Failure: ADFEntry not written correctly!"},
      {"position of the header", {.failSeek = 3}, "wrong file pos", "wrong file pos"},
      {"header", {.failWrite = 2}, "Did not write adf info", "Did not write cfg info"},
      {"flush to the device", {.failFlush = true}, "Failure: ADFEntry not written correctly!",
       "Failure: ADFEntry not written correctly!"},
      {"close", {.failClose = true}, "Failure: ADFEntry not written correctly!",
       "Failure: ADFEntry not written correctly!"},
  };
  for (int mode : {kModeSelector, kModeHxc}) {
    const Bytes before = mode == kModeSelector ? SelectorImage() : HxcFile(2);
    const Layout layout = mode == kModeSelector ? kSelector : kHxc;
    const std::size_t records = mode == kModeSelector ? 2 : 4;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode == kModeSelector ? "SELECTOR.ADF, " : "HXCSDFE.CFG, ") + c.what);
      WriteFileBytes(SlotFile(mode), before);
      Load(mode);
      const auto names = SlotNames();
      FaultyFileSystem faulty(c.plan);
      services.files = &faulty;
      const auto texts = Save();
      services.files = nullptr;
      EXPECT_EQ(texts, (std::vector<std::string>{mode == kModeSelector ? kSaveSelector : kSaveHxc,
                                                 Failed(mode == kModeSelector ? c.selectorMessage : c.hxcMessage)}));
      const Bytes after = ReadFileBytes(SlotFile(mode));
      EXPECT_EQ(after.size(), before.size());
      EXPECT_EQ(FirstStrayChange(before, after, layout, records), -1);
      // The window keeps what the user had.
      EXPECT_EQ(SlotNames(), names);
      EXPECT_EQ(editor.m_nMode, mode);
    }
  }
}

TEST_F(SaveFaultTest, SlotFileGoneOrNoLongerAFile) {
  struct Case {
    const char* what;
    std::function<void(SaveFaultTest&)> vanish;
  };
  const Case cases[] = {
      {"file deleted", [](SaveFaultTest& t) { fs::remove(t.SlotFile(kModeHxc)); }},
      {"file replaced by a folder",
       [](SaveFaultTest& t) {
         fs::remove(t.SlotFile(kModeHxc));
         fs::create_directory(t.SlotFile(kModeHxc));
       }},
      {"drive no longer mounted", [](SaveFaultTest& t) { t.UseRoot({}); }},
      {"drive mounted somewhere else now",
       [](SaveFaultTest& t) {
         fs::create_directories(t.dir / "elsewhere");
         t.UseRoot(t.dir / "elsewhere");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    fs::remove_all(dir / "elsewhere");
    fs::create_directories(root);
    UseRoot(root);
    WriteFileBytes(SlotFile(kModeHxc), HxcFile(2));
    Load(kModeHxc);
    c.vanish(*this);
    const std::vector<fs::path> rootBefore{fs::directory_iterator(root), fs::directory_iterator()};
    // The file at the path is no longer the loaded one: nothing is opened.
    EXPECT_EQ(Save(), (std::vector<std::string>{kSaveHxc, Failed(kChanged)}));
    // Nothing was created: neither in the old root nor where the drive is now.
    const std::vector<fs::path> rootAfter{fs::directory_iterator(root), fs::directory_iterator()};
    EXPECT_EQ(rootAfter, rootBefore);
    if (fs::exists(dir / "elsewhere")) {
      EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    }
  }
}

TEST_F(SaveFaultTest, MountGoneBetweenLoadAndSave) {
  for (bool remounted : {false, true}) {
    SCOPED_TRACE(remounted ? "another empty volume mounted in its place" : "unmounted");
    TmpfsMount stick(root, "size=2m");
    if (!stick.Mounted()) GTEST_SKIP() << stick.Error();
    WriteFileBytes(SlotFile(kModeSelector), SelectorImage());
    Load(kModeSelector);
    stick.Unmount();
    ASSERT_FALSE(stick.Mounted());
    std::unique_ptr<TmpfsMount> other;
    if (remounted) {
      other = std::make_unique<TmpfsMount>(root, "size=1m");
      ASSERT_TRUE(other->Mounted()) << other->Error();
    }
    EXPECT_EQ(Save(), (std::vector<std::string>{kSaveSelector, Failed(kChanged)}));
    EXPECT_TRUE(fs::is_empty(root));  // the save created nothing on whatever is there now
  }
}

TEST_F(SaveFaultTest, FuseMountGoneBetweenLoadAndSave) {
  if (!FuseAvailable()) GTEST_SKIP() << "no /dev/fuse";
  FatImage image(dir / "stick.img");
  const Bytes selector = SelectorImage();
  image.AddFile("SELECTOR.ADF", std::string(selector.begin(), selector.end()));
  // Everything the tools wrote lies in the first 4 MiB of the image.
  std::vector<std::uint8_t> imageBytes;
  {
    FuseMount mount(image.Path(), root);
    if (!mount.Mounted()) GTEST_SKIP() << mount.Error();
    Load(kModeSelector);
    for (const char* helper : {"fusermount3", "fusermount"}) {
      try {
        if (RunProgram({helper, "-u", root.string()}).exitCode == 0) break;
      } catch (const std::exception&) {
        // this helper is not installed
      }
    }
    ASSERT_FALSE(IsMountPoint(root));
    imageBytes = image.ReadBytes(0, 4u << 20);
    EXPECT_EQ(Save(), (std::vector<std::string>{kSaveSelector, Failed(kChanged)}));
  }
  EXPECT_TRUE(fs::is_empty(root));
  EXPECT_EQ(image.ReadBytes(0, 4u << 20), imageBytes);
}

TEST_F(SaveFaultTest, ReadOnlyFileSystem) {
  TmpfsMount stick(root, "size=2m");
  if (!stick.Mounted()) GTEST_SKIP() << stick.Error();
  const Bytes before = SelectorImage();
  WriteFileBytes(SlotFile(kModeSelector), before);
  Load(kModeSelector);
  ASSERT_TRUE(stick.RemountReadOnly()) << std::strerror(errno);
  // One box: the save failed; the writer's line, then the system's reason after a blank line.
  EXPECT_EQ(Save(), (std::vector<std::string>{kSaveSelector,
                                              Failed("Could not open SELECTOR.ADF for writing!\n\nRead-only file system")}));
  EXPECT_EQ(ReadFileBytes(SlotFile(kModeSelector)), before);
}

TEST_F(SaveFaultTest, FullFileSystem) {
  // A small file system filled to the last page. HXCSDFE.CFG of one slot must
  // grow past its page to take the rows and cannot; SELECTOR.ADF is written inside its own
  // bytes and needs no new space.
  // The rows that take HXCSDFE.CFG past its first page of memory.
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const int rows = static_cast<int>((page - kHxcRecords) / 128 + 8);
  if (rows > 254) GTEST_SKIP() << "pages of " << page << " bytes hold more than a whole HXCSDFE.CFG";
  TmpfsMount stick(root, "size=1m");
  if (!stick.Mounted()) GTEST_SKIP() << stick.Error();
  const Bytes hxc = HxcFile(1);
  WriteFileBytes(SlotFile(kModeHxc), hxc);
  const Bytes selector = SelectorImage();
  WriteFileBytes(SlotFile(kModeSelector), selector);
  FillUp(root);

  Load(kModeHxc);
  for (int r = slots.GetItemCount(); r < rows; ++r) {
    table.InsertItem(r, u"");
    table.SetItemText(r, 1, Utf8ToWide("new" + std::to_string(r) + ".adf"));
    table.SetItemText(r, 2, u"901120");
  }
  editor.RefreshSlotList();
  EXPECT_EQ(Save(), (std::vector<std::string>{kSaveHxc, Failed("Failure: ADFEntry not written correctly!\n\nNo space left on device")}));
  const Bytes hxcAfter = ReadFileBytes(SlotFile(kModeHxc));
  EXPECT_LE(hxcAfter.size(), page);  // no page beyond the one it had
  EXPECT_EQ(FirstStrayChange(hxc, hxcAfter, kHxc, 2 * static_cast<std::size_t>(rows)), -1);

  messages.Clear();
  Load(kModeSelector);
  EXPECT_EQ(Save(), (std::vector<std::string>{kSaveSelector, kDone}));
  const Bytes selectorAfter = ReadFileBytes(SlotFile(kModeSelector));
  EXPECT_EQ(selectorAfter.size(), selector.size());
  EXPECT_EQ(FirstStrayChange(selector, selectorAfter, kSelector, 2), -1);
  EXPECT_NE(selectorAfter, selector);
}

}  // namespace
}  // namespace flopdex::test
