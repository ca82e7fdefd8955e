// The journal from the command line, on a stick image made with mkfs.fat and
// mtools: apply records its save; a save cut off (the stick holding the new
// records under the old header, its journal entry open) makes export warn and
// apply refuse, and recover writes exactly the new or the old table; backups
// lists the tables saved and restore writes one back as a save of its own.
// The state folder is the test's own ($XDG_STATE_HOME).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <filesystem>
#include <optional>
#include <sstream>
#include <streambuf>

#include "FatImage.h"
#include "FaultyFileSystem.h"
#include "FuseMount.h"
#include "InProcessCli.h"
#include "SlotFileBytes.h"
#include "TempDir.h"

namespace flopdex::test {
namespace {

namespace fs = std::filesystem;

class JournalCliTest : public ::testing::Test {
 protected:
  JournalCliTest() : m_image(m_dir / "stick.img", Options()) {
    if (const char* old = std::getenv("XDG_STATE_HOME")) m_oldState = old;
    ::setenv("XDG_STATE_HOME", (m_dir / "state").c_str(), 1);
    m_image.AddFiles("", {{"A.adf", std::string(1000, 'a')}, {"B.adf", std::string(2000, 'b')},
                          {"C.adf", std::string(3000, 'c')}});
    const Disk a{"A.adf", m_image.FirstCluster("A.adf"), 1000};
    const Disk b{"B.adf", m_image.FirstCluster("B.adf"), 2000};
    const Bytes file = SelectorImage({a, b}, 1, 7);
    m_image.AddFile("SELECTOR.ADF", std::string(file.begin(), file.end()));
  }
  ~JournalCliTest() override {
    if (m_oldState) {
      ::setenv("XDG_STATE_HOME", m_oldState->c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
  }

  static FatImage::Options Options() {
    FatImage::Options options;
    options.sizeBytes = 40ull << 20;
    options.label = "GOTEK";
    return options;
  }

  std::string Image() const { return m_image.Path().string(); }
  Bytes Table() const { return SlotFileOf(m_image.Path(), "SELECTOR.ADF"); }
  // In place, as a save writes it (a copy by mtools could move it to other
  // clusters: another file).
  void PutTable(const Bytes& bytes) { m_image.WriteFileInPlace("SELECTOR.ADF", bytes); }
  // Opens the newest journal entry again, as a save cut before its end leaves it.
  void ReopenNewestEntry() {
    std::optional<fs::path> newest;
    for (const auto& folder : fs::directory_iterator(m_dir / "state" / "flopdex" / "journal")) {
      for (const auto& f : fs::directory_iterator(folder)) {
        if (f.path().extension() == ".done" && (!newest || f.path() > *newest)) newest = f.path();
      }
    }
    ASSERT_TRUE(newest);
    fs::remove(*newest);
  }

  TempDir m_dir;
  FatImage m_image;
  std::optional<std::string> m_oldState;
};

TEST_F(JournalCliTest, ACutSaveIsReportedAndRecoveredBothWays) {
  const Bytes oldTable = Table();
  const CliRun applied = RunInProcess({"apply", Image(), "-"}, "C.adf\nA.adf\nB.adf\n");
  ASSERT_EQ(applied.exitCode, 0) << applied.err;
  const Bytes newTable = Table();
  ASSERT_NE(newTable, oldTable);
  // The new records under the old header: slots 1-2 are C and A, neither table.
  Bytes cut = newTable;
  std::copy(oldTable.begin() + kSelectorHeader, oldTable.begin() + kSelectorHeader + 6, cut.begin() + kSelectorHeader);

  struct Case {
    const char* how;
    const Bytes& expected;
  };
  for (const Case& c : {Case{"--finish", newTable}, Case{"--undo", oldTable}}) {
    SCOPED_TRACE(c.how);
    PutTable(cut);
    ReopenNewestEntry();
    const CliRun exported = RunInProcess({"export", Image()});
    EXPECT_EQ(exported.exitCode, 3);
    EXPECT_NE(exported.err.find("The last save of SELECTOR.ADF on this stick was cut off"), std::string::npos)
        << exported.err;
    EXPECT_NE(exported.err.find("flopdex-cli recover " + Image() + " --finish"), std::string::npos) << exported.err;
    // No new save over a cut one: nothing is written.
    const CliRun refused = RunInProcess({"apply", Image(), "-"}, "B.adf\n");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("nothing was written"), std::string::npos) << refused.err;
    EXPECT_EQ(Table(), cut);

    const CliRun recovered = RunInProcess({"recover", Image(), c.how});
    EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
    EXPECT_EQ(Table(), c.expected);
    const CliRun again = RunInProcess({"export", Image()});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    const CliRun nothing = RunInProcess({"recover", Image(), c.how});
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_NE(nothing.err.find("no cut save to recover"), std::string::npos) << nothing.err;
  }
  EXPECT_EQ(RunInProcess({"recover", Image()}).exitCode, 2);
  EXPECT_EQ(RunInProcess({"recover", Image(), "--finish", "--undo"}).exitCode, 2);
}

// Two copies of one stick (mkfs.fat --invariant: the same serial number and
// label; the clone's slot file at another cluster) keep journals of their
// own: a save of one that was cut off is no cut save of the other, nor are its
// backups the other's. Entries written before the journal's key named the
// first cluster count as a slot file's own while it has no folder of its
// own, and its first save takes them over.
TEST_F(JournalCliTest, ClonedSticksKeepJournalsOfTheirOwn) {
  FatImage clone(m_dir / "clone.img", Options());
  clone.AddFiles("", {{"PAD.BIN", std::string(5000, 'p')}, {"A.adf", std::string(1000, 'a')},
                      {"B.adf", std::string(2000, 'b')}});
  const Bytes cloneFile = SelectorImage({Disk{"A.adf", clone.FirstCluster("A.adf"), 1000}}, 1, 7);
  clone.AddFile("SELECTOR.ADF", std::string(cloneFile.begin(), cloneFile.end()));
  ASSERT_EQ(clone.ReadBytes(67, 15), m_image.ReadBytes(67, 15));  // serial and label
  const std::uint32_t cluster = m_image.FirstCluster("SELECTOR.ADF");
  ASSERT_NE(clone.FirstCluster("SELECTOR.ADF"), cluster);
  const std::string cloneImage = clone.Path().string();
  auto backups = [](const std::string& image) {
    const CliRun listed = RunInProcess({"backups", image});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    if (listed.out.starts_with("no backups of ")) return std::size_t(0);
    return static_cast<std::size_t>(std::count(listed.out.begin(), listed.out.end(), '\n'));
  };

  // A save of the first stick cut off: the new records under the old header.
  const Bytes oldTable = Table();
  ASSERT_EQ(RunInProcess({"apply", Image(), "-"}, "C.adf\nA.adf\nB.adf\n").exitCode, 0);
  Bytes cut = Table();
  std::copy(oldTable.begin() + kSelectorHeader, oldTable.begin() + kSelectorHeader + 6, cut.begin() + kSelectorHeader);
  PutTable(cut);
  ReopenNewestEntry();
  EXPECT_EQ(RunInProcess({"export", Image()}).exitCode, 3);

  // The clone: a sound table, no backups, nothing to recover; a save of its own.
  const CliRun exported = RunInProcess({"export", cloneImage});
  EXPECT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_EQ(exported.err.find("cut off"), std::string::npos) << exported.err;
  EXPECT_EQ(backups(cloneImage), 0u);
  const CliRun nothing = RunInProcess({"recover", cloneImage, "--finish"});
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_NE(nothing.err.find("no cut save to recover"), std::string::npos) << nothing.err;
  EXPECT_EQ(SlotFileOf(clone.Path(), "SELECTOR.ADF"), cloneFile);
  const CliRun applied = RunInProcess({"apply", cloneImage, "-"}, "B.adf\n");
  EXPECT_EQ(applied.exitCode, 0) << applied.err;
  EXPECT_EQ(RunInProcess({"recover", Image(), "--undo"}).exitCode, 0);
  EXPECT_EQ(Table(), oldTable);
  EXPECT_EQ(backups(Image()), 1u);
  EXPECT_EQ(backups(cloneImage), 1u);

  // The first stick's entries as a journal without first clusters kept them:
  // read as its own (not as the clone's, which has a folder of its own), then
  // taken over by its next save.
  const fs::path journal = m_dir / "state" / "flopdex" / "journal";
  std::optional<fs::path> own;
  for (const auto& folder : fs::directory_iterator(journal)) {
    if (folder.path().filename().string().ends_with("-" + std::to_string(cluster))) own = folder.path();
  }
  ASSERT_TRUE(own);
  std::string earlier = own->filename().string();
  earlier.resize(earlier.size() - std::to_string(cluster).size() - 1);
  fs::rename(*own, journal / earlier);
  EXPECT_EQ(backups(Image()), 1u);
  EXPECT_EQ(backups(cloneImage), 1u);
  ASSERT_EQ(RunInProcess({"apply", Image(), "-"}, "A.adf\n").exitCode, 0);
  EXPECT_EQ(backups(Image()), 2u);
  EXPECT_TRUE(fs::exists(*own));
  EXPECT_FALSE(fs::exists(journal / earlier));
  EXPECT_EQ(backups(cloneImage), 1u);
}

TEST_F(JournalCliTest, BackupsListTheSavesAndRestoreWritesOneBack) {
  ASSERT_EQ(RunInProcess({"apply", Image(), "-"}, "C.adf\nA.adf\nB.adf\n").exitCode, 0);
  const Bytes three = Table();
  ASSERT_EQ(RunInProcess({"apply", Image(), "-"}, "B.adf\n").exitCode, 0);
  const Bytes one = Table();

  CliRun listed = RunInProcess({"backups", Image()});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  std::vector<std::string> lines;
  for (std::istringstream in(listed.out); std::getline(in, lines.emplace_back());) {
  }
  lines.pop_back();
  ASSERT_EQ(lines.size(), 2u) << listed.out;
  EXPECT_NE(lines[0].find("\t1 slots\tB.adf"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\t3 slots\tC.adf, A.adf, B.adf"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[0].substr(0, 2), "1\t");

  const CliRun restored = RunInProcess({"restore", Image(), "2"});
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_EQ(Table(), three);
  // The restore is a save: the table it replaced is a backup in turn.
  ASSERT_EQ(RunInProcess({"restore", Image(), "2"}).exitCode, 0);
  EXPECT_EQ(Table(), one);

  struct Refusal {
    std::vector<std::string> args;
    int status;
  };
  for (const Refusal& r : {Refusal{{"restore", Image(), "9"}, 1}, Refusal{{"restore", Image(), "x"}, 2},
                           Refusal{{"restore", Image()}, 2}, Refusal{{"backups"}, 2}}) {
    SCOPED_TRACE(r.args.size() > 2 ? r.args[2] : r.args[0]);
    const Bytes before = Table();
    EXPECT_EQ(RunInProcess(r.args).exitCode, r.status);
    EXPECT_EQ(Table(), before);
  }
}

// An image in use elsewhere is refused before anything is written: mounted by
// fusefat with the image as the mount's source or without it, or locked by
// another process for its own write.
TEST_F(JournalCliTest, AnImageInUseIsRefused) {
  const Bytes before = Table();
  const std::string list = "B.adf\n";
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "fusefat -o fsname=IMAGE" : "plain fusefat IMAGE DIR");
    {
      FuseMount mount(m_image.Path(), m_dir / "mnt", FuseMount::Access::ReadOnly, named);
      if (!mount.Mounted()) GTEST_SKIP() << mount.Error();
      const CliRun run = RunInProcess({"apply", Image(), "-"}, list);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_NE(run.err.find(named ? "the image is mounted at" : "the image is mounted by fusefat"), std::string::npos)
          << run.err;
    }
    EXPECT_EQ(Table(), before);
  }
  {
    SCOPED_TRACE("a lock held by another process");
    // flock(1) holds the lock while its command runs.
    const fs::path started = m_dir / "locked";
    ProgramResult holder;
    std::thread other([&] {
      holder = RunProgram({"flock", "-x", Image(), "sh", "-c", "touch " + started.string() + "; sleep 3"});
    });
    for (int i = 0; i < 200 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const CliRun run = RunInProcess({"apply", Image(), "-"}, list);
    other.join();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("the image cannot be locked for the write: another process holds a lock on it"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Table(), before);
  }
}

// A write failing at call k after the journal entry: exit status 4 and the
// message, and the stick as that call left it, which the next load reads as
// the old table, the new one, or a cut save that recover finishes.
TEST_F(JournalCliTest, AWriteFailingAtCallKSaysThePartlyWrittenTable) {
  const Bytes oldTable = Table();
  ASSERT_EQ(RunInProcess({"apply", Image(), "-"}, "C.adf\nA.adf\nB.adf\n").exitCode, 0);
  const Bytes newTable = Table();
  ASSERT_EQ(RunInProcess({"restore", Image(), "2"}).exitCode, 1);  // one backup only
  struct Case {
    const char* what;
    FaultPlan plan;
    const Bytes* after;  // the table the call left; null: neither (a cut save)
    int exportStatus;
  };
  const Case cases[] = {
      {"the record run (call 1) writes nothing", {.failWrite = 1, .shortBy = 1 << 20}, &oldTable, 0},
      {"the header values (call 2) write nothing", {.failWrite = 2, .shortBy = 1 << 20}, nullptr, 3},
      {"the flush", {.failFlush = true}, &newTable, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutTable(oldTable);
    std::unique_ptr<FaultyFileSystem> faulty;
    CliHooks hooks;
    hooks.writeFiles = [&](IFileSystem& files) -> IFileSystem& {
      faulty = std::make_unique<FaultyFileSystem>(c.plan, files);
      return *faulty;
    };
    const CliRun run = RunInProcess({"apply", Image(), "-"}, "C.adf\nA.adf\nB.adf\n", hooks);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.err.find("the table was partly written; recover with flopdex-cli recover " + Image() + " --finish"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
    if (c.after) {
      EXPECT_EQ(Table(), *c.after);
    }
    const CliRun exported = RunInProcess({"export", Image()});
    EXPECT_EQ(exported.exitCode, c.exportStatus) << exported.err;
    if (c.exportStatus == 3) {
      ASSERT_EQ(RunInProcess({"recover", Image(), "--finish"}).exitCode, 0);
      EXPECT_EQ(Table(), newTable);
    }
  }
}

// Standard input that gives some bytes, then fails (as a read error does).
class FailingInput final : public std::streambuf {
 public:
  int_type underflow() override {
    if (m_given) throw std::ios_base::failure("read error");
    m_given = true;
    setg(m_text, m_text, m_text + 6);
    return traits_type::to_int_type(m_text[0]);
  }

 private:
  char m_text[7] = "A.adf\n";
  bool m_given = false;
};

TEST_F(JournalCliTest, ApplyRefusesDamagedListsAndWritesNothing) {
  const std::string exported = RunInProcess({"export", Image()}).out;
  ASSERT_NE(exported.find("\n# end: 2 slots\n"), std::string::npos) << exported;
  const std::string cutExport = exported.substr(0, exported.find("# end:"));
  std::string wrongCount = exported;
  wrongCount.replace(wrongCount.find("# end: 2"), 8, "# end: 5");
  struct Case {
    const char* what;
    std::string input;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", "the list names no slot (it is empty or holds only comments); give --allow-empty"},
      {"comments only", "# nothing here\n\n# last-used: 0\n", "the list names no slot"},
      {"an export cut off", cutExport, "the list is an export without its closing line (# end: N slots)"},
      {"an export's first line alone (the export failed)", "# Flopdex slot list of stick.img\n",
       "the list is an export without its closing line"},
      {"a closing line that counts other slots", wrongCount, "the closing line counts 5 slots, but the list holds 2"},
      {"endless input", std::string((1u << 20) + 1, 'x'), "the list is longer than 1 MiB"},
      {"too many lines", std::string(100001, '\n'), "the list has more than 100,000 lines"},
      {"binary", std::string("A.adf\n\0\x01\x02", 9), "the list is not text (it holds zero bytes)"},
  };
  const Bytes before = Table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CliRun run = RunInProcess({"apply", Image(), "-"}, c.input);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Table(), before);
  }
  {
    SCOPED_TRACE("a read error on standard input");
    FailingInput failing;
    std::istream in(&failing);
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({"apply", Image(), "-"}, in, out, err), 1);
    EXPECT_NE(err.str().find("standard input: the list could not be read to its end"), std::string::npos) << err.str();
    EXPECT_EQ(Table(), before);
  }
  // Asked for, an empty table is written; the export round trip still works.
  const CliRun empty = RunInProcess({"apply", "--allow-empty", Image(), "-"}, "");
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_EQ(Get16(Table(), kSelectorHeader), 1u);
  const CliRun back = RunInProcess({"apply", Image(), "-"}, exported);
  EXPECT_EQ(back.exitCode, 0) << back.err;
  EXPECT_EQ(Table(), before);
}

}  // namespace
}  // namespace flopdex::test
