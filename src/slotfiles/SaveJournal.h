#pragma once
// The journal of table saves and the backups of earlier tables, kept on the
// computer (never on the stick). Before a table is written, the bytes the save
// replaces and the bytes it writes are recorded here and flushed; the entry is
// marked done once the stick's file is flushed. An entry that is not done
// tells a later load which two tables the stick may hold; a table that equals
// neither is a cut save, finished (the new bytes) or undone (the old ones)
// from the entry. The last kBackupsKept entries of each slot file are the
// backups that "Restore an earlier table…" and `flopdex-cli backups` list.
//
// Layout: FOLDER/journal/KEY/NNNNNNNN.save, one file per save (a text head,
// then the old and the new bytes of each region), and NNNNNNNN.done beside it
// once the save reached the stick. KEY names the slot file: volume serial,
// label, file name and, when known, its first cluster (two copies of one
// stick share the rest). Entries written before the key held the cluster lie
// under the key without it: they count as a slot file's own while it has no
// folder of its own, and its first save takes that folder over.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace flopdex {

// What names a slot file across plugs: its volume (serial number and label),
// its name, its first cluster (read from the root folder of the raw volume;
// 0 when that cannot be read) and kind and the table's version; the size is
// recorded when the caller knows it (0 otherwise).
struct SlotFileIdentity {
  std::uint32_t volumeSerial = 0;
  std::string label;
  std::string fileName;  // SELECTOR.ADF or HXCSDFE.CFG
  std::uint32_t firstCluster = 0;
  std::uint64_t size = 0;
  std::string kind;     // "SELECTOR.ADF", "HXCSDFE.CFG"
  std::string version;  // "1", "2" for HXCSDFE.CFG; empty for SELECTOR.ADF

  // The folder name of the slot file's entries: "SERIAL-LABEL-FILE" and
  // "-CLUSTER" when the first cluster is known.
  std::string Key() const;
};

// One run of bytes of the slot file that a save replaces.
struct TableRegion {
  std::int64_t offset = 0;
  std::vector<std::uint8_t> oldBytes;  // as long as newBytes, or shorter where the file ended
  std::vector<std::uint8_t> newBytes;
};

// What a backup list shows of a table.
struct TableSummary {
  unsigned oldSlots = 0;  // slot counts without slot 0
  unsigned newSlots = 0;
  std::vector<std::string> firstNames;  // the first few names of the new table (UTF-8)
};

struct JournalEntry {
  std::uint64_t number = 0;  // increasing per slot file
  std::int64_t time = 0;     // seconds since 1970 (UTC)
  bool done = false;
  SlotFileIdentity identity;
  TableSummary summary;
  std::vector<TableRegion> regions;
};

inline constexpr std::size_t kBackupsKept = 20;

class SaveJournal {
 public:
  // `folder` is the program's state folder (UserStateFolder, or a test's).
  explicit SaveJournal(std::filesystem::path folder) : m_folder(std::move(folder)) {}

  // The journal in the user's state folder (read from the environment once).
  static SaveJournal& User();

  // Records a save and flushes it; the entry's number, or no value when it
  // could not be written (then the stick must not be written either).
  std::optional<std::uint64_t> Begin(const SlotFileIdentity& identity, const TableSummary& summary,
                                     const std::vector<TableRegion>& regions, std::int64_t time);
  // Marks the entry done (the stick holds its new bytes, or a recovery wrote
  // one of its tables) and drops entries beyond the kept backups.
  bool MarkDone(const SlotFileIdentity& identity, std::uint64_t number);

  // The newest entry of the slot file that is not done.
  std::optional<JournalEntry> Unfinished(const SlotFileIdentity& identity) const;
  // The slot file's entries, newest first (at most kBackupsKept).
  std::vector<JournalEntry> Entries(const SlotFileIdentity& identity) const;

  const std::filesystem::path& Folder() const { return m_folder; }

 private:
  // The folder of the slot file's key, and the one its entries lie in now
  // (the folder without a first cluster, see above).
  std::filesystem::path OwnFolder(const SlotFileIdentity& identity) const;
  std::filesystem::path EntryFolder(const SlotFileIdentity& identity) const;
  std::vector<std::uint64_t> Numbers(const SlotFileIdentity& identity) const;
  std::optional<JournalEntry> Read(const SlotFileIdentity& identity, std::uint64_t number) const;

  std::filesystem::path m_folder;
};

}  // namespace flopdex
