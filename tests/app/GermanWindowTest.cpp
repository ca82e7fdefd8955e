// The real main window in German: run with LANGUAGE=de and LANG=de_DE.UTF-8
// (the CTest entry GermanWindowTest.AllTests), the program's translation and
// Qt's own are loaded as the program loads them. Every control, the about
// box, the column headings, the commands, the marks and every message box the
// fixtures can bring up show their German texts, with Qt's German buttons.

#include <QMenu>
#include <QTranslator>
#include <cerrno>
#include <memory>

#include "FaultyFileSystem.h"
#include "Numbered.h"
#include "WindowRig.h"
#include "common/Translate.h"
#include "slotfiles/SlotFile.h"

namespace flopdex {
namespace {

// Reads the headings in column order from 0 and converts them to UTF-8, so that a test can compare
// the whole list with plain literals in one check. A missing, extra or swapped column then fails
// just as a wrong text does.
std::vector<std::string> Headings(const CListCtrl& list) {
  std::vector<std::string> headings;
  for (int c = 0; c < list.GetColumnCount(); ++c) headings.push_back(WideToUtf8(list.GetColumnHeading(c)));
  return headings;
}

// Fixture for the tests that compare German texts. GermanMessageBoxTest below also derives its Rig
// from it, but builds that object by hand, outside the framework's run of a test, so SetUp does
// not run there and that test repeats the translation check itself.
class GermanWindowTest : public WindowTest {
 public:
  // A fatal failure in SetUp keeps the test body from running. In a wrong locale each test
  // therefore reports this one message instead of a long list of texts that differ.
  void SetUp() override { ASSERT_TRUE(TranslationLoaded()) << "no German translation for this locale"; }
};

// Walks through one window in a fixed order: the texts as opened, then the HXCSDFE.CFG mode, then
// the commands before and after edits. Later parts build on the state that earlier ones leave: the
// add below is made in HxC mode, and the undo texts depend on the steps taken just before.
TEST_F(GermanWindowTest, ControlsAboutBoxHeadingsCommandsAndFilterAreGerman) {
  MakeDrive();
  Open();
  // Buttons by id, labels by their template text.
  const std::pair<int, std::string> buttons[] = {
      {IDOK, "&Speichern"},
      {IDCANCEL, "S&chließen"},
      {IDC_BUTTON_SAFE_REMOVAL, "Sicher &entfernen"},
      {IDC_BUTTON_CLIPBOARD, "Liste &kopieren"},
      {IDC_BUTTON_ABOUT, "Ü&ber"},
  };
  for (const auto& [id, text] : buttons) {
    // The cast gives null both for a missing control and for one that is not a push button, so the
    // assertion has to come before the text is read. The ampersands are part of the comparison:
    // they set the letter that works with Alt, such as C in "S&chließen".
    auto* button = qobject_cast<QPushButton*>(dialog->Control(id));
    ASSERT_NE(button, nullptr) << id;
    EXPECT_EQ(button->text().toStdString(), text) << id;
  }
  const std::pair<std::u16string_view, std::string> labels[] = {
      {u"ADFs Cou&nt:", "A&nzahl ADFs:"},
      {u"Cfg c&hanges:", "Än&derungen:"},
      {u"&Last used ADF idx:", "&Zuletzt genutzt:"},
      {u"&Flash Drive:", "&Flash-Laufwerk:"},
  };
  for (const auto& [english, german] : labels) {
    // The lookup uses the English text although the label shows German, so a label that was left
    // untranslated is still found and then fails on its text, not on the lookup.
    auto* label = qobject_cast<QLabel*>(dialog->Built().FindText(english));
    ASSERT_NE(label, nullptr) << german;
    EXPECT_EQ(label->text().toStdString(), german);
    // The field the label names is called by it for screen readers.
    ASSERT_NE(label->buddy(), nullptr);
    // The spoken name is the label's text without the mnemonic mark and the colon: "A&nzahl ADFs:"
    // becomes "Anzahl ADFs". The removals work on the copy that text() returns, so the label
    // itself stays as it is.
    EXPECT_EQ(label->buddy()->accessibleName(), label->text().remove(u'&').remove(u':'));
  }
  EXPECT_EQ(dialog->SlotList().accessibleName().toStdString(), "Slot-Liste");
  EXPECT_EQ(dialog->AdfList().accessibleName().toStdString(), "ADF-Abbilder");
  // The program's name stays.
  EXPECT_EQ(dialog->windowHandle()->title().toStdString(), "Flopdex v0.2");

  // "Filter" is German too: the placeholder and the name must come from the
  // translation, which has the text.
  QLineEdit& filter = dialog->FilterEdit();
  // These two comparisons cannot tell a translation from a fallback to the English source, because
  // the word is the same in both languages. The lookup in the translation file below settles that.
  EXPECT_EQ(filter.placeholderText().toStdString(), "Filter");
  EXPECT_EQ(filter.accessibleName().toStdString(), "Filter");
  // This translator is loaded for lookups and not installed, so it changes nothing the window
  // shows.
  QTranslator german;
  ASSERT_TRUE(german.load(QStringLiteral(":/i18n/flopdex_de.qm")));
  for (const auto& [context, text] : {std::pair{"QObject", "Filter"}, std::pair{"flopdex::CFlopdexDlg", "&Filter"},
                                      std::pair{"Flopdex", "Index"}, std::pair{"DialogTemplate", "OK"}}) {
    // QTranslator::translate gives an empty string for a text it does not have, so a non-empty
    // result proves an entry even where German and English are spelled alike, as with "Index" and
    // "OK". The context has to match too: the same word under another context is a separate entry.
    EXPECT_FALSE(german.translate(context, text).isEmpty()) << context << " " << text;
  }
  // The line edit's own menu is Qt's, in German.
  const std::unique_ptr<QMenu> menu(filter.createStandardContextMenu());
  QStringList entries;
  for (const QAction* action : menu->actions()) {
    // Qt may put the shortcut after a tab in these texts. Keeping field 0 drops it, so the
    // comparison does not depend on whether or how the platform shows shortcuts. Separators carry
    // no text and are left out.
    if (!action->isSeparator()) entries << action->text().section(u'\t', 0, 0);
  }
  EXPECT_TRUE(entries.contains(QStringLiteral("Einf&ügen"))) << entries.join(u'|').toStdString();
  EXPECT_TRUE(entries.contains(QStringLiteral("Alles auswählen"))) << entries.join(u'|').toStdString();

  // Column headings in both modes, the ADF list's, and the empty-list hint.
  EXPECT_EQ(Headings(dialog->SlotList()),
            (std::vector<std::string>{"Idx", "ADF-Datei", "Dateigröße", "Abbild auf dem Stick", "Angezeigter Name"}));
  EXPECT_EQ(Headings(dialog->AdfList()), (std::vector<std::string>{"Index", "Dateiname", "Dateipfad"}));
  // The drive list needs the focus before the key is sent. Down then moves from the SELECTOR.ADF
  // entry to the next one, which switches the editor's mode.
  dialog->DriveCombo().setFocus();
  QTest::keyClick(&dialog->DriveCombo(), Qt::Key_Down);  // HXCSDFE.CFG
  // Fatal, because without the mode change the headings compared next would be the five of the
  // selector table and not the twelve of the HxC table, and the commands after them would be tried
  // in the wrong mode.
  ASSERT_EQ(dialog->Editor().m_nMode, kModeHxc);
  EXPECT_EQ(Headings(dialog->SlotList()),
            (std::vector<std::string>{"Idx", "ADF-Datei Disk A", "Größe A", "ADF-Datei Disk B", "Größe B", "ClusterB",
                                      "BeschrA", "BeschrB", "Abbild A auf dem Stick", "Abbild B auf dem Stick",
                                      "Angezeigter Name A", "Angezeigter Name B"}));

  // The commands, and undo and redo naming the step.
  const CFlopdexDlg::Actions& commands = dialog->Commands();
  // Compared before the first edit, while undo and redo have no step to name. After an edit their
  // texts get a colon and the step, as the checks below show.
  const std::pair<QAction*, std::string> actions[] = {
      {commands.add, "Zur Slot-Liste &hinzufügen"}, {commands.addAsDiskB, "Als &Disk B hinzufügen"},
      {commands.remove, "Aus der Slot-Liste &entfernen"}, {commands.moveUp, "Nach &oben"},
      {commands.moveDown, "Nach &unten"}, {commands.undo, "&Rückgängig"},
      {commands.redo, "&Wiederholen"}, {commands.save, "&Speichern"},
      {commands.find, "&Filter"},
  };
  for (const auto& [action, text] : actions) EXPECT_EQ(action->text().toStdString(), text);
  AddByEnter("SKY.ADF");
  // The same action object is read again after each step: its text has to follow the newest step
  // on the undo stack, first the add and then the move.
  EXPECT_EQ(commands.undo->text().toStdString(), "&Rückgängig: Hinzufügen");
  Click(RowPoint(dialog->SlotList(), 2));
  dialog->SlotList().setFocus();
  // Alt+Up moves the selected row, so the click above has to select one that has a row over it;
  // row 2 does, as rows count from 0.
  QTest::keyClick(&dialog->SlotList(), Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(commands.undo->text().toStdString(), "&Rückgängig: Nach oben");
  // Taking back the move makes it the next step to redo, so the redo text now has to name it.
  QTest::keyClick(&dialog->SlotList(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(commands.redo->text().toStdString(), "&Wiederholen: Nach oben");

  // The about box.
  CAboutDlg about(dialog.get());
  // The texts are read without showing the box. It is a local object with the window as its parent
  // and goes at the end of the test body, before the fixture lets go of the window.
  EXPECT_EQ(about.windowTitle().toStdString(), "Über Flopdex");
  const std::pair<std::u16string_view, std::string> aboutLabels[] = {
      {u"Flopdex, Version 0.2", "Flopdex, Version 0.2"},
      {u"Free software under the MIT License.", "Freie Software unter der MIT-Lizenz."},
      {u"Report problems on the issue tracker.", "Fehler bitte im Issue-Tracker melden."},
      {u"Editor for Gotek and HxC drives for Amiga", "Editor für Gotek- und HxC-Laufwerke für den Amiga"},
      {u"Will edit the file SELECTOR.ADF or HXCSDFE.CFG", "Bearbeitet die Datei SELECTOR.ADF oder HXCSDFE.CFG"},
  };
  for (const auto& [english, german] : aboutLabels) {
    auto* label = qobject_cast<QLabel*>(about.Built().FindText(english));
    ASSERT_NE(label, nullptr) << german;
    EXPECT_EQ(label->text().toStdString(), german);
  }
  // Only the beginning is compared: the heading and the first keys. The rest of the key list can
  // change without a change here.
  EXPECT_TRUE(about.Keys().text().startsWith(QStringLiteral("Tasten:\nEingabe, Einfg: ")));
  auto* ok = about.Built().As<QPushButton>(IDOK);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text().toStdString(), "OK");
}

// The longer German texts fit: the window opens inside the screen's free area
// (also at scale factor 2 on a 1600x1000 screen: the CTest entry
// GermanWindowScale2Test), every control and the about box show their whole texts.
TEST_F(GermanWindowTest, OpensWithinTheScreensFreeAreaWithEveryTextWhole) {
  MakeDrive();
  Open();
  ExpectOpenedWithinTheScreen(*dialog);
  CAboutDlg about(dialog.get());
  about.show();
  // The sizes mean something only once the box is on screen, because Qt lays out a window's
  // contents when it is shown. The wait gives false after a timeout, and the assertion then stops
  // the test before it measures anything.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  for (const BuiltDialog::Control& c : about.Built().Controls()) {
    // A control narrower than its size hint would cut its text off. The message gives the
    // control's index, found as the distance from the first element; this works only while
    // Controls() returns a reference to one contiguous container and not a fresh copy.
    EXPECT_GE(c.widget->width(), c.widget->sizeHint().width()) << &c - about.Built().Controls().data();
  }
  // The key list runs over several lines, so its height is checked as well as its width.
  EXPECT_GE(about.Keys().width(), about.Keys().sizeHint().width());
  EXPECT_GE(about.Keys().height(), about.Keys().sizeHint().height());
}

TEST_F(GermanWindowTest, TheMarksTooltipsAreGerman) {
  MakeDrive();
  // The slot file gets a row in the ADF list only if the image holds a file of that name; files
  // written under root are a separate matter. It has to be there before Open, which reads the
  // image.
  image.AddFiles("", {{"SELECTOR.ADF", "selector"}});
  Open();
  QtListCtrl& adfList = dialog->AdfList();
  // Collects the tooltips of the marked rows, keyed by file name. Each call reads the list afresh,
  // so it can be repeated after every edit. Unmarked rows are left out, which lets a comparison of
  // the whole map also prove that no other row is marked.
  auto tips = [&] {
    std::map<std::string, std::string> seen;
    for (int r = 0; r < adfList.GetItemCount(); ++r) {
      if (adfList.GetRowMark(r) == CListCtrl::RowMark::None) continue;
      seen[WideToUtf8(adfList.GetItemText(r, kAdfNameColumn))] =
          adfList.model()->index(r, 0).data(Qt::ToolTipRole).toString().toStdString();
    }
    return seen;
  };
  const std::string slotFileTip = "Die Slot-Datei selbst (die Auswahldiskette), kein Abbild zum Hinzufügen";
  EXPECT_EQ(tips(), (std::map<std::string, std::string>{{"SELECTOR.ADF", slotFileTip}}));
  AddByEnter("SKY.ADF");
  // A file without a mark is missing from the map, and operator[] then yields an empty string, so
  // the comparison fails instead of reading something invalid.
  EXPECT_EQ(tips()["SKY.ADF"], "In der Slot-Liste: Slot 4");
  // Adding the same image again gives it a second slot, which brings up the plural form: "Slot 4"
  // becomes "Slots 4, 5".
  AddByEnter("SKY.ADF");
  EXPECT_EQ(tips()["SKY.ADF"], "In der Slot-Liste: Slots 4, 5");
  // A shown name that is not the file's: the tooltip of its cell.
  QtListCtrl& slotList = dialog->SlotList();
  // The last row is the second SKY.ADF just added. Its shown name is set through the editor, and
  // the tooltip has to name both the new text and the file.
  const int row = slotList.GetItemCount() - 1;
  dialog->Editor().SetDisplayName(row, u"Himmel");
  EXPECT_EQ(slotList.model()->index(row, ShownNameColumn(kModeSelector, false)).data(Qt::ToolTipRole).toString().toStdString(),
            "Das Laufwerk zeigt dieses Image als \"Himmel\", nicht unter seinem Dateinamen SKY.ADF");
}

// The line above the slot list when folders of the stick could not be read,
// for one folder and for two.
TEST_F(GermanWindowTest, TheLineOfFoldersNotReadIsGerman) {
  MakeDrive();
  image.MakeDirs({"LOST1", "LOST2"});
  image.AddFile("LOST1/L1.ADF", "1");
  image.AddFile("LOST2/L2.ADF", "2");
  // The entry takes its first cluster from the image instead of a fixed number, so it points at
  // SKY.ADF wherever the image has placed it.
  WriteFileBytes(root / "SELECTOR.ADF", test::SelectorImage({{"SKY.ADF", image.FirstCluster("SKY.ADF"), kSkySize}}, 1, 5));
  // The cases build on each other and their order matters: the first damages LOST1, the second
  // LOST2 while LOST1 is still damaged. The count therefore goes from 1 to 2, and the German verb
  // from "konnte" to "konnten".
  const std::pair<const char*, const char*> cases[] = {
      {"LOST1", "1 Ordner dieses Sticks konnte nicht gelesen werden: die Image-Liste ist unvollständig"},
      {"LOST2", "2 Ordner dieses Sticks konnten nicht gelesen werden: die Image-Liste ist unvollständig"},
  };
  for (const auto& [folder, line] : cases) {
    SCOPED_TRACE(folder);
    // A link of 0 marks a cluster as not in use. SoundChainBytes stops at such a link before it
    // counts the cluster, so a folder of one cluster comes out with 0 bytes.
    image.SetFatEntry(image.FirstCluster(folder), 0);  // its one cluster free
    // The old window goes first, so that the new one reads the changed image from the start and
    // its line cannot be left over from the case before.
    dialog.reset();
    Open();
    EXPECT_EQ(TableNotice()->text().toStdString(), line);
  }
}

// Every message box the window shows, each brought up on its real path, each
// case on a drive and window of its own (a rig, which answers the boxes).
TEST(GermanMessageBoxTest, EveryMessageBoxIsGermanWithQtsGermanButtons) {
  // A plain TEST has no fixture whose SetUp could check this, and the rigs below do not run
  // theirs.
  ASSERT_TRUE(WindowTest::TranslationLoaded()) << "no German translation for this locale";
  const std::vector<std::string> okButton = {"OK"};
  const std::vector<std::string> yesNo = {"&Ja", "&Nein"};
  const std::vector<std::string> saveDiscardCancel = {"Speichern", "Verwerfen", "Abbrechen"};
  struct Case {
    const char* name;
    // Makes the drive (the window is not open yet).
    std::function<void(GermanWindowTest&)> prepare;
    // Opens the window and does what brings the boxes up; queued answers first.
    std::function<void(GermanWindowTest&)> act;
    // May hold {root}, {image} and {entry}, which stand for values known only once the rig exists
    // or the case has run. The loop at the end fills them in before it compares.
    std::vector<std::string> texts;  // the boxes, in order
    // One list for each box, in the same order as the texts.
    std::vector<std::vector<std::string>> buttons;
  };
  // The inner lambda keeps its own copy of the steps, because it is called later, from the loop,
  // when the argument is long gone. An empty step list suits the cases whose box comes up during
  // Open itself.
  auto openAnd = [](std::function<void(GermanWindowTest&)> then) {
    return [then](GermanWindowTest& t) {
      t.Open();
      then(t);
    };
  };
  auto save = [](GermanWindowTest& t) { QTest::mouseClick(t.dialog->Control(IDOK), Qt::LeftButton); };
  auto hxc = [](GermanWindowTest& t) {
    t.dialog->DriveCombo().setFocus();
    QTest::keyClick(&t.dialog->DriveCombo(), Qt::Key_Down);
  };
  auto plain = [](GermanWindowTest& t) { t.MakeDrive(); };
  // Sets what the eject service will answer, replacing the default that the loop installs before
  // it calls prepare. Each result leads to its own text in the cases below.
  auto eject = [](RemovalResult result) {
    return [result](GermanWindowTest& t) {
      t.MakeDrive();
      t.services.ejectDrive = [result](char) { return result; };
    };
  };
  // File calls of the slot files that fail (the rest reach the real files).
  std::vector<std::unique_ptr<test::FaultyFileSystem>> faultyFiles;
  // The rig gets a bare pointer, so the file system has to outlive it: the vector stands outside
  // the loop and each rig ends with its round. Holding unique_ptr keeps the addresses fixed when
  // the vector grows. The expected texts show what the plans hit: failWrite = 1 the record run and
  // failWrite = 2 the header, so Save writes the records first.
  auto faults = [&faultyFiles](test::FaultPlan plan) {
    return [&faultyFiles, plan](GermanWindowTest& t) {
      t.MakeDrive();
      faultyFiles.push_back(std::make_unique<test::FaultyFileSystem>(plan));
      t.services.files = faultyFiles.back().get();
    };
  };
  auto addAndSave = [](GermanWindowTest& t) {
    t.AddByEnter("SKY.ADF");
    QTest::mouseClick(t.dialog->Control(IDOK), Qt::LeftButton);
  };
  auto refuseRaw = [](int error) {
    return [error](GermanWindowTest& t) {
      t.MakeDrive();
      // Fails the way OpenByteSource does: no source, and the system's code in the error argument.
      // That code picks the message: EACCES gives the text for a refusal, ECANCELED the one for a
      // cancelled authorisation.
      t.drives.SetRawOpener([error](const std::string&, int& e) -> std::unique_ptr<IByteSource> {
        e = error;
        return nullptr;
      });
    };
  };
  auto removal = [](GermanWindowTest& t) {
    QTest::mouseClick(t.dialog->Control(IDC_BUTTON_SAFE_REMOVAL), Qt::LeftButton);
  };
  // Filled by a case while the drive is still listed, since its entry is gone after the removal,
  // and read by the loop once act has returned. Cases without {entry} in their texts are not
  // affected by an older value.
  std::string entry;  // the "Flash Drive:" entry of a drive that goes
  // The lambdas capture locals of this test by reference. That holds because the loop calls them
  // in this same scope, while those locals still exist.
  const Case cases[] = {
      {"save asked and answered No", plain,
       openAnd([&](GermanWindowTest& t) {
         t.AddByEnter("SKY.ADF");
         // The answer has to be queued before the click, because the box comes up and is answered
         // within it. After No there is no second box, so one text is expected.
         t.boxes.Queue(QMessageBox::No);
         save(t);
       }),
       {"Sollen die Änderungen wirklich in der Datei SELECTOR.ADF auf Ihrem Flash-Laufwerk gespeichert werden?"},
       {yesNo}},
      {"save answered Yes", plain,
       openAnd([&](GermanWindowTest& t) {
         t.AddByEnter("SKY.ADF");
         // Nothing is queued here, and the message about the finished save shows that the rig then
         // answers Yes. The cases with a failing save count on this too.
         save(t);
       }),
       {"Sollen die Änderungen wirklich in der Datei SELECTOR.ADF auf Ihrem Flash-Laufwerk gespeichert werden?",
        "Die Änderungen wurden auf dem Flash-Laufwerk gespeichert."},
       {yesNo, okButton}},
      {"Disk B question and the HXCSDFE.CFG save question", plain,
       openAnd([&](GermanWindowTest& t) {
         hxc(t);
         t.Click(t.RowPoint(t.dialog->AdfList(), 1));
         // Two answers, used in order: the first No makes the dropped image Disk B of the slot it
         // lands on, which is the change that lets Save ask; the second No refuses that save.
         t.boxes.Queue(QMessageBox::No);
         t.boxes.Queue(QMessageBox::No);
         t.Drag(t.RowPoint(t.dialog->AdfList(), 1), t.RowPoint(t.dialog->SlotList(), 1));
         save(t);
       }),
       {"Soll dies als neuer Eintrag (Disk A) oder als Disk B hinzugefügt werden?\nJa = neuer Eintrag (Disk A), Nein = "
        "Disk B",
        "Sollen die Änderungen wirklich in der Datei HxCsdfe.CFG auf Ihrem Flash-Laufwerk gespeichert werden?"},
       {yesNo, yesNo}},
      {"unsaved edits on Close", plain,
       openAnd([&](GermanWindowTest& t) {
         // Makes the unsaved change without which Close would have nothing to ask about.
         t.AddByEnter("SKY.ADF");
         QTest::mouseClick(t.dialog->Control(IDCANCEL), Qt::LeftButton);
       }),
       {"Die Slot-Liste hat Änderungen, die nicht gespeichert sind.\nVor dem Fortfahren auf dem Flash-Laufwerk "
        "speichern?"},
       {saveDiscardCancel}},
      {"a dropped file without a size", plain,
       openAnd([&](GermanWindowTest& t) {
         QtListCtrl& adfList = t.dialog->AdfList();
         t.Click(t.RowPoint(adfList, 4));
         // Dropped below the last row, so it is an add to the list and not a drop on a slot. The
         // only box expected is the one about the size.
         t.Drag(t.RowPoint(adfList, 4), t.BelowRows(t.dialog->SlotList()));
       }),
       {"Fehler beim Ermitteln der Dateigröße von: E:\\Ghost Town.adf ({root}/Ghost Town.adf)\nDie Datei wird "
        "übersprungen!"},
       {okButton}},
      {"safe removal done", eject(RemovalResult::Removed), openAnd(removal),
       {"Sie können Ihr Flash-Laufwerk jetzt abziehen!"}, {okButton}},
      {"safe removal refused", eject(RemovalResult::Refused), openAnd(removal),
       {"Das Flash-Laufwerk konnte nicht entfernt werden!"}, {okButton}},
      {"safe removal not authorised", eject(RemovalResult::NotAuthorized), openAnd(removal),
       {"Das Flash-Laufwerk konnte nicht entfernt werden!\n\nDas System hat das Entfernen nicht erlaubt, daher wurde "
        "es nicht erneut versucht."},
       {okButton}},
      {"safe removal cancelled", eject(RemovalResult::Cancelled), openAnd(removal),
       {"Das Flash-Laufwerk konnte nicht entfernt werden!\n\nSie haben die Berechtigung abgebrochen, daher wurde das "
        "Entfernen nicht erneut versucht."},
       {okButton}},
      {"an unreadable slot file; Save is disabled after it and says why",
       [](GermanWindowTest& t) {
         t.MakeDrive();
         std::filesystem::resize_file(t.root / "SELECTOR.ADF", 100);  // ends before the table's header
       },
       openAnd([&](GermanWindowTest& t) {
         EXPECT_EQ(WideToUtf8(t.dialog->SlotList().GetItemText(0, 1)), "Fehler beim Lesen der Select.ADF-Daten!");
         EXPECT_FALSE(t.dialog->Control(IDOK)->isEnabled());
         EXPECT_EQ(t.dialog->Control(IDOK)->toolTip().toStdString(),
                   "Nichts zu speichern: Es ist keine Slot-Datei geladen.");
         // Clicking a disabled button does nothing, so the one box expected is the one from
         // opening the window.
         save(t);
       }),
       {"ADF-Info nicht gelesen"},
       {okButton}},
      {"a slot file that is not on the drive's device",
       [](GermanWindowTest& t) {
         t.MakeDrive();
         // A copy and not a pointer into the drive set, because the entry is removed before the
         // altered one is added under the same letter.
         DriveInfo info = *t.drives.Find(u'E');
         info.kind = SourceKind::BlockDevice;  // the image is a plain file, no device
         t.drives.Remove(u'E');
         t.drives.Add(u'E', info);
       },
       openAnd([](GermanWindowTest&) {}),
       {"Es ließ sich nicht zeigen, dass die Slot-Datei und das Rohvolume dieses Laufwerks dasselbe Volume sind, daher "
        "wurde es nicht geladen.\n\nDie Slot-Datei liegt nicht auf dem Gerät {image}."},
       {okButton}},
      {"a full SELECTOR.ADF",
       [](GermanWindowTest& t) {
         t.MakeDrive();
         std::vector<Disk> entries;
         // Numbers 0 to 998 make 999 entries, exactly the limit. The add below makes 1000: it
         // brings up the first box, and Save then shows the second one in place of its usual
         // question.
         for (int k = 0; k < 999; ++k) entries.push_back({test::Numbered("s", k, ".adf"), 11, 111});
         WriteFileBytes(t.root / "SELECTOR.ADF", test::SelectorImage(entries, 2, 5));
       },
       openAnd([&](GermanWindowTest& t) {
         t.AddByEnter("SKY.ADF");
         save(t);
       }),
       {"Die Slot-Liste enthält jetzt 1000 Slots, mehr als die 999, die diese Slot-Datei aufnehmen kann. Speichern ist "
        "erst möglich, wenn einige entfernt sind.",
        "Leider kann die Selector.ADF nur 999 ADF-Dateien aufnehmen. Bitte entfernen Sie einige Ihrer ADF-Dateien aus "
        "der linken Liste."},
       {okButton, okButton}},
      {"a full HXCSDFE.CFG",
       [](GermanWindowTest& t) {
         t.MakeDrive();
         std::vector<test::Slot> table(254);
         // Only side A of each slot is filled, and 254 slots are the limit here, so one more image
         // gives the 255 that the first text names.
         for (int k = 0; k < 254; ++k) table[static_cast<std::size_t>(k)].a = {test::Numbered("A", k, ".ADF"), 41, 411};
         WriteFileBytes(t.root / "HXCSDFE.CFG", test::HxcFile(table, 1, 9));
       },
       openAnd([&](GermanWindowTest& t) {
         // The full table is the HxC one, so the window has to be switched to it before the add.
         hxc(t);
         t.AddByEnter("SKY.ADF");
         save(t);
       }),
       {"Die Slot-Liste enthält jetzt 255 Slots, mehr als die 254, die diese Slot-Datei aufnehmen kann. Speichern ist "
        "erst möglich, wenn einige entfernt sind.",
        "Leider kann die HxCsdfe.CFG nur 254 ADF-Dateien aufnehmen. Bitte entfernen Sie einige Ihrer ADF-Dateien aus "
        "der linken Liste."},
       {okButton, okButton}},
      {"the raw volume refused", refuseRaw(EACCES), openAnd([](GermanWindowTest&) {}),
       {"Das Lesen des Rohvolumes des Sticks wurde verweigert, daher ist die ADF-Liste leer.\nUm es erneut zu "
        "versuchen, wählen Sie diesen Eintrag unter „Flash-Laufwerk:“ noch einmal."},
       {okButton}},
      {"the raw volume's authorisation cancelled", refuseRaw(ECANCELED), openAnd([](GermanWindowTest&) {}),
       {"Sie haben die Berechtigung zum Lesen des Rohvolumes des Sticks abgebrochen, daher ist die ADF-Liste leer.\n"
        "Um es erneut zu versuchen, wählen Sie diesen Eintrag unter „Flash-Laufwerk:“ noch einmal."},
       {okButton}},
      {"the slot file replaced before Save", plain,
       openAnd([&](GermanWindowTest& t) {
         t.AddByEnter("SKY.ADF");
         // Another file at the path (a new inode): the table is not written there.
         const std::filesystem::path file = t.root / "SELECTOR.ADF";
         // Copying before removing matters: both files exist at the same time, so the copy must
         // have another inode. The contents stay the same, which leaves the file's identity as the
         // only difference for Save to notice.
         std::filesystem::copy_file(file, t.root / "copy");
         std::filesystem::remove(file);
         std::filesystem::rename(t.root / "copy", file);
         save(t);
       }),
       {"Sollen die Änderungen wirklich in der Datei SELECTOR.ADF auf Ihrem Flash-Laufwerk gespeichert werden?",
        "Fehler beim Speichern der Änderungen auf dem Flash-Laufwerk.\n\nDas Flash-Laufwerk wurde seit dem Laden entfernt oder gewechselt."},
       {yesNo, okButton}},
      {"the loaded drive gone with unsaved edits", plain,
       openAnd([&entry](GermanWindowTest& t) {
         // The add is what sets this case apart from the last one in the table, where the same
         // removal without edits gives the shorter text.
         t.AddByEnter("SKY.ADF");
         entry = WideToUtf8(t.dialog->DriveCombo().GetLBText(0));
         t.drives.Remove(u'E');
         // Called by hand, because removing the drive from the test's set is not a device event
         // that would tell the window.
         t.dialog->OnDrivesChanged();
       }),
       {"Das Flash-Laufwerk {entry} wurde entfernt, bevor seine Änderungen gespeichert waren. Die Änderungen konnten "
        "nicht gespeichert werden, und seine Listen wurden geleert."},
       {okButton}},
      {"the slot file cannot be opened", faults({.failOpen = true}), openAnd([](GermanWindowTest&) {}),
       {"SELECTOR.ADF konnte nicht geöffnet werden"}, {okButton}},
      {"a short record read", faults({.failRead = 2}), openAnd([](GermanWindowTest&) {}),
       {"ADF-Eintrag nicht gelesen"}, {okButton}},
      {"a short header write at Save", faults({.failWrite = 2}), openAnd(addAndSave),
       {"Sollen die Änderungen wirklich in der Datei SELECTOR.ADF auf Ihrem Flash-Laufwerk gespeichert werden?",
        "Fehler beim Speichern der Änderungen auf dem Flash-Laufwerk.\n\nADF-Info nicht geschrieben"},
       {yesNo, okButton}},
      {"a short record run at Save", faults({.failWrite = 1}), openAnd(addAndSave),
       {"Sollen die Änderungen wirklich in der Datei SELECTOR.ADF auf Ihrem Flash-Laufwerk gespeichert werden?",
        "Fehler beim Speichern der Änderungen auf dem Flash-Laufwerk.\n\nFehler: ADF-Eintrag nicht korrekt geschrieben!"},
       {yesNo, okButton}},
      {"a failed positioning at Save", faults({.failSeek = 3}), openAnd(addAndSave),
       {"Sollen die Änderungen wirklich in der Datei SELECTOR.ADF auf Ihrem Flash-Laufwerk gespeichert werden?",
        "Fehler beim Speichern der Änderungen auf dem Flash-Laufwerk.\n\nfalsche Dateiposition"},
       {yesNo, okButton}},
      {"the loaded drive gone", plain,
       openAnd([&entry](GermanWindowTest& t) {
         entry = WideToUtf8(t.dialog->DriveCombo().GetLBText(0));
         t.drives.Remove(u'E');
         t.dialog->OnDrivesChanged();
       }),
       {"Das Flash-Laufwerk {entry} wurde entfernt, daher wurden seine Listen geleert."},
       {okButton}},
  };
  // The framework's test class leaves TestBody pure virtual. The empty override makes the fixture
  // a class that can be built directly, once for each case, instead of once for the whole test.
  struct Rig final : GermanWindowTest {
    void TestBody() override {}
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew in each round and destroyed at its end, so boxes, queued answers and edits of one
    // case cannot reach the next.
    Rig rig;
    // Set before prepare, so that a case can put its own result in its place.
    rig.services.ejectDrive = [](char) { return RemovalResult::Removed; };
    c.prepare(rig);
    c.act(rig);
    std::vector<std::string> texts;
    std::vector<std::vector<std::string>> buttonTexts;
    for (const BoxAnswerer::Seen& s : rig.boxes.seen) {
      EXPECT_TRUE(s.isMessageBox);
      EXPECT_EQ(s.title.toStdString(), "Flopdex");
      texts.push_back(s.text.toStdString());
      buttonTexts.push_back(s.buttonTexts);
    }
    // The values the texts name: the drive's folders and image, and its entry.
    std::vector<std::string> expected = c.texts;
    for (std::string& text : expected) {
      for (const auto& [key, value] : {std::pair<std::string, std::string>{"{root}", rig.root.string()},
                                       {"{image}", rig.image.Path().string()}, {"{entry}", entry}}) {
        // Each search starts again at the front, so a value must not contain its own key, or the
        // loop would not end.
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) text.replace(at, key.size(), value);
      }
    }
    // Whole lists are compared, so a box too many, one missing or two in the wrong order fails as
    // well as a wrong text.
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(buttonTexts, c.buttons);
  }
}

}  // namespace
}  // namespace flopdex
