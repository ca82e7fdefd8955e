// Drives that come and go while the window runs, on in-memory controls: which
// "Flash Drive:" entries leave and come (as tables), what happens to the
// loaded drive, Safe Removal taking its entry, and refused raw access.

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "EditorRig.h"
#include "FaultyFileSystem.h"
#include "FirmwareModel.h"
#include "Numbered.h"
#include "SlotFileBytes.h"
#include "SystemErrors.h"
#include "TempDir.h"
#include "app/core/DriveEntries.h"
#include "app/core/SlotListEditor.h"
#include "common/Paths.h"
#include "common/Text.h"

namespace flopdex {
namespace {

using test::TempDir;

std::string U8(const std::u16string& text) { return WideToUtf8(text); }

std::vector<std::string> Texts(const RecordingMessageBox& messages) {
  std::vector<std::string> texts;
  for (const auto& s : messages.All()) texts.push_back(U8(s.text));
  return texts;
}

// --- Which entries leave and come -----------------------------------------------

DriveEntry E(const char16_t* text, int mode = 1) { return DriveEntry{text, mode, {}}; }

struct PlanCase {
  const char* name;
  std::vector<DriveEntry> current;
  std::vector<DriveEntry> wanted;
  int loaded;
  // Row numbers in current, listed from the highest down, as in {1, 0}: deleting a row then leaves
  // the numbers still to come valid.
  std::vector<int> removals;
  // Positions in the finished list, lowest first, so that they can be applied one after another
  // once the removals are done. In the case where E leaves and G comes, row 0 is removed, F moves
  // up to row 0, and G goes in at row 1.
  std::vector<int> insertions;
  // The row the loaded entry has after the plan is applied: F at row 0 ends up at row 2 when two
  // entries of drive E come in front of it. It is -1 when no loaded entry is left.
  int loadedAfter;
  // Tells a loaded entry that went away from a box where nothing was loaded, since loadedAfter is
  // -1 in both.
  bool loadedGone;
};

TEST(DriveEntryPlan, EntriesThatStayAreNeverTouched) {
  const PlanCase cases[] = {
      {"nothing changes", {E(u"E:\\SELECTOR.ADF")}, {E(u"E:\\SELECTOR.ADF")}, 0, {}, {}, 0, false},
      {"first drive comes to an empty box", {}, {E(u"E:\\SELECTOR.ADF"), E(u"E:\\HXCSDFE.CFG", 2)}, -1, {}, {0, 1},
       -1, false},
      {"a drive comes before the loaded one",
       {E(u"F:\\SELECTOR.ADF")},
       {E(u"E:\\SELECTOR.ADF"), E(u"E:\\HXCSDFE.CFG", 2), E(u"F:\\SELECTOR.ADF")},
       0, {}, {0, 1}, 2, false},
      {"a drive before the loaded one goes",
       {E(u"D:\\HXCSDFE.CFG", 2), E(u"E:\\SELECTOR.ADF"), E(u"F:\\SELECTOR.ADF")},
       {E(u"E:\\SELECTOR.ADF"), E(u"F:\\SELECTOR.ADF")},
       1, {0}, {}, 0, false},
      {"the loaded drive goes, another comes at once",
       {E(u"E:\\SELECTOR.ADF"), E(u"F:\\SELECTOR.ADF")},
       {E(u"F:\\SELECTOR.ADF"), E(u"G:\\HXCSDFE.CFG", 2)},
       0, {0}, {1}, -1, true},
      {"both entries of the loaded drive go",
       {E(u"E:\\SELECTOR.ADF"), E(u"E:\\HXCSDFE.CFG", 2), E(u"F:\\SELECTOR.ADF")},
       {E(u"F:\\SELECTOR.ADF")},
       1, {1, 0}, {}, -1, true},
      {"the loaded drive mounted elsewhere is another entry",
       {E(u"E:\\SELECTOR.ADF \u2014 GOTEK (/media/a)")},
       {E(u"E:\\SELECTOR.ADF \u2014 GOTEK (/media/b)")},
       0, {0}, {0}, -1, true},
      {"same text, other slot file kind", {E(u"E:\\X", 1)}, {E(u"E:\\X", 2)}, 0, {0}, {0}, -1, true},
      {"nothing loaded, everything goes", {E(u"E:\\SELECTOR.ADF"), E(u"F:\\SELECTOR.ADF")}, {}, -1, {1, 0}, {}, -1,
       false},
  };
  // Entries are compared by text and by slot file kind together, as two of the cases show: the
  // same text with mode 2 instead of 1, or the same letter on another mount folder, is planned as
  // one removal plus one insertion, and the loaded entry counts as gone.
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DriveEntryPlan plan = PlanDriveEntries(c.current, c.wanted, c.loaded);
    EXPECT_EQ(plan.removals, c.removals);
    EXPECT_EQ(plan.insertions, c.insertions);
    EXPECT_EQ(plan.loadedAfter, c.loadedAfter);
    EXPECT_EQ(plan.loadedGone, c.loadedGone);
  }
}

// The part behind the dash depends on two fields. With a label the folder follows in parentheses,
// without one the folder stands alone. An empty description leaves out the whole part even when a
// label is set, and so does a missing drive.
TEST(DriveEntryText, StartsWithTheRootAndNamesTheStick) {
  struct Case {
    const char* name;
    DriveInfo info;
    bool given;
    std::u16string text;
  };
  const Case cases[] = {
      {"label and folder", {"/media/u/GOTEK", "/dev/sdb1", SourceKind::BlockDevice, DriveType::Removable, "d", "GOTEK"},
       true, u"E:\\SELECTOR.ADF \u2014 GOTEK (/media/u/GOTEK)"},
      {"no label", {"/mnt/stick", "/dev/sdb1", SourceKind::BlockDevice, DriveType::Removable, "d", ""}, true,
       u"E:\\SELECTOR.ADF \u2014 /mnt/stick"},
      {"label outside ASCII", {PathFromUtf8("/media/u/D\xC3\x9CSK"), "/x.img", SourceKind::FuseImage, DriveType::Removable, "d",
                               "D\xC3\x9CSK"},
       true, u"E:\\SELECTOR.ADF \u2014 D\u00DCSK (/media/u/D\u00DCSK)"},
      {"registered without a description", {"/tmp/x", "", SourceKind::None, DriveType::Removable, "", "L"}, true,
       u"E:\\SELECTOR.ADF"},
      {"no drive", {}, false, u"E:\\SELECTOR.ADF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string text = DriveEntryText(u'E', u"SELECTOR.ADF", c.given ? &c.info : nullptr);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text.substr(0, 3), u"E:\\");  // the root, as every reader of the entry takes it
  }
}

// --- The window's logic as drives come and go --------------------------------------

// Sticks are folders with a SELECTOR.ADF (and an HXCSDFE.CFG when asked);
// plugging one registers its letter, as discovery would.
class LiveDrivesTest : public ::testing::Test, public test::EditorRig {
 protected:
  LiveDrivesTest() { editor.InitLists(); }

  // The folder name joins the label and the letter's character code, so GOTEK on E becomes
  // GOTEK-69 and the same label on another letter gets its own folder. Plugging changes the files
  // and the drive table; the drive box follows when a test calls OnScanTimer or OnDrivesChanged.
  void Plug(char16_t letter, const std::string& label, bool withHxc = false) {
    const std::filesystem::path root = dir / (label + "-" + std::to_string(static_cast<int>(letter)));
    std::filesystem::create_directories(root);
    // Two slots: a freshly loaded stick shows 2 rows, and 1 row after Edit(). The tests use that
    // difference to tell a list that was kept from one that was loaded again.
    test::WriteFileBytes(root / "SELECTOR.ADF", test::SelectorImage({{"one.adf", 3, 901120}, {"two.adf", 400, 901120}}, 1, 5));
    if (withHxc) test::WriteFileBytes(root / "HXCSDFE.CFG", test::HxcFile({test::Slot{{"a.adf", 3, 901120}, std::nullopt}}, 1, 2));
    DriveInfo info;
    info.root = root;
    info.source = (root / "raw.img").string();  // read through the table's opener only
    info.type = DriveType::Removable;
    // Must not be empty, or DriveEntryText would leave the label and folder out of the entry.
    info.description = root.string() + " (test)";
    info.label = label;
    drives.Add(letter, info);
  }
  void Unplug(char16_t letter) { drives.Remove(letter); }

  std::u16string Entry(char16_t letter, const char16_t* file = u"SELECTOR.ADF") const {
    return DriveEntryText(letter, file, drives.Find(letter));
  }
  // Drops slot row 0 on the ADF list: an unsaved edit.
  // Drive E with its saves in `journal`, loaded; its SELECTOR.ADF.
  std::filesystem::path LoadGotekWithJournal(SaveJournal& journal) {
    services.journal = &journal;
    Plug(u'E', "GOTEK");
    editor.OnScanTimer();
    return drives.Find(u'E')->root / "SELECTOR.ADF";
  }

  // Save, its header write failing (as when the stick is pulled): the old
  // slot count over the new records. The slot file's bytes after it.
  std::vector<unsigned char> SaveCutAfterItsRecords(const std::filesystem::path& file) {
    test::FaultyFileSystem faulty(test::FaultPlan{.failWrite = 2, .shortBy = 6});
    services.files = &faulty;
    messages.QueueAnswer(true);
    editor.OnSave();
    services.files = nullptr;
    return test::ReadFileBytes(file);
  }

  void Edit() {
    slots.Select({0});
    editor.DropItems(&slots, &adfs);
    ASSERT_TRUE(editor.IsModified());
  }

  TempDir dir;
};

TEST_F(LiveDrivesTest, FirstDriveAfterStartLoadsAndTheHintGoes) {
  editor.OnScanTimer();
  EXPECT_EQ(drive.GetCount(), 0);
  EXPECT_EQ(editor.EmptyListHint(), kNoDriveHint);

  Plug(u'E', "GOTEK", true);
  editor.OnDrivesChanged();
  EXPECT_EQ(drive.Texts(), (std::vector<std::u16string>{Entry(u'E'), Entry(u'E', u"HXCSDFE.CFG")}));
  EXPECT_EQ(drive.GetCurSel(), 0);
  EXPECT_EQ(slots.GetItemCount(), 2);
  EXPECT_EQ(fills, std::vector<std::u16string>{u"E"});
  EXPECT_TRUE(editor.EmptyListHint().empty());
  EXPECT_TRUE(messages.All().empty());
}

// F starts at row 0, moves to row 2 when both entries of D come in front of it, and returns to row
// 0 when D goes. The row count of 1 and the single F in fills show that the edited list was not
// read again on the way.
TEST_F(LiveDrivesTest, OtherDrivesComingAndGoingLeaveTheLoadedOneAndItsEditsAlone) {
  Plug(u'F', "LOADED");
  editor.OnScanTimer();
  Edit();
  const std::u16string loaded = Entry(u'F');

  Plug(u'D', "BEFORE", true);
  Plug(u'G', "AFTER");
  editor.OnDrivesChanged();
  EXPECT_EQ(drive.Texts(), (std::vector<std::u16string>{Entry(u'D'), Entry(u'D', u"HXCSDFE.CFG"), loaded, Entry(u'G')}));
  EXPECT_EQ(drive.GetLBText(drive.GetCurSel()), loaded);
  EXPECT_TRUE(editor.IsModified());
  EXPECT_EQ(slots.GetItemCount(), 1);

  Unplug(u'D');
  editor.OnDrivesChanged();
  EXPECT_EQ(drive.Texts(), (std::vector<std::u16string>{loaded, Entry(u'G')}));
  EXPECT_EQ(drive.GetCurSel(), 0);
  EXPECT_TRUE(editor.IsModified());
  EXPECT_EQ(slots.GetItemCount(), 1);
  EXPECT_EQ(fills, std::vector<std::u16string>{u"F"});  // never loaded again
  EXPECT_TRUE(messages.All().empty());

  // Picking the loaded entry again still keeps the edits: its index was followed.
  editor.OnDriveChosen();
  EXPECT_TRUE(editor.IsModified());
  EXPECT_TRUE(messages.All().empty());
}

// A save cut after its record run (the header write fails, as when the stick
// is pulled), then the stick gone: the edited rows stay and the window says
// what is known; plugged in again, the load finds the cut save in the journal
// and, asked, finishes it with the rows that were being saved.
TEST_F(LiveDrivesTest, ASaveCutByTheSticksRemovalKeepsTheEditsAndFinishesOnReplug) {
  TempDir state;
  SaveJournal journal(state.Path());
  const std::filesystem::path file = LoadGotekWithJournal(journal);
  const auto before = test::ReadFileBytes(file);
  Edit();
  std::vector<std::u16string> edited;
  for (int r = 0; r < slots.GetItemCount(); ++r) edited.push_back(slots.GetItemText(r, 1));
  ASSERT_EQ(edited, std::vector<std::u16string>{u"two.adf"});

  const auto cut = SaveCutAfterItsRecords(file);
  ASSERT_NE(cut, before);
  ASSERT_EQ(test::Get16(cut, test::kSelectorHeader), 3u);  // the old slot count over new records

  const DriveInfo info = *drives.Find(u'E');
  Unplug(u'E');
  messages.Clear();
  editor.OnDrivesChanged();
  EXPECT_EQ(Texts(messages), std::vector<std::string>{U8(kSaveCutKept)});
  std::vector<std::u16string> kept;
  for (int r = 0; r < slots.GetItemCount(); ++r) kept.push_back(slots.GetItemText(r, 1));
  EXPECT_EQ(kept, edited);
  EXPECT_TRUE(editor.IsModified());

  drives.Add(u'E', info);
  messages.Clear();
  messages.QueueAnswer(true);  // finish the save
  editor.OnDrivesChanged();
  const auto texts = Texts(messages);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("The last save of SELECTOR.ADF on this stick was cut off"), std::string::npos) << texts[0];
  const auto finished = test::ReadFileBytes(file);
  EXPECT_EQ(test::Get16(finished, test::kSelectorHeader), 2u);
  EXPECT_EQ(test::SelectorEntry(finished, 0).name, "two.adf");
  std::vector<std::u16string> shown;
  for (int r = 0; r < slots.GetItemCount(); ++r) shown.push_back(slots.GetItemText(r, 1));
  EXPECT_EQ(shown, edited);
  EXPECT_FALSE(editor.IsModified());

  // Finished: the next load asks nothing.
  messages.Clear();
  editor.OnDriveChosen();
  EXPECT_TRUE(messages.All().empty());
}

// A load that reads the volume beside the window starts while the slot file
// is read; when the load finds a cut save and finishes it, that write comes
// first, and the volume is read after it (the load started before it stops).
TEST_F(LiveDrivesTest, AVolumeReadBesideTheWindowFollowsTheFinishOfACutSave) {
  TempDir state;
  SaveJournal journal(state.Path());
  const std::filesystem::path file = LoadGotekWithJournal(journal);
  Edit();
  const auto cut = SaveCutAfterItsRecords(file);

  // Each load started: the slot file as it stood then, and whether it was stopped.
  struct Started {
    std::vector<std::uint8_t> table;
    std::shared_ptr<bool> stopped = std::make_shared<bool>(false);
  };
  class RecordedLoad final : public AdfLoad {
   public:
    explicit RecordedLoad(std::shared_ptr<bool> stopped) : m_stopped(std::move(stopped)) {}
    void Stop() override { *m_stopped = true; }
    bool Ended() const override { return *m_stopped; }
    AdfLoadProgress Progress() const override { return {}; }

   private:
    std::shared_ptr<bool> m_stopped;
  };
  std::vector<Started> loads;
  editor.SetAdfListLoader([&](const std::u16string&, AdfLoadEvents) -> std::unique_ptr<AdfLoad> {
    loads.push_back({test::ReadFileBytes(file)});
    return std::make_unique<RecordedLoad>(loads.back().stopped);
  });
  messages.Clear();
  messages.QueueAnswer(true);  // finish the save
  editor.LoadSelectedDrive();
  ASSERT_EQ(messages.All().size(), 1u);
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[0].table, cut);
  EXPECT_TRUE(*loads[0].stopped);
  EXPECT_NE(loads[1].table, cut);
  EXPECT_EQ(loads[1].table, test::ReadFileBytes(file));
  EXPECT_FALSE(*loads[1].stopped);
  EXPECT_TRUE(editor.AdfLoadRunning());
  // The table whole again: one load.
  loads.clear();
  messages.Clear();
  editor.LoadSelectedDrive();
  EXPECT_TRUE(messages.All().empty());
  EXPECT_EQ(loads.size(), 1u);
  editor.StopAdfLoad();
}

// The same for HXCSDFE.CFG, version 1 and 2: the save of a table without its
// first slot cut after the record run, the stick gone and back; finishing
// it writes the new table and going back the old one, as the firmware reads
// them (its slot count, or version 2's slot map, and every slot's disk).
TEST_F(LiveDrivesTest, ACutHxcSaveFinishedOrUndoneOnReplugIsWhatTheFirmwareReads) {
  constexpr std::uint32_t kTrack = 11264;
  for (const int version : {1, 2}) {
    for (const bool finish : {true, false}) {
      SCOPED_TRACE("version " + std::to_string(version) + (finish ? ", finished" : ", undone"));
      TempDir state;
      SaveJournal journal(state.Path());
      services.journal = &journal;
      // Version 1 takes the type from the name's bytes 8-10: 8.3 names.
      std::vector<test::Slot> table;
      for (std::uint32_t n = 1; n <= 4; ++n) {
        const std::string name = version == 1 ? test::Numbered("OLD", n, "    ADF") : test::Numbered("OLD", n, ".ADF");
        table.push_back(test::Slot{{name, 100 + n, n * kTrack}, std::nullopt});
      }
      test::HxcV2Layout layout;
      layout.maxSlots = 100;
      const test::Bytes before = version == 1 ? test::HxcFile(table, 2, 9) : test::HxcV2File(table, 2, 9, layout);
      const std::filesystem::path root = dir / ("hxc-" + std::to_string(version) + (finish ? "-f" : "-u"));
      std::filesystem::create_directories(root);
      const std::filesystem::path file = root / "HXCSDFE.CFG";
      test::WriteFileBytes(file, before);
      DriveInfo info;
      info.root = root;
      info.source = (root / "raw.img").string();
      info.type = DriveType::Removable;
      info.label = "GOTEK";
      drives.Add(u'H', info);
      editor.OnDrivesChanged();
      ASSERT_EQ(editor.m_nMode, kModeHxc);
      ASSERT_EQ(slots.GetItemCount(), 4);
      // The firmware's view: the slots' first disks by cluster.
      auto clusters = [](const test::FirmwareView& view) {
        std::vector<std::uint32_t> c;
        for (const test::FirmwareSlot& slot : view.offered) {
          EXPECT_TRUE(slot.a.accepted) << slot.number;
          c.push_back(slot.a.cluster);
        }
        return c;
      };
      ASSERT_EQ(clusters(test::ReadAsFirmware(before)), (std::vector<std::uint32_t>{101, 102, 103, 104}));

      Edit();  // slot 1 dropped on the ADF list
      test::FaultyFileSystem faulty(test::FaultPlan{.failWrite = 2, .shortBy = 1 << 20});
      services.files = &faulty;
      messages.QueueAnswer(true);
      editor.OnSave();
      services.files = nullptr;
      const test::Bytes cut = test::ReadFileBytes(file);
      ASSERT_NE(cut, before);

      Unplug(u'H');
      editor.OnDrivesChanged();
      drives.Add(u'H', info);
      messages.Clear();
      messages.QueueAnswer(finish);
      editor.OnDrivesChanged();
      ASSERT_EQ(Texts(messages).size(), 1u);
      const test::Bytes written = test::ReadFileBytes(file);
      const test::FirmwareView view = test::ReadAsFirmware(written);
      ASSERT_FALSE(view.refused);
      EXPECT_EQ(view.version, version);
      if (finish) {
        EXPECT_EQ(clusters(view), (std::vector<std::uint32_t>{102, 103, 104}));
        if (version == 2) {
          EXPECT_EQ(view.validSlots, (std::vector<unsigned>{0, 1, 2, 3}));
        }
      } else {
        EXPECT_EQ(written, before);
        EXPECT_EQ(clusters(view), (std::vector<std::uint32_t>{101, 102, 103, 104}));
      }
      // What the firmware reads is what the window shows now.
      EXPECT_EQ(slots.GetItemCount(), static_cast<int>(view.offered.size()));
      EXPECT_FALSE(editor.IsModified());
      Unplug(u'H');
      editor.OnDrivesChanged();
      services.journal = nullptr;
    }
  }
}

// "Restore an earlier table…": each save is a backup; restoring one is an edit
// of the slot list (the stick unchanged until Save), taken back by Undo.
TEST_F(LiveDrivesTest, RestoreOfABackupIsAnEditThatUndoTakesBack) {
  TempDir state;
  SaveJournal journal(state.Path());
  services.journal = &journal;
  Plug(u'E', "GOTEK");
  editor.OnScanTimer();
  EXPECT_TRUE(editor.Backups().empty());
  const std::filesystem::path file = drives.Find(u'E')->root / "SELECTOR.ADF";
  auto names = [this] {
    std::vector<std::u16string> shown;
    for (int r = 0; r < slots.GetItemCount(); ++r) shown.push_back(slots.GetItemText(r, 1));
    return shown;
  };
  for (int save = 0; save < 2; ++save) {  // one.adf, two.adf -> two.adf -> none
    Edit();
    messages.QueueAnswer(true);
    editor.OnSave();
    ASSERT_FALSE(editor.IsModified());
  }
  const auto saved = test::ReadFileBytes(file);
  const std::vector<JournalEntry> backups = editor.Backups();
  ASSERT_EQ(backups.size(), 2u);
  EXPECT_EQ(backups[0].summary.newSlots, 0u);
  EXPECT_EQ(backups[1].summary.newSlots, 1u);
  EXPECT_NE(U8(SlotListEditor::BackupText(backups[1])).find("1 slots: two.adf"), std::string::npos)
      << U8(SlotListEditor::BackupText(backups[1]));

  messages.Clear();
  ASSERT_TRUE(editor.RestoreBackup(backups[1]));
  EXPECT_EQ(names(), std::vector<std::u16string>{u"two.adf"});
  EXPECT_EQ(slots.GetItemData(0), 400u);
  EXPECT_TRUE(editor.IsModified());
  EXPECT_EQ(test::ReadFileBytes(file), saved);
  editor.Undo();
  EXPECT_TRUE(names().empty());
  EXPECT_FALSE(editor.IsModified());
  editor.Redo();
  messages.QueueAnswer(true);
  editor.OnSave();
  EXPECT_TRUE(messages.Texts().back() == kSaved) << U8(messages.Texts().back());
  const auto restored = test::ReadFileBytes(file);
  EXPECT_EQ(test::Get16(restored, test::kSelectorHeader), 2u);
  EXPECT_EQ(test::SelectorEntry(restored, 0).name, "two.adf");
  EXPECT_EQ(editor.Backups().size(), 3u);
  EXPECT_TRUE(messages.All().size() == 2u);
}

TEST_F(LiveDrivesTest, LoadedDriveGoneEmptiesTheListsAndTellsOnce) {
  struct Case {
    const char* name;
    bool edited;
    const char16_t* message;
  };
  for (const Case& c : {Case{"without edits", false, kDriveGone}, Case{"with edits", true, kDriveGoneUnsaved}}) {
    SCOPED_TRACE(c.name);
    drive.ResetContent();
    messages.Clear();
    Plug(u'E', "GOTEK");
    Plug(u'F', "OTHER");
    editor.OnDrivesChanged();
    ASSERT_EQ(drive.GetCurSel(), 0);
    // Put in by hand so that the later count of 0 shows the ADF list being emptied.
    adfs.InsertItem(0, u"001");
    if (c.edited) Edit();
    const std::u16string gone = Entry(u'E');

    Unplug(u'E');
    editor.OnDrivesChanged();
    EXPECT_EQ(Texts(messages), std::vector<std::string>{U8(FormatText(c.message, {gone}))});
    EXPECT_EQ(drive.Texts(), std::vector<std::u16string>{Entry(u'F')});
    EXPECT_EQ(drive.GetCurSel(), CComboBox::kError);  // the other drive is not loaded in its place
    EXPECT_EQ(slots.GetItemCount(), 0);
    EXPECT_EQ(adfs.GetItemCount(), 0);
    EXPECT_EQ(lastUsed.GetCount(), 0);
    EXPECT_EQ(adfCount.GetWindowText(), u"");
    EXPECT_FALSE(editor.IsModified());
    EXPECT_EQ(editor.m_nMode, kModeNone);

    // Told once; a drive plugged in now loads, since nothing is on screen.
    editor.OnDrivesChanged();
    EXPECT_EQ(messages.All().size(), 1u);
    Plug(u'G', "NEW");
    editor.OnDrivesChanged();
    EXPECT_EQ(drive.GetLBText(drive.GetCurSel()), Entry(u'G'));
    EXPECT_EQ(slots.GetItemCount(), 2);
    EXPECT_EQ(messages.All().size(), 1u);
    Unplug(u'F');
    Unplug(u'G');
    editor.OnDrivesChanged();
    // Cleared last, because pulling the loaded G just above tells the user once more and the next
    // round must start with no messages.
    messages.Clear();
  }
}

TEST_F(LiveDrivesTest, SafeRemovalTakesItsEntryWithoutTellingTwice) {
  Plug(u'E', "GOTEK", true);
  Plug(u'F', "OTHER");
  editor.OnScanTimer();
  std::vector<char> ejected;
  // Takes the drive out of the table before returning, so the editor finds E already gone when it
  // goes on. The user must then see the success message alone and not also the one for a vanished
  // drive.
  services.ejectDrive = [&](char letter) {
    ejected.push_back(letter);
    Unplug(static_cast<char16_t>(letter));
    return RemovalResult::Removed;
  };
  editor.OnSafeRemoval();
  EXPECT_EQ(ejected, std::vector<char>{'E'});
  EXPECT_EQ(Texts(messages), std::vector<std::string>{"You can remove now your flash drive!"});
  EXPECT_EQ(drive.Texts(), std::vector<std::u16string>{Entry(u'F')});
  EXPECT_EQ(slots.GetItemCount(), 0);
  EXPECT_EQ(editor.m_nMode, kModeNone);
}

TEST_F(LiveDrivesTest, RefusedRemovalSaysWhyAndKeepsTheDrive) {
  struct Case {
    RemovalResult result;
    const char16_t* message;
  };
  const Case cases[] = {{RemovalResult::Refused, kRemoveFailed},
                        {RemovalResult::NotAuthorized, kRemoveNotAuthorized},
                        {RemovalResult::Cancelled, kRemoveCancelled}};
  Plug(u'E', "GOTEK");
  editor.OnScanTimer();
  for (const Case& c : cases) {
    messages.Clear();
    services.ejectDrive = [&](char) { return c.result; };
    editor.OnSafeRemoval();
    EXPECT_EQ(Texts(messages), std::vector<std::string>{U8(c.message)});
    EXPECT_EQ(drive.GetCount(), 1);
    EXPECT_EQ(slots.GetItemCount(), 2);
  }
  EXPECT_EQ(U8(kRemoveCancelled).rfind("Failed to remove flash drive!", 0), 0u);
}

// The ADF list reads the raw volume through the table's opener; the opener
// answers from a queue of the system's error codes (0: an empty file opened).
class RawRefusalTest : public LiveDrivesTest {
 protected:
  RawRefusalTest() {
    test::WriteFileBytes(dir / "empty.img", {});
    drives.SetRawOpener([this](const std::string&, int& error) -> std::unique_ptr<IByteSource> {
      error = answers.empty() ? 0 : answers.front();
      if (!answers.empty()) answers.pop_front();
      if (error != 0) return nullptr;
      return OpenByteSource(PathToUtf8(dir / "empty.img"), error);
    });
  }
  std::deque<int> answers;
  SlotListEditor rawEditor{{slots, adfs, adfCount, cfgChanges, lastUsed, drive},
                           services,
                           messages,
                           wait,
                           [this](const std::u16string& letter, CListCtrl& list) {
                             int error = 0;
                             if (!drives.OpenRaw(letter[0], error)) return AdfFillOutcome{error, {}};
                             list.InsertItem(0, u"001");
                             return AdfFillOutcome{};
                           }};
};

TEST_F(RawRefusalTest, RefusalLeavesTheAdfListEmptyAndPickingTheEntryAgainRetries) {
  struct Case {
    const char* name;
    int error;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"refused", test::kAccessDenied, {U8(kRawRefused)}},
      {"not permitted", test::kNotPermitted, {U8(kRawRefused)}},
      {"cancelled by the user", test::kCancelled, {U8(kRawCancelled)}},
      {"another failure is not a refusal", test::kReadFault, {}},
  };
  Plug(u'E', "GOTEK");
  rawEditor.InitLists();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.Clear();
    // With the box emptied, the scan has to add the entry for E again and load it, so each case
    // begins with a first raw open.
    drive.ResetContent();
    answers = {c.error};
    rawEditor.OnScanTimer();
    EXPECT_EQ(Texts(messages), c.messages);
    EXPECT_EQ(adfs.GetItemCount(), 0);
    EXPECT_EQ(slots.GetItemCount(), 2);  // the slot list is read through the file system
    EXPECT_EQ(rawEditor.AdfListRefused(), !c.messages.empty());

    // Picking the same entry again reads the raw volume again (only after a refusal).
    slots.Select({0});
    rawEditor.DropItems(&slots, &adfs);
    rawEditor.OnDriveChosen();
    // A read fault is not a refusal, so picking the entry again does not repeat the open and the
    // list stays at 0 rows. After a refusal the queue is empty, the second open succeeds and the
    // filler adds its 1 row.
    const int expectedRows = c.messages.empty() ? 0 : 1;
    EXPECT_EQ(adfs.GetItemCount(), expectedRows);
    EXPECT_FALSE(rawEditor.AdfListRefused());
    EXPECT_EQ(slots.GetItemCount(), 1);  // the edit stays
    EXPECT_EQ(messages.All().size(), c.messages.size());
  }
}

}  // namespace
}  // namespace flopdex
