// The window's load beside it: the ADF list read on a thread of its own over a
// raw volume whose reads the test holds at a gate, the progress line while it
// runs, and Close or another "Flash Drive:" entry stopping it.

#include <condition_variable>
#include <mutex>

#include "Numbered.h"
#include "WindowRig.h"
#include "tree/FilesTable.h"

namespace flopdex {
namespace {

// Reads pass until `pass` of them went through; later ones wait until the
// test opens the gate. Shared by the test and the byte sources it hands out.
struct ReadGate {
  std::mutex mutex;
  std::condition_variable opened;
  int pass = 0;
  bool open = false;
  int held = 0;         // reads waiting at the gate now
  int liveSources = 0;  // sources not yet destroyed
  int reads = 0;        // reads made

  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    opened.notify_all();
  }
  int Held() {
    std::lock_guard lock(mutex);
    return held;
  }
  int Live() {
    std::lock_guard lock(mutex);
    return liveSources;
  }
};

class GatedByteSource final : public ForwardingByteSource {
 public:
  GatedByteSource(std::shared_ptr<ReadGate> gate, std::unique_ptr<IByteSource> inner)
      : ForwardingByteSource(std::move(inner)), m_gate(std::move(gate)) {
    std::lock_guard lock(m_gate->mutex);
    ++m_gate->liveSources;
  }
  ~GatedByteSource() override {
    std::lock_guard lock(m_gate->mutex);
    --m_gate->liveSources;
  }
  ReadStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) override {
    {
      std::unique_lock lock(m_gate->mutex);
      ++m_gate->reads;
      if (!m_gate->open && m_gate->pass-- <= 0) {
        ++m_gate->held;
        m_gate->opened.wait(lock, [this] { return m_gate->open; });
        --m_gate->held;
      }
    }
    return ForwardingByteSource::ReadAt(offset, buffer, length, error);
  }

 private:
  std::shared_ptr<ReadGate> m_gate;
};

class WindowLoadTest : public WindowTest {
 protected:
  WindowLoadTest() : other(dir / "other.img") {}
  // A test that failed while a read waits lets it go, so that the window's
  // loads can end.
  ~WindowLoadTest() override {
    gate->Open();
    dialog.reset();
  }

  // The reads a load of `path` makes up to the root folder's (the first folder
  // it reports): the gate holds the next one, a subfolder's.
  static int ReadsUpToTheRootFolder(const std::string& path) {
    auto counter = std::make_shared<ReadGate>();
    counter->Open();
    int atRoot = -1;
    VolumeSource source;
    source.open = [&](int& error) -> std::unique_ptr<IByteSource> {
      std::unique_ptr<IByteSource> inner = OpenByteSource(path, error);
      return inner ? std::make_unique<GatedByteSource>(counter, std::move(inner)) : nullptr;
    };
    CFilesTable table(u"E", std::move(source));
    table.LoadDrive([&](const LoadProgress&) {
      if (atRoot < 0) atRoot = counter->reads;
      return true;
    });
    return atRoot;
  }

  // Drive E of the rig, whose raw reads pass the gate; drive F, another stick
  // with one image and a SELECTOR.ADF of one slot, read freely.
  void OpenWithGate() {
    MakeDrive();
    gate->pass = ReadsUpToTheRootFolder(image.Path().string());
    ASSERT_GT(gate->pass, 0);
    other.AddFiles("", {{"Far Away.adf", "6"}});
    const auto otherRoot = dir / "other";
    std::filesystem::create_directories(otherRoot);
    WriteFileBytes(otherRoot / "SELECTOR.ADF", test::SelectorImage({{"f1.adf", 61, 611}}, 0, 1));
    drives.Add(u'F', ImageStick(otherRoot, other.Path().string(), "another stick"));
    const std::string gated = image.Path().string();
    drives.SetRawOpener([this, gated](const std::string& source, int& error) -> std::unique_ptr<IByteSource> {
      std::unique_ptr<IByteSource> inner = OpenByteSource(source, error);
      if (!inner || source != gated) return inner;
      return std::make_unique<GatedByteSource>(gate, std::move(inner));
    });
    dialog = std::make_unique<CFlopdexDlg>(services, MakeAdfListFiller(drives));
    dialog->UseThreadedLoads(drives);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->ScanPending(); }));
    Activate();
  }

  // The line inside the empty ADF list.
  QString AdfHint() const {
    for (QLabel* label : dialog->AdfList().viewport()->findChildren<QLabel*>()) {
      if (label->isVisible()) return label->text();
    }
    return {};
  }

  // Waits until the held load's thread let go of the volume, then for the
  // events it may have posted.
  void OpenGateAndLetTheLoadEnd() {
    gate->Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->Live() == 0; }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }

  void StopARunningLoad(bool close);

  std::shared_ptr<ReadGate> gate = std::make_shared<ReadGate>();
  test::FatImage other;
};

TEST_F(WindowLoadTest, ShowsProgressWhileTheVolumeIsReadAndTheWindowStaysResponsive) {
  OpenWithGate();
  // The root folder is read (two images of its own), its subfolder's read is held.
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate->Held() == 1; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return AdfHint() == QStringLiteral("Reading the stick: 1 folders, 3 images found"); }))
      << AdfHint().toStdString();
  EXPECT_TRUE(dialog->Editor().AdfLoadRunning());
  EXPECT_EQ(dialog->AdfList().GetItemCount(), 0);  // nothing half shown
  // The slot list is there and the window takes keys.
  EXPECT_EQ(Column(dialog->SlotList(), 1), (std::vector<std::string>{"s1.adf", "s2.adf", "s3.adf"}));
  dialog->FilterEdit().setFocus();
  QTest::keyClicks(&dialog->FilterEdit(), "keep");
  EXPECT_EQ(dialog->FilterEdit().text(), QStringLiteral("keep"));

  gate->Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Editor().AdfLoadRunning(); }));
  // The rows came while the filter was set: it applies to them.
  EXPECT_EQ(dialog->AdfList().GetItemCount(), 5);
  EXPECT_EQ(dialog->AdfList().ShownRowCount(), 2);
  EXPECT_TRUE(AdfHint().isEmpty());
  EXPECT_TRUE(boxes.seen.empty());
}

// The images a load beside the window found are those the slot checks look
// up: a slot of an image on the stick is not stale, one of no image is.
TEST_F(WindowLoadTest, TheImagesOfALoadBesideTheWindowAreTheSlotChecksImages) {
  OpenWithGate();
  gate->Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Editor().AdfLoadRunning(); }));
  const std::uint32_t harbour = image.FirstCluster("Quiet Harbour.adf");
  ASSERT_GE(harbour, 2u);
  WriteFileBytes(root / "SELECTOR.ADF", test::SelectorImage({{"Quiet Harbour.adf", harbour, kHarbourSize},
                                                             {"gone.adf", harbour, kHarbourSize + 11264}},
                                                            1, 5));
  for (int load = 0; load < 2; ++load) {  // the second fills the first one's block again
    SCOPED_TRACE(load);
    dialog->Editor().LoadSelectedDrive();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Editor().AdfLoadRunning(); }));
    ASSERT_EQ(dialog->AdfList().GetItemCount(), 5);
    ASSERT_EQ(dialog->SlotList().GetItemCount(), 2);
    EXPECT_EQ(dialog->SlotList().GetRowMark(0), CListCtrl::RowMark::None);
    EXPECT_EQ(dialog->SlotList().GetRowMark(1), CListCtrl::RowMark::Stale);
  }
  EXPECT_TRUE(boxes.seen.empty());
}

// The line above the slot list keeps its place while the images load (a
// table loaded again mostly has its notice again): the slot list does not
// jump up and back; the line goes at the end if the table has nothing to tell.
TEST_F(WindowLoadTest, TheLineAboveTheSlotListKeepsItsPlaceWhileALoadRuns) {
  OpenWithGate();
  gate->Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Editor().AdfLoadRunning(); }));
  const std::uint32_t harbour = image.FirstCluster("Quiet Harbour.adf");
  const std::vector<test::Disk> staleToo = {{"Quiet Harbour.adf", harbour, kHarbourSize},
                                                     {"gone.adf", harbour, kHarbourSize + 11264}};
  WriteFileBytes(root / "SELECTOR.ADF", test::SelectorImage(staleToo, 1, 5));
  dialog->resize(dialog->minimumSizeHint());  // the notice wraps: two lines and more
  dialog->Editor().LoadSelectedDrive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Editor().AdfLoadRunning(); }));
  QCoreApplication::processEvents();
  QLabel* notice = TableNotice();
  ASSERT_NE(notice, nullptr);
  const QString stale = notice->text();
  ASSERT_FALSE(stale.isEmpty());
  ASSERT_TRUE(notice->isVisibleTo(dialog.get()));
  ASSERT_GT(notice->height(), 3 * notice->fontMetrics().height() / 2) << "the notice takes two lines";
  const int pass = ReadsUpToTheRootFolder(image.Path().string());
  auto holdTheReads = [&] {
    std::lock_guard lock(gate->mutex);
    gate->open = false;
    gate->pass = pass;
  };
  auto slotListTop = [&] { return dialog->SlotList().mapTo(dialog.get(), QPoint(0, 0)).y(); };
  const int top = slotListTop();

  holdTheReads();
  dialog->Editor().LoadSelectedDrive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate->Held() == 1; }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(notice->isVisibleTo(dialog.get()));
  EXPECT_TRUE(notice->text().isEmpty());
  EXPECT_EQ(slotListTop(), top);
  gate->Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Editor().AdfLoadRunning(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(notice->text(), stale);
  EXPECT_TRUE(notice->isVisibleTo(dialog.get()));
  EXPECT_EQ(slotListTop(), top);

  WriteFileBytes(root / "SELECTOR.ADF", test::SelectorImage({staleToo[0]}, 1, 5));
  holdTheReads();
  dialog->Editor().LoadSelectedDrive();
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate->Held() == 1; }));
  EXPECT_TRUE(notice->isVisibleTo(dialog.get()));
  gate->Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Editor().AdfLoadRunning(); }));
  EXPECT_FALSE(notice->isVisibleTo(dialog.get()));
  EXPECT_TRUE(boxes.seen.empty());
}

// A load stopped by Close or by another "Flash Drive:" entry: its rows never
// come, nothing of it is shown or told, and the window is as the stop left it.
void WindowLoadTest::StopARunningLoad(bool close) {
  OpenWithGate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate->Held() == 1; }));
  const std::vector<std::string> slotsBefore = Column(dialog->SlotList(), 1);
  const QString countBefore = dialog->AdfCountEdit().text();
  if (close) {
    QTest::mouseClick(qobject_cast<QPushButton*>(dialog->Control(IDCANCEL)), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Column(dialog->SlotList(), 1), slotsBefore);
    EXPECT_EQ(dialog->AdfCountEdit().text(), countBefore);
  } else {
    // F's entry is the last; E's HXCSDFE.CFG entry lies between, and its load
    // reads E's volume too: it waits at the gate as well.
    dialog->DriveCombo().setFocus();
    QTest::keyClick(&dialog->DriveCombo(), Qt::Key_Down);
    EXPECT_TRUE(dialog->Editor().AdfLoadRunning());
    QTest::keyClick(&dialog->DriveCombo(), Qt::Key_Down);
    ASSERT_EQ(dialog->DriveCombo().GetCurSel(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Editor().AdfLoadRunning(); }));
    EXPECT_EQ(Column(dialog->AdfList(), kAdfNameColumn), (std::vector<std::string>{"Far Away.adf"}));
    EXPECT_EQ(Column(dialog->SlotList(), 1), (std::vector<std::string>{"f1.adf"}));
  }
  EXPECT_FALSE(dialog->Editor().AdfLoadRunning());
  EXPECT_TRUE(AdfHint().isEmpty());
  const std::vector<std::string> adfRows = Column(dialog->AdfList(), kAdfNameColumn);
  EXPECT_EQ(adfRows.size(), close ? 0u : 1u);

  OpenGateAndLetTheLoadEnd();
  // The stopped loads' rows and ends never reach the window.
  EXPECT_EQ(Column(dialog->AdfList(), kAdfNameColumn), adfRows);
  EXPECT_TRUE(AdfHint().isEmpty());
  EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(WindowLoadTest, CloseStopsARunningLoad) { StopARunningLoad(true); }

TEST_F(WindowLoadTest, AnotherDriveStopsARunningLoad) { StopARunningLoad(false); }

// Reads that cover one chosen byte of the volume fail; every other read passes.
class FailingByteSource final : public ForwardingByteSource {
 public:
  FailingByteSource(std::uint64_t failAt, std::unique_ptr<IByteSource> inner)
      : ForwardingByteSource(std::move(inner)), m_failAt(failAt) {}
  ReadStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) override {
    if (m_failAt >= offset && m_failAt < offset + length) {
      error = EIO;
      return ReadStatus::ReadFailed;
    }
    return ForwardingByteSource::ReadAt(offset, buffer, length, error);
  }

 private:
  std::uint64_t m_failAt;
};

// Folders whose chain breaks part-way (a FAT entry, or a sector that cannot
// be read), loaded beside the window: the ADF list holds what they read
// before the break, and the line above the slot list says how many folders
// could not be read; a sound stick shows no such line.
TEST_F(WindowLoadTest, FoldersThatBreakPartWayAreToldAboveTheSlotList) {
  MakeDrive();
  // MORE: ".", ".." and M10-M23 in its first cluster of 512 bytes, M24-M29
  // and the end record in its second; LOST: one cluster.
  image.MakeDirs({"MORE", "LOST"});
  std::vector<std::pair<std::string, std::string>> more;
  for (int i = 0; i < 20; ++i) more.push_back({test::Numbered("M", 10 + i, ".ADF"), "m"});
  image.AddFiles("MORE", more);
  image.AddFiles("LOST", {{"L.ADF", "l"}});
  const std::vector<std::uint32_t> moreChain = image.Chain("MORE");
  ASSERT_EQ(moreChain.size(), 2u);
  const std::uint32_t lost = image.FirstCluster("LOST");
  // One slot of an image the stick holds: no other line above the slots.
  WriteFileBytes(root / "SELECTOR.ADF", test::SelectorImage({{"SKY.ADF", image.FirstCluster("SKY.ADF"), kSkySize}}, 1, 5));
  const test::FatGeometry g = image.Geometry();
  const std::vector<std::uint8_t> pristine = image.ReadBytes(0, g.ClusterOffset(lost + 1));

  auto rows = [&](int moreFiles, bool lostToo) {
    std::vector<std::string> r = {"ROOT\\GAMES\\Keep (Disk 1).adf", "ROOT\\GAMES\\Keep (Disk 2).adf"};
    for (int i = 0; i < moreFiles; ++i) r.push_back("ROOT\\MORE\\" + more[static_cast<std::size_t>(i)].first);
    if (lostToo) r.push_back("ROOT\\LOST\\L.ADF");
    for (const char* name : {"Quiet Harbour.adf", "SKY.ADF", "Ghost Town.adf"}) r.push_back(std::string("ROOT\\") + name);
    return r;
  };
  struct Case {
    const char* what;
    std::function<void(test::FatImage&)> damage;
    std::optional<std::uint64_t> unreadable;  // a byte whose reads fail
    std::vector<std::string> rows;
    std::string notice;  // empty: the line is hidden
  };
  const Case cases[] = {
      {"as written", [](test::FatImage&) {}, std::nullopt, rows(20, true), ""},
      {"MORE's second cluster marked bad in the FAT",
       [&](test::FatImage& i) { i.SetFatEntry(moreChain[1], 0x0FFFFFF7); }, std::nullopt, rows(14, true),
       "1 folder of this stick could not be read: the image list is incomplete"},
      {"a sector of MORE's second cluster unreadable", [](test::FatImage&) {}, g.ClusterOffset(moreChain[1]) + 100,
       rows(14, true), "1 folder of this stick could not be read: the image list is incomplete"},
      {"that sector unreadable and LOST's cluster free in the FAT",
       [&](test::FatImage& i) { i.SetFatEntry(lost, 0); }, g.ClusterOffset(moreChain[1]) + 100, rows(14, false),
       "2 folders of this stick could not be read: the image list is incomplete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialog.reset();
    image.WriteBytes(0, pristine);
    c.damage(image);
    drives.SetRawOpener([&c](const std::string& source, int& error) -> std::unique_ptr<IByteSource> {
      std::unique_ptr<IByteSource> inner = OpenByteSource(source, error);
      if (!inner || !c.unreadable) return inner;
      return std::make_unique<FailingByteSource>(*c.unreadable, std::move(inner));
    });
    dialog = std::make_unique<CFlopdexDlg>(services, MakeAdfListFiller(drives));
    dialog->UseThreadedLoads(drives);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->ScanPending() && !dialog->Editor().AdfLoadRunning(); }));
    QCoreApplication::processEvents();

    std::vector<std::string> shown;
    for (int r = 0; r < dialog->AdfList().GetItemCount(); ++r) {
      shown.push_back(WideToUtf8(dialog->AdfList().GetItemText(r, kAdfPathColumn) +
                                 dialog->AdfList().GetItemText(r, kAdfNameColumn)));
    }
    EXPECT_EQ(shown, c.rows);
    QLabel* notice = TableNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text().toStdString(), c.notice);
    EXPECT_EQ(notice->isVisibleTo(dialog.get()), !c.notice.empty());
    EXPECT_TRUE(boxes.seen.empty());
  }
}

}  // namespace
}  // namespace flopdex
