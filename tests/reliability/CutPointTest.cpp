// A save cut at every point it can be cut: after each write call, and after
// each 512-byte sector of the writes as they reach the device, taken in write
// order and in reverse (a device may keep later sectors and lose earlier
// ones). For both slot files (HXCSDFE.CFG of both versions) and for tables
// that grow, keep their size and shrink. Whatever the cut left, a load with
// the journal either finds the old or the new table whole, or calls it a cut
// save; recovery then gives exactly the new table (finish) or exactly the old
// one (undo), byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>

#include "FaultyFileSystem.h"
#include "SlotFileBytes.h"
#include "TempDir.h"
#include "slotfiles/SlotFile.h"
#include "ui/MemoryListCtrl.h"
#include "ui/MessageBox.h"

namespace flopdex::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSector = 512;

std::vector<Disk> Disks(const std::string& stem, std::size_t n, std::uint32_t firstCluster) {
  std::vector<Disk> disks;
  for (std::size_t k = 0; k < n; ++k) {
    disks.push_back(Disk{stem + std::to_string(k) + ".adf", firstCluster + static_cast<std::uint32_t>(k), 901120});
  }
  return disks;
}

std::vector<Slot> Slots(const std::string& stem, std::size_t n, std::uint32_t firstCluster) {
  std::vector<Slot> slots;
  for (const Disk& d : Disks(stem, n, firstCluster)) slots.push_back(Slot{d, std::nullopt});
  return slots;
}

struct Kind {
  const char* name;
  bool selector;
  std::function<Bytes(const std::string& stem, std::size_t n, std::uint32_t cluster)> make;
};

const Kind kKinds[] = {
    {"SELECTOR.ADF", true,
     [](const std::string& stem, std::size_t n, std::uint32_t c) { return SelectorImage(Disks(stem, n, c), 1, 7); }},
    {"HXCSDFE.CFG version 1", false,
     [](const std::string& stem, std::size_t n, std::uint32_t c) { return HxcFile(Slots(stem, n, c), 1, 7, 90 - n); }},
    {"HXCSDFE.CFG version 2", false,
     [](const std::string& stem, std::size_t n, std::uint32_t c) { return HxcV2File(Slots(stem, n, c), 1, 7); }},
};

// Old and new slot counts: growing, equal, shrinking.
const std::pair<std::size_t, std::size_t> kSizes[] = {{5, 9}, {7, 7}, {9, 4}, {50, 80}, {80, 50}};

// The writes of a save cut into the sectors of the file they touch, in the
// order they were written.
std::vector<WrittenRun> Sectors(const std::vector<WrittenRun>& writes) {
  std::vector<WrittenRun> sectors;
  for (const WrittenRun& w : writes) {
    std::int64_t at = w.offset;
    std::size_t done = 0;
    while (done < w.bytes.size()) {
      const std::size_t room = kSector - static_cast<std::size_t>(at % static_cast<std::int64_t>(kSector));
      const std::size_t n = std::min(room, w.bytes.size() - done);
      sectors.push_back(WrittenRun{at, std::vector<std::uint8_t>(w.bytes.begin() + static_cast<std::ptrdiff_t>(done),
                                                                 w.bytes.begin() + static_cast<std::ptrdiff_t>(done + n))});
      done += n;
      at += static_cast<std::int64_t>(n);
    }
  }
  return sectors;
}

void Apply(Bytes& file, const WrittenRun& w) {
  if (file.size() < w.offset + w.bytes.size()) file.resize(static_cast<std::size_t>(w.offset) + w.bytes.size());
  std::copy(w.bytes.begin(), w.bytes.end(), file.begin() + w.offset);
}

class CutPointTest : public ::testing::Test {
 protected:
  CutPointTest() {
    DriveInfo info;
    info.root = m_stick.Path();
    info.type = DriveType::Removable;
    info.label = "CUTTEST";
    m_drives.Add(u'E', info);
  }

  fs::path File(const Kind& k) const { return m_stick / (k.selector ? "SELECTOR.ADF" : "HXCSDFE.CFG"); }
  fs::path Journal() const { return m_state / "now"; }
  fs::path Snapshot() const { return m_state / "snapshot"; }

  template <typename Table>
  bool Load(const Kind& k, SaveJournal* journal, MemoryListCtrl& rows, TableDamage* damage = nullptr,
            HxcFormat* format = nullptr) {
    (void)k;
    Table table(u"E", SlotFileEnv{m_drives, m_messages, SystemFileSystem(), journal});
    const bool ok = table.FillList(rows);
    if (damage) *damage = table.Damage();
    if constexpr (std::is_same_v<Table, CHxCsdfeCFGFile>) {
      if (format) *format = table.Format();
    }
    return ok;
  }

  template <typename Table>
  bool Save(const MemoryListCtrl& rows, const HxcFormat& format, IFileSystem& files, SaveJournal* journal) {
    Table table(u"E", SlotFileEnv{m_drives, m_messages, files, journal});
    if constexpr (std::is_same_v<Table, CHxCsdfeCFGFile>) table.SetFormat(format);
    table.BuildFromList(rows);
    table.SetUsageCount(8);
    table.SetLastUsed(2);
    return table.WriteToDrive();
  }

  template <typename Table>
  bool Recover(bool finish) {
    SaveJournal journal(Journal());
    Table table(u"E", SlotFileEnv{m_drives, m_messages, SystemFileSystem(), &journal});
    return table.Recover(finish);
  }

  void RestoreJournal() {
    fs::remove_all(Journal());
    fs::copy(Snapshot(), Journal(), fs::copy_options::recursive);
  }

  template <typename Table>
  void Run(const Kind& k, std::size_t oldSlots, std::size_t newSlots);

  TempDir m_stick;
  TempDir m_state;
  DriveTable m_drives;
  RecordingMessageBox m_messages;
  int m_states = 0;
  int m_cut = 0;
};

template <typename Table>
void CutPointTest::Run(const Kind& k, std::size_t oldSlots, std::size_t newSlots) {
  const Bytes oldFile = k.make("old", oldSlots, 100);
  // The new rows, as a load of another table gives them.
  WriteFileBytes(File(k), k.make("new", newSlots, 300));
  MemoryListCtrl rows;
  HxcFormat format;
  ASSERT_TRUE(Load<Table>(k, nullptr, rows, nullptr, &format));
  // The table a whole save leaves.
  WriteFileBytes(File(k), oldFile);
  ASSERT_TRUE(Save<Table>(rows, format, SystemFileSystem(), nullptr));
  const Bytes newFile = ReadFileBytes(File(k));
  ASSERT_NE(newFile, oldFile);

  // A save whose flush fails: its journal entry stays open, and its writes are
  // the ones a cut can stop anywhere in.
  WriteFileBytes(File(k), oldFile);
  fs::remove_all(Journal());
  FaultyFileSystem recorder(FaultPlan{.failFlush = true});
  {
    SaveJournal journal(Journal());
    ASSERT_FALSE(Save<Table>(rows, format, recorder, &journal));
  }
  ASSERT_EQ(ReadFileBytes(File(k)), newFile);
  fs::remove_all(Snapshot());
  fs::copy(Journal(), Snapshot(), fs::copy_options::recursive);
  const std::vector<WrittenRun>& writes = recorder.Written();
  // One call for the record run, then the header values.
  ASSERT_EQ(writes.front().offset, k.selector ? 170112 : (format.IsV2() ? 4 * 512 + 128 : 1152));

  std::vector<std::pair<std::string, Bytes>> cuts;
  for (std::size_t calls = 0; calls <= writes.size(); ++calls) {
    Bytes b = oldFile;
    for (std::size_t i = 0; i < calls; ++i) Apply(b, writes[i]);
    cuts.emplace_back("after write call " + std::to_string(calls), b);
  }
  const auto sectors = Sectors(writes);
  for (std::size_t n = 0; n <= sectors.size(); ++n) {
    Bytes forward = oldFile, backward = oldFile;
    for (std::size_t i = 0; i < n; ++i) {
      Apply(forward, sectors[i]);
      Apply(backward, sectors[sectors.size() - 1 - i]);
    }
    cuts.emplace_back("first " + std::to_string(n) + " sectors", forward);
    cuts.emplace_back("last " + std::to_string(n) + " sectors", backward);
  }

  for (const auto& [what, state] : cuts) {
    SCOPED_TRACE(what);
    ++m_states;
    const bool whole = state == oldFile || state == newFile;
    for (const bool finish : {true, false}) {
      RestoreJournal();
      WriteFileBytes(File(k), state);
      m_messages.Clear();
      SaveJournal journal(Journal());
      MemoryListCtrl seen;
      TableDamage damage = TableDamage::None;
      Load<Table>(k, &journal, seen, &damage);
      if (whole) {
        // Nothing to recover: the entry is closed by the load.
        EXPECT_NE(damage, TableDamage::CutSave);
        SlotFileIdentity id;
        id.label = "CUTTEST";
        id.fileName = k.selector ? "SELECTOR.ADF" : "HXCSDFE.CFG";
        EXPECT_FALSE(journal.Unfinished(id));
        EXPECT_EQ(ReadFileBytes(File(k)), state);
        break;
      }
      // Never shown as a sound table.
      ASSERT_EQ(damage, TableDamage::CutSave);
      ASSERT_TRUE(Recover<Table>(finish));
      EXPECT_EQ(ReadFileBytes(File(k)), finish ? newFile : oldFile);
      // Recovered: the next load finds a sound table and no open save.
      MemoryListCtrl again;
      TableDamage after = TableDamage::None;
      EXPECT_TRUE(Load<Table>(k, &journal, again, &after));
      EXPECT_EQ(after, TableDamage::None);
      EXPECT_TRUE(m_messages.Texts().empty());
    }
    if (!whole) ++m_cut;
  }
}

TEST_F(CutPointTest, RecoveryGivesExactlyTheOldOrTheNewTable) {
  for (const Kind& k : kKinds) {
    for (const auto& [oldSlots, newSlots] : kSizes) {
      SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(oldSlots) + " -> " + std::to_string(newSlots) + " slots");
      const int statesBefore = m_states, cutBefore = m_cut;
      if (k.selector) {
        Run<CSelectorADFFile>(k, oldSlots, newSlots);
      } else {
        Run<CHxCsdfeCFGFile>(k, oldSlots, newSlots);
      }
      std::cout << k.name << ", " << oldSlots << " -> " << newSlots << " slots: " << m_states - statesBefore
                << " cut points, " << m_cut - cutBefore << " of them a cut save\n";
    }
  }
  std::cout << "all: " << m_states << " cut points, " << m_cut << " cut saves, each recovered both ways\n";
}

}  // namespace
}  // namespace flopdex::test
