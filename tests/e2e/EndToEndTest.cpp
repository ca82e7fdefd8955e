// End to end, with nothing faked but the system's disk manager: a FAT32 (and a
// FAT16) stick image made by mkfs.fat and mtools is mounted with fusefat; the real window
// (offscreen), wired to the system as the program wires it, finds it through the discovery of this system's mount table,
// loads the slot list from SELECTOR.ADF and the ADF list from the raw volume,
// takes a drop, saves, and "Safe Removal" unmounts the stick. The saved file,
// copied out with mtools, differs from the original exactly in the table.
// UDisks2 is the mock on a private bus; the stick never needs it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QWindow>
#include <QtTest/QTest>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "BusApplication.h"
#include "FatImage.h"
#include "FuseMount.h"
#include "ListRows.h"
#include "SlotFileBytes.h"
#include "TempDir.h"
#include "UDisksMock.h"
#include "app/core/DialogServices.h"
#include "app/FlopdexDlg.h"
#include "app/ScriptedDrag.h"
#include "app/SystemPlatform.h"
#include "app/core/AdfFill.h"
#include "app/core/DriveEntries.h"
#include "app/core/SlotListEditor.h"
#include "common/Text.h"
#include "platform/linux/DriveWatcher.h"
#include "platform/linux/LinuxDrives.h"
#include "platform/linux/UDisks2.h"
#include "removal/linux/LinuxDeviceManager.h"
#include "resources/Templates.h"
#include "ui/MessageBox.h"
#include "ui/qt/QtControls.h"
#include "ui/qt/QtListCtrl.h"

namespace flopdex {
namespace {

using test::Column;
using test::FatImage;
using test::FuseMount;
using test::TempDir;

constexpr std::uint32_t kAdfSize = test::kAdfImageSize;

const testing::Environment* const kQt =
    testing::AddGlobalTestEnvironment(new test::BusApplication("flopdex-e2e"));

// The drive letters these tests' sticks get stay out of the user's letters file.
const testing::Environment* const kRuntime = testing::AddGlobalTestEnvironment(new test::RuntimeDirEnvironment);

bool HasEntry(CFlopdexDlg& dialog, const std::u16string& text) {
  for (int i = 0; i < dialog.DriveCombo().GetCount(); ++i) {
    if (dialog.DriveCombo().GetLBText(i) == text) return true;
  }
  return false;
}

int MessagesNaming(const RecordingMessageBox& messages, const std::u16string& text) {
  int count = 0;
  for (const std::u16string& shown : messages.Texts()) count += shown.find(text) != std::u16string::npos ? 1 : 0;
  return count;
}

// A stick image with a slot file and one .adf, labelled `label`.
std::unique_ptr<FatImage> MakeStick(const std::filesystem::path& path, const std::string& label, bool hxc,
                                    unsigned fatBits = 32) {
  FatImage::Options options;
  options.sizeBytes = 40ull << 20;
  options.label = label;
  options.fatBits = fatBits;
  if (fatBits != 32) options.sectorsPerCluster = 0;
  auto image = std::make_unique<FatImage>(path, options);
  image->AddFile("Only.adf", std::string(kAdfSize, 'o'));
  const std::uint32_t cluster = image->FirstCluster("Only.adf");
  if (hxc) {
    const test::Bytes cfg = test::HxcFile({test::Slot{{"Only.adf", cluster, kAdfSize}, std::nullopt}}, 1, 3);
    image->AddFile("HXCSDFE.CFG", std::string(cfg.begin(), cfg.end()));
  } else {
    const test::Bytes selector = test::SelectorImage({{"Only.adf", cluster, kAdfSize}}, 1, 3);
    image->AddFile("SELECTOR.ADF", std::string(selector.begin(), selector.end()));
  }
  return image;
}

// The entry of the stick mounted at `mountPoint`, as the window shows it.
std::u16string EntryOf(const DriveTable& drives, const std::filesystem::path& image, const char16_t* file) {
  for (char16_t l : drives.Letters()) {
    const DriveInfo* info = drives.Find(l);
    if (info->source == image.string()) return DriveEntryText(l, file, info);
  }
  return {};
}

// The window as the program starts it, on this system's platform, with the
// drive watcher of the real mount table; shown.
struct ProgramWindow {
  ProgramWindow()
      : platform(MakeSystemPlatform()),
        services(platform->Services(drives, SleepFor)),
        dialog(services, MakeAdfListFiller(drives), &messages) {
    platform->Attach([this](bool waiting) { dialog.SetDeviceWait(waiting); }, [this] { dialog.OnDrivesChanged(); });
    dialog.show();
  }
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;

  const std::unique_ptr<SystemPlatform> platform;
  DriveTable drives;
  DialogServices services;
  RecordingMessageBox messages;
  CFlopdexDlg dialog;
};

// Picks the entry in the "Flash Drive:" box as the user does (another stick on
// this machine may come first).
void ChooseEntry(CFlopdexDlg& dialog, const std::u16string& entry) {
  for (int i = 0; i < dialog.DriveCombo().GetCount(); ++i) {
    if (dialog.DriveCombo().GetLBText(i) == entry && i != dialog.DriveCombo().GetCurSel()) {
      dialog.DriveCombo().SetCurSel(i);
      emit dialog.DriveCombo().activated(i);
    }
  }
}

void FindLoadDropSaveAndRemove(unsigned fatBits) {
  if (!test::FuseAvailable()) GTEST_SKIP() << "this system has no /dev/fuse";
  test::UDisksMock udisks("{}");
  ASSERT_TRUE(udisks.Ready());

  // The stick: three images in folders, and a SELECTOR.ADF listing two of them.
  TempDir dir;
  FatImage::Options options;
  options.sizeBytes = 48ull << 20;
  options.label = "GOTEK";
  options.fatBits = fatBits;
  options.sectorsPerCluster = fatBits == 16 ? 4 : 1;
  FatImage image(dir / "stick.img", options);
  ASSERT_EQ(image.Geometry().fatBits, fatBits);
  image.MakeDirs({"GAMES", "DEMOS"});
  image.AddFiles("GAMES", {{"Quiet Harbour.adf", std::string(kAdfSize, 'h')},
                           {"Lantern Keep.adf", std::string(kAdfSize, 'l')}});
  image.AddFiles("DEMOS", {{"Copper Bars.adf", std::string(kAdfSize, 'c')}});
  const std::map<std::string, std::uint32_t> clusters = {
      {"Quiet Harbour.adf", image.FirstCluster("GAMES/Quiet Harbour.adf")},
      {"Lantern Keep.adf", image.FirstCluster("GAMES/Lantern Keep.adf")},
      {"Copper Bars.adf", image.FirstCluster("DEMOS/Copper Bars.adf")},
  };
  const test::Bytes selector = test::SelectorImage({{"Quiet Harbour.adf", clusters.at("Quiet Harbour.adf"), kAdfSize},
                                                    {"Copper Bars.adf", clusters.at("Copper Bars.adf"), kAdfSize}},
                                                   1, 7);
  image.AddFile("SELECTOR.ADF", std::string(selector.begin(), selector.end()));
  const std::uint32_t selectorCluster = image.FirstCluster("SELECTOR.ADF");

  auto mount = std::make_unique<FuseMount>(image.Path(), dir / "stick");
  ASSERT_TRUE(mount->Mounted()) << mount->Error();

  // The window as the program starts it, on this system's platform.
  ProgramWindow window;
  CFlopdexDlg& dialog = window.dialog;
  DriveTable& drives = window.drives;
  RecordingMessageBox& messages = window.messages;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.DriveCombo().GetCount() > 0; }, 20000));

  // Our stick's entry (another stick on this machine may come first).
  char16_t letter = 0;
  for (char16_t l = u'D'; l <= u'Z'; ++l) {
    const DriveInfo* info = drives.Find(l);
    if (info != nullptr && info->source == image.Path().string()) letter = l;
  }
  ASSERT_NE(letter, 0) << "the mounted stick got no letter";
  // The entry names the stick as the user knows it: label and mount folder.
  const std::u16string entry = std::u16string(1, letter) + u":\\SELECTOR.ADF \u2014 GOTEK (" +
                               Utf8ToWide(mount->MountPoint().string()) + u")";
  int index = -1;
  for (int i = 0; i < dialog.DriveCombo().GetCount(); ++i) {
    if (dialog.DriveCombo().GetLBText(i) == entry) index = i;
  }
  ASSERT_GE(index, 0);
  EXPECT_EQ(dialog.DriveCombo().itemData(index, Qt::ToolTipRole).toString().toStdString(),
            mount->MountPoint().string() + " (" + image.Path().string() + ")");
  // Until our entry is chosen, the window may have loaded the stick of a test
  // running beside this one, and told what that stick holds (a table such a
  // test damaged on purpose, say): from here on, only what our stick brings.
  messages.Clear();
  if (index != dialog.DriveCombo().GetCurSel()) {
    dialog.DriveCombo().SetCurSel(index);
    emit dialog.DriveCombo().activated(index);
  }

  // Both lists loaded: the table, and every .adf file with its first cluster.
  EXPECT_EQ(Column(dialog.SlotList(), 1), (std::vector<std::string>{"Quiet Harbour.adf", "Copper Bars.adf"}));
  std::map<std::string, std::uint32_t> listed;
  for (int r = 0; r < dialog.AdfList().GetItemCount(); ++r) {
    listed[WideToUtf8(dialog.AdfList().GetItemText(r, 1))] = static_cast<std::uint32_t>(dialog.AdfList().GetItemData(r));
  }
  std::map<std::string, std::uint32_t> expectedListed = clusters;
  expectedListed["SELECTOR.ADF"] = selectorCluster;
  EXPECT_EQ(listed, expectedListed);
  EXPECT_EQ(messages.Texts(), std::vector<std::u16string>{});

  // Drop "Lantern Keep.adf" onto the slot list.
  int lantern = -1;
  for (int r = 0; r < dialog.AdfList().GetItemCount(); ++r) {
    if (dialog.AdfList().GetItemText(r, 1) == u"Lantern Keep.adf") lantern = r;
  }
  ASSERT_GE(lantern, 0);
  dialog.AdfList().SetItemState(-1, 0, CListCtrl::kStateSelected);
  dialog.AdfList().SetItemState(lantern, CListCtrl::kStateSelected, CListCtrl::kStateSelected);
  DragAdfRowToSlotRow(dialog, lantern, 1);
  const std::vector<std::string> names = Column(dialog.SlotList(), 1);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_NE(std::find(names.begin(), names.end(), "Lantern Keep.adf"), names.end());

  // Save, answered Yes.
  messages.QueueAnswer(true);
  QTest::mouseClick(qobject_cast<QPushButton*>(dialog.Control(1)), Qt::LeftButton);
  ASSERT_EQ(messages.Texts().size(), 2u);
  EXPECT_EQ(messages.Texts()[1], u"Changes saved to flash drive.");
  const int lastUsed = dialog.LastUsedCombo().GetCurSel();

  // Safe Removal unmounts the stick, and its entry leaves the box with it.
  QTest::mouseClick(qobject_cast<QPushButton*>(dialog.Control(1006)), Qt::LeftButton);
  ASSERT_EQ(messages.Texts().size(), 3u);
  EXPECT_EQ(messages.Texts()[2], u"You can remove now your flash drive!");
  EXPECT_FALSE(mount->Mounted());
  EXPECT_TRUE(udisks.Actions().empty());
  EXPECT_FALSE(HasEntry(dialog, entry));
  EXPECT_NE(dialog.DriveCombo().GetLBText(dialog.DriveCombo().GetCurSel()), entry);
  // The watcher's own news of the unmount tells nobody anything more about
  // this stick. (Sticks of tests running beside this one may come and go,
  // and load, in this window meanwhile.)
  QTest::qWait(4 * DriveWatcher::kSettleMs);
  EXPECT_EQ(MessagesNaming(messages, entry), 0);

  // The file as mtools reads it: only the header and the records changed, to
  // the list's order with the clusters and sizes mtools knows.
  const test::ProgramResult copied =
      test::RunProgram({"mcopy", "-n", "-o", "-i", image.Path().string(), "::SELECTOR.ADF", (dir / "out.adf").string()},
                       {"MTOOLS_SKIP_CHECK=1"});
  ASSERT_EQ(copied.exitCode, 0) << copied.err;
  const std::vector<unsigned char> saved = test::ReadFileBytes(dir / "out.adf");
  std::vector<test::Disk> expectedSlots;
  for (const std::string& name : names) expectedSlots.push_back({name, clusters.at(name), kAdfSize});
  const test::Bytes expected = test::SelectorImage(expectedSlots, static_cast<unsigned>(lastUsed), 7);
  ASSERT_EQ(saved.size(), expected.size());
  std::size_t firstDifference = saved.size();
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (saved[i] != expected[i]) {
      firstDifference = i;
      break;
    }
  }
  EXPECT_EQ(firstDifference, saved.size()) << "first differing byte";
  // And the table did change.
  EXPECT_NE(std::memcmp(saved.data() + test::kSelectorHeader, selector.data() + test::kSelectorHeader, 2), 0);
}

TEST(EndToEnd, FindLoadDropSaveAndRemoveAFuseMountedStick) { FindLoadDropSaveAndRemove(32); }

// Small sticks and SD cards come formatted FAT16.
TEST(EndToEnd, FindLoadDropSaveAndRemoveAFuseMountedFat16Stick) { FindLoadDropSaveAndRemove(16); }

TEST(EndToEnd, ASecondStickMountedWhileTheWindowRunsComesAndGoes) {
  if (!test::FuseAvailable()) GTEST_SKIP() << "this system has no /dev/fuse";
  test::UDisksMock udisks("{}");
  ASSERT_TRUE(udisks.Ready());
  TempDir dir;
  const auto firstImage = MakeStick(dir / "first.img", "FIRST", false);
  auto first = std::make_unique<FuseMount>(firstImage->Path(), dir / "first");
  ASSERT_TRUE(first->Mounted()) << first->Error();

  // The window as the program starts it, with the watcher of the real mount table.
  DriveTable drives;
  drives.SetRawOpener(MakeUDisksRawOpener());
  DialogServices services{drives, [](DriveTable& table) { DiscoverDrives(table); },
                          [&drives](char letter) { return EjectDriveOnLinux(letter, drives); }, nullptr};
  RecordingMessageBox messages;
  CFlopdexDlg dialog(services, MakeAdfListFiller(drives), &messages);
  SetUDisksWaitHook([&dialog](bool waiting) { dialog.SetDeviceWait(waiting); });
  const DriveWatcher watcher([&dialog] { dialog.OnDrivesChanged(); });
  ASSERT_TRUE(watcher.WatchesMounts());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.ScanPending(); }, 20000));
  const std::u16string firstEntry = EntryOf(drives, firstImage->Path(), u"SELECTOR.ADF");
  ASSERT_FALSE(firstEntry.empty());
  ChooseEntry(dialog, firstEntry);
  ASSERT_EQ(dialog.DriveCombo().GetLBText(dialog.DriveCombo().GetCurSel()), firstEntry);
  ASSERT_EQ(dialog.SlotList().GetItemCount(), 1);
  const char16_t firstLetter = firstEntry[0];

  // A second stick is mounted while the window runs: its entry appears.
  const auto secondImage = MakeStick(dir / "second.img", "SECOND", true);
  auto second = std::make_unique<FuseMount>(secondImage->Path(), dir / "second");
  ASSERT_TRUE(second->Mounted()) << second->Error();
  const std::u16string secondEntry = std::u16string(u"\u2014 SECOND (") + Utf8ToWide(second->MountPoint().string()) + u")";
  auto secondShown = [&] {
    for (int i = 0; i < dialog.DriveCombo().GetCount(); ++i) {
      const std::u16string text = dialog.DriveCombo().GetLBText(i);
      if (text.find(u":\\HXCSDFE.CFG ") == 1 && text.ends_with(secondEntry)) return true;
    }
    return false;
  };
  ASSERT_TRUE(QTest::qWaitFor(secondShown, 10000));
  // The loaded stick, its letter and its lists are as they were.
  EXPECT_EQ(dialog.DriveCombo().GetLBText(dialog.DriveCombo().GetCurSel()), firstEntry);
  EXPECT_EQ(dialog.SlotList().GetItemCount(), 1);
  EXPECT_GT(dialog.AdfList().GetItemCount(), 0);
  EXPECT_EQ(drives.Find(firstLetter)->source, firstImage->Path().string());

  // Unmounted again: its entry goes, nothing else changes, nobody is told.
  second.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !secondShown(); }, 10000));
  EXPECT_EQ(dialog.DriveCombo().GetLBText(dialog.DriveCombo().GetCurSel()), firstEntry);
  EXPECT_EQ(dialog.SlotList().GetItemCount(), 1);
  EXPECT_EQ(MessagesNaming(messages, firstEntry), 0);
  EXPECT_EQ(MessagesNaming(messages, u"SECOND"), 0);
  SetUDisksWaitHook({});
}

// The letter and label of the stick mounted at `folder`: in the window's
// "Flash Drive:" entries ("E:\SELECTOR.ADF — LABEL (folder)") and in the lines
// of `flopdex-cli drives` (letter, slot file, folder, source, label).
struct Lettered {
  char letter = 0;
  std::string label;
  bool operator==(const Lettered&) const = default;
};

Lettered InWindow(CFlopdexDlg& dialog, const std::filesystem::path& folder) {
  const std::string tail = " (" + folder.string() + ")";
  for (int i = 0; i < dialog.DriveCombo().GetCount(); ++i) {
    const std::string text = WideToUtf8(dialog.DriveCombo().GetLBText(i));
    const std::size_t dash = text.find(" \u2014 ");
    if (dash == std::string::npos || !text.ends_with(tail)) continue;
    const std::size_t from = dash + std::strlen(" \u2014 ");
    return {text[0], text.substr(from, text.size() - tail.size() - from)};
  }
  return {};
}

Lettered InDrivesCommand(const std::string& out, const std::filesystem::path& folder) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    if (cells.size() == 5 && cells[2] == folder.string()) return {cells[0][0], cells[4]};
  }
  return {};
}

TEST(EndToEnd, TheWindowAndTheDrivesCommandGiveEachStickOneLetterWhicheverComesFirst) {
  if (!test::FuseAvailable()) GTEST_SKIP() << "this system has no /dev/fuse";
  test::UDisksMock udisks("{}");
  ASSERT_TRUE(udisks.Ready());
  for (const bool gotekFirst : {true, false}) {
    SCOPED_TRACE(gotekFirst ? "GOTEK512 first" : "FAT16STICK first");
    TempDir dir;
    // The letters file of this round only (the window reads the variable at each discovery).
    const test::PrivateRuntimeDir run;
    const std::string runtime = run.Path().string();
    const auto gotekImage = MakeStick(dir / "gotek.img", "GOTEK512", false);
    const auto fat16Image = MakeStick(dir / "fat16.img", "FAT16STICK", true, 16);
    const std::filesystem::path gotekFolder = dir / "gotek", fat16Folder = dir / "fat16";
    std::unique_ptr<FuseMount> gotek, fat16;
    const std::function<void()> mountGotek = [&] { gotek = std::make_unique<FuseMount>(gotekImage->Path(), gotekFolder); };
    const std::function<void()> mountFat16 = [&] { fat16 = std::make_unique<FuseMount>(fat16Image->Path(), fat16Folder); };
    (gotekFirst ? mountGotek : mountFat16)();

    ProgramWindow window;
    CFlopdexDlg& dialog = window.dialog;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const std::filesystem::path& firstFolder = gotekFirst ? gotekFolder : fat16Folder;
    ASSERT_TRUE(QTest::qWaitFor([&] { return InWindow(dialog, firstFolder).letter != 0; }, 20000));
    const Lettered firstBefore = InWindow(dialog, firstFolder);

    // The second stick comes while the window runs.
    (gotekFirst ? mountFat16 : mountGotek)();
    ASSERT_TRUE(gotek->Mounted() && fat16->Mounted()) << gotek->Error() << fat16->Error();
    const std::filesystem::path& secondFolder = gotekFirst ? fat16Folder : gotekFolder;
    ASSERT_TRUE(QTest::qWaitFor([&] { return InWindow(dialog, secondFolder).letter != 0; }, 20000));
    EXPECT_EQ(InWindow(dialog, firstFolder), firstBefore);
    EXPECT_NE(InWindow(dialog, firstFolder).letter, InWindow(dialog, secondFolder).letter);
    EXPECT_EQ(InWindow(dialog, gotekFolder).label, "GOTEK512");
    EXPECT_EQ(InWindow(dialog, fat16Folder).label, "FAT16STICK");
    // drives, started now, says the same of both.
    const test::ProgramResult both = test::RunProgram({FLOPDEX_CLI, "drives"}, {"XDG_RUNTIME_DIR=" + runtime});
    ASSERT_EQ(both.exitCode, 0) << both.err;
    for (const auto* folder : {&gotekFolder, &fat16Folder}) {
      EXPECT_EQ(InDrivesCommand(both.out, *folder), InWindow(dialog, *folder)) << both.out;
    }

    // The first stick goes: the second keeps its letter in the window and in drives.
    const Lettered second = InWindow(dialog, secondFolder);
    (gotekFirst ? gotek : fat16).reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return InWindow(dialog, firstFolder).letter == 0; }, 20000));
    EXPECT_EQ(InWindow(dialog, secondFolder), second);
    const test::ProgramResult one = test::RunProgram({FLOPDEX_CLI, "drives"}, {"XDG_RUNTIME_DIR=" + runtime});
    EXPECT_EQ(InDrivesCommand(one.out, secondFolder), second) << one.out;
    dialog.hide();
  }
}

TEST(EndToEnd, ASaveToAReadOnlyStickShowsOneBoxThatSaysWhy) {
  if (!test::FuseAvailable()) GTEST_SKIP() << "this system has no /dev/fuse";
  test::UDisksMock udisks("{}");
  ASSERT_TRUE(udisks.Ready());
  TempDir dir;
  const auto image = MakeStick(dir / "ro.img", "READONLY", false);
  FuseMount mount(image->Path(), dir / "ro", FuseMount::Access::ReadOnly);
  ASSERT_TRUE(mount.Mounted()) << mount.Error();

  ProgramWindow window;
  CFlopdexDlg& dialog = window.dialog;
  RecordingMessageBox& messages = window.messages;
  const DriveTable& drives = window.drives;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.ScanPending(); }, 20000));
  const std::u16string entry = EntryOf(drives, image->Path(), u"SELECTOR.ADF");
  ASSERT_FALSE(entry.empty());
  ChooseEntry(dialog, entry);
  ASSERT_EQ(dialog.DriveCombo().GetLBText(dialog.DriveCombo().GetCurSel()), entry);
  ASSERT_GT(dialog.AdfList().GetItemCount(), 0);
  dialog.AdfList().SetItemState(0, CListCtrl::kStateSelected, CListCtrl::kStateSelected);
  dialog.Editor().AddSelectedAdfs(false);
  const std::vector<unsigned char> before = test::ReadFileBytes(mount.MountPoint() / "SELECTOR.ADF");

  messages.Clear();
  QTest::mouseClick(dialog.Control(IDOK), Qt::LeftButton);
  EXPECT_EQ(messages.Texts(), (std::vector<std::u16string>{
                                  kSaveSelectorQuestion, std::u16string(kSaveFailed) +
                                                             u"\n\nCould not open SELECTOR.ADF for writing!\n\n" +
                                                             Utf8ToWide(std::strerror(EROFS))}));
  EXPECT_EQ(test::ReadFileBytes(mount.MountPoint() / "SELECTOR.ADF"), before);
}

}  // namespace
}  // namespace flopdex
