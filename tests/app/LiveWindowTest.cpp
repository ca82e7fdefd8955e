// The real window (offscreen) while drives come and go and while the system's
// disk manager takes its time: the UDisks2 mock on a private system bus sends
// the signals a plugged or pulled stick brings, answers raw opens late or
// refuses them, and the window's drive watcher and wait hook do the rest.
// "Discovery" here hands the table the sticks a test says are mounted.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <cerrno>

#include "BusApplication.h"
#include "FatImage.h"
#include "SlotFileBytes.h"
#include "TempDir.h"
#include "UDisksMock.h"
#include "app/core/DialogServices.h"
#include "app/FlopdexDlg.h"
#include "app/core/AdfFill.h"
#include "app/core/DriveEntries.h"
#include "platform/linux/DriveWatcher.h"
#include "platform/linux/UDisks2.h"
#include "resources/Templates.h"
#include "ui/MessageBox.h"
#include "ui/qt/QtControls.h"
#include "ui/qt/QtListCtrl.h"

namespace flopdex {
namespace {

using test::TempDir;

const testing::Environment* const kQt =
    testing::AddGlobalTestEnvironment(new test::BusApplication("flopdex-live"));

// Installs the window's wait hook for one test.
class WaitHookGuard {
 public:
  explicit WaitHookGuard(CFlopdexDlg& dialog) {
    SetUDisksWaitHook([&dialog](bool waiting) { dialog.SetDeviceWait(waiting); });
  }
  ~WaitHookGuard() { SetUDisksWaitHook({}); }
  WaitHookGuard(const WaitHookGuard&) = delete;
  WaitHookGuard& operator=(const WaitHookGuard&) = delete;
};

class LiveWindowTest : public testing::Test {
 protected:
  // A stick: a folder with a SELECTOR.ADF of two slots, read raw from `source`.
  DriveInfo Stick(const std::string& label, const std::string& source = {}) {
    const std::filesystem::path root = dir / label;
    std::filesystem::create_directories(root);
    test::WriteFileBytes(root / "SELECTOR.ADF",
                         test::SelectorImage({{"one.adf", 3, 901120}, {"two.adf", 4, 901120}}, 1, 5));
    DriveInfo info;
    info.root = root;
    info.source = source.empty() ? (dir / (label + ".img")).string() : source;
    info.kind = SourceKind::ImageFile;
    info.type = DriveType::Removable;
    info.description = root.string() + " (" + info.source + ")";
    info.label = label;
    return info;
  }

  void Open() {
    dialog = std::make_unique<CFlopdexDlg>(services, MakeAdfListFiller(drives), &messages);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->ScanPending(); }, 20000));
  }

  // A stick whose raw volume is a FAT32 image with one .adf that the user may
  // not open (EACCES), so that the window asks for it through UDisks2: the
  // mock's block for it gets the members `behaviour` (e.g. `"open_delay": 2`).
  std::unique_ptr<test::UDisksMock> StickBehindUDisks(const std::string& behaviour) {
    if (!image) {
      test::FatImage::Options options;
      options.sizeBytes = 40ull << 20;
      image = std::make_unique<test::FatImage>(dir / "stick.img", options);
      image->AddFile("GAME.ADF", std::string(1000, 'g'));
    }
    const std::string path = image->Path().string();
    auto udisks = std::make_unique<test::UDisksMock>(R"({"blocks": [{"name": "sdb1", "device": ")" + path +
                                                     R"(", "image": ")" + path + R"(", )" + behaviour + "}]}");
    drives.SetRawOpener(MakeUDisksRawOpener([](const std::string&, int& error) {
      error = EACCES;
      return std::unique_ptr<IByteSource>();
    }));
    mounted = {Stick("GOTEK", path)};
    return udisks;
  }

  std::vector<std::u16string> Entries() const {
    std::vector<std::u16string> texts;
    for (int i = 0; i < dialog->DriveCombo().GetCount(); ++i) texts.push_back(dialog->DriveCombo().GetLBText(i));
    return texts;
  }

  TempDir dir;
  std::unique_ptr<test::FatImage> image;
  DriveTable drives;
  std::vector<DriveInfo> mounted;
  DialogServices services{drives, [this](DriveTable& table) { table.Update(mounted); }, {}, nullptr};
  RecordingMessageBox messages;
  std::unique_ptr<CFlopdexDlg> dialog;
};

TEST_F(LiveWindowTest, EntriesFollowTheDiskManagersSignals) {
  test::UDisksMock udisks("{}");
  ASSERT_TRUE(udisks.Ready());
  Open();
  // The mount table is left out (a plain file never signals): only the bus speaks here.
  const DriveWatcher watcher([this] { dialog->OnDrivesChanged(); }, dir / "no-mountinfo");
  ASSERT_TRUE(watcher.WatchesUDisks());
  EXPECT_TRUE(Entries().empty());
  ASSERT_NE(dialog->EmptyListHint(), nullptr);
  EXPECT_TRUE(dialog->EmptyListHint()->isVisible());
  EXPECT_EQ(dialog->EmptyListHint()->text().toStdU16String(), kNoDriveHint);

  // A stick is plugged in and mounted (InterfacesAdded): its entry comes and loads.
  const DriveInfo first = Stick("GOTEK");
  mounted = {first};
  ASSERT_TRUE(udisks.AddStick(R"({"drives": [{"name": "stick"}],
      "blocks": [{"name": "sdb1", "device": "/dev/sdb1", "drive": "stick", "mount_points": ["/media/GOTEK"]}]})"));
  const std::u16string firstEntry = DriveEntryText(u'D', u"SELECTOR.ADF", &first);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Entries() == std::vector<std::u16string>{firstEntry}; }, 10000));
  EXPECT_EQ(dialog->DriveCombo().GetCurSel(), 0);
  EXPECT_EQ(dialog->SlotList().GetItemCount(), 2);
  EXPECT_FALSE(dialog->EmptyListHint()->isVisible());
  // The narrow field shows the entry from its start: the letter and the slot file.
  ASSERT_NE(dialog->DriveCombo().lineEdit(), nullptr);
  EXPECT_EQ(dialog->DriveCombo().lineEdit()->cursorPosition(), 0);

  // Another volume gets mounted (PropertiesChanged of MountPoints): the loaded entry stays.
  const DriveInfo second = Stick("OTHER");
  mounted = {first, second};
  ASSERT_TRUE(udisks.SetMountPoints("sdb1", {"/media/GOTEK", "/media/OTHER"}));
  const std::u16string secondEntry = DriveEntryText(u'E', u"SELECTOR.ADF", &second);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Entries() == std::vector<std::u16string>{firstEntry, secondEntry}; }, 10000));
  EXPECT_EQ(dialog->DriveCombo().GetCurSel(), 0);
  EXPECT_EQ(dialog->SlotList().GetItemCount(), 2);
  EXPECT_TRUE(messages.All().empty());

  // The loaded stick is pulled (InterfacesRemoved): its entry goes, the lists
  // empty and the user is told once.
  mounted = {second};
  ASSERT_TRUE(udisks.RemoveObjects({"sdb1", "stick"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Entries() == std::vector<std::u16string>{secondEntry}; }, 10000));
  EXPECT_EQ(dialog->SlotList().GetItemCount(), 0);
  EXPECT_EQ(dialog->DriveCombo().GetCurSel(), -1);
  QTest::qWait(2 * DriveWatcher::kSettleMs);
  ASSERT_EQ(messages.Texts(), std::vector<std::u16string>{FormatText(kDriveGone, {firstEntry})});
}

TEST_F(LiveWindowTest, LoadedStickPulledWithAndWithoutEdits) {
  struct Case {
    bool edited;
    const char16_t* message;
  };
  for (const Case& c : {Case{false, kDriveGone}, Case{true, kDriveGoneUnsaved}}) {
    SCOPED_TRACE(c.edited ? "with edits" : "without edits");
    test::UDisksMock udisks(R"({"drives": [{"name": "stick"}],
        "blocks": [{"name": "sdb1", "device": "/dev/sdb1", "drive": "stick", "mount_points": ["/media/GOTEK"]}]})");
    ASSERT_TRUE(udisks.Ready());
    const DriveInfo stick = Stick("GOTEK");
    mounted = {stick};
    messages.Clear();
    Open();
    const DriveWatcher watcher([this] { dialog->OnDrivesChanged(); }, dir / "no-mountinfo");
    ASSERT_EQ(dialog->SlotList().GetItemCount(), 2);
    if (c.edited) {
      // Slot row 0 dropped on the ADF list: an unsaved edit, marked in the title.
      dialog->SlotList().SetItemState(0, CListCtrl::kStateSelected, CListCtrl::kStateSelected);
      dialog->Editor().DropItems(&dialog->SlotList(), &dialog->AdfList());
      ASSERT_TRUE(dialog->isWindowModified());
    }
    const std::u16string entry = dialog->DriveCombo().GetLBText(0);

    mounted.clear();
    ASSERT_TRUE(udisks.RemoveObjects({"sdb1", "stick"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->DriveCombo().GetCount() == 0; }, 10000));
    EXPECT_EQ(messages.Texts(), std::vector<std::u16string>{FormatText(c.message, {entry})});
    EXPECT_EQ(dialog->SlotList().GetItemCount(), 0);
    EXPECT_EQ(dialog->AdfList().GetItemCount(), 0);
    EXPECT_FALSE(dialog->isWindowModified());
    EXPECT_TRUE(dialog->EmptyListHint()->isVisible());
    dialog.reset();
  }
}

TEST_F(LiveWindowTest, WindowKeepsRunningWhileARawOpenTakesSeconds) {
  // UDisks2 answers the raw open after two seconds.
  const auto udisks = StickBehindUDisks(R"("open_delay": 2)");
  ASSERT_TRUE(udisks->Ready());

  dialog = std::make_unique<CFlopdexDlg>(services, MakeAdfListFiller(drives), &messages);
  const WaitHookGuard hook(*dialog);
  int ticksWhileWaiting = 0;
  bool controlsDisabled = true;
  bool waitCursor = true;
  QTimer ticker;
  ticker.setInterval(50);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (!dialog->DeviceWaiting()) return;
    ++ticksWhileWaiting;
    for (int id : {IDOK, IDC_BUTTON_SAFE_REMOVAL, IDC_COMBO_DRIVE, IDC_LIST_SLOTS, IDC_LIST_ADFS}) {
      controlsDisabled = controlsDisabled && !dialog->Control(id)->isEnabled();
    }
    waitCursor = waitCursor && QApplication::overrideCursor() != nullptr &&
                 QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    dialog->reject();  // closing waits for the reply
  });
  ticker.start();
  // A control disabled before the wait is not enabled by its end.
  dialog->Control(IDC_BUTTON_SAFE_REMOVAL)->setEnabled(false);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->AdfList().GetItemCount() > 0; }, 30000));

  // The timer fired all through the wait (two seconds of 50 ms ticks; a
  // blocked thread would give none), with the drive actions disabled.
  EXPECT_GT(ticksWhileWaiting, 5);
  EXPECT_TRUE(controlsDisabled);
  EXPECT_TRUE(waitCursor);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->DeviceWaiting());
  for (int id : {IDC_COMBO_DRIVE, IDC_LIST_SLOTS, IDC_LIST_ADFS}) {
    EXPECT_TRUE(dialog->Control(id)->isEnabled()) << id;
  }
  EXPECT_FALSE(dialog->Control(IDC_BUTTON_SAFE_REMOVAL)->isEnabled());
  EXPECT_FALSE(dialog->Control(IDOK)->isEnabled());  // nothing to save yet
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(udisks->Actions(), std::vector<std::string>{"sdb1 OpenDevice"});
  EXPECT_TRUE(messages.All().empty());
}

TEST_F(LiveWindowTest, RefusedRawOpenIsToldAndPickingTheEntryAgainRetries) {
  struct Case {
    const char* error;
    const char16_t* message;
  };
  for (const Case& c : {Case{"Cancelled", kRawCancelled}, Case{"NotAuthorizedDismissed", kRawCancelled},
                        Case{"NotAuthorized", kRawRefused}}) {
    SCOPED_TRACE(c.error);
    const auto udisks = StickBehindUDisks(R"("open_error": ")" + std::string(c.error) + R"(", "open_refusals": 1)");
    ASSERT_TRUE(udisks->Ready());
    messages.Clear();
    Open();
    const WaitHookGuard hook(*dialog);
    EXPECT_EQ(messages.Texts(), std::vector<std::u16string>{c.message});
    EXPECT_EQ(dialog->AdfList().GetItemCount(), 0);
    EXPECT_EQ(dialog->SlotList().GetItemCount(), 2);

    // Re-picking the entry asks again; this time the user agrees.
    emit dialog->DriveCombo().activated(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->AdfList().GetItemCount() > 0; }, 20000));
    EXPECT_EQ(messages.All().size(), 1u);
    EXPECT_EQ(udisks->Actions(), (std::vector<std::string>{"sdb1 OpenDevice", "sdb1 OpenDevice"}));
    dialog.reset();
    drives = DriveTable();
  }
}

}  // namespace
}  // namespace flopdex
