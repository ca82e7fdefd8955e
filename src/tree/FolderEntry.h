#pragma once
// Folders of the directory tree. A folder keeps its own record (and the
// long-name pieces before it) and owns the entries read from its data, in four
// lists in on-disk order. LoadContents reads the folder's cluster chain through
// the raw volume device and loads every live subfolder, depth first.
//
// The entries of a tree, their pieces and the folders' lists live in one
// arena that the tree's folders share: a load of tens of thousands of records
// then takes a few large blocks of memory instead of one allocation per
// record. Each list element still owns its entry and destroys it; the memory
// goes with the arena, after the last folder that uses it.

#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "ui/ListCtrl.h"
#include "volume/BulkMemory.h"
#include "volume/Entry.h"

namespace flopdex {

class CDriveDevice;

// Destroys an entry that lives in a tree's arena (the memory stays with the arena).
struct DestroyEntry {
  void operator()(CEntry* entry) const noexcept { std::destroy_at(entry); }
};
template <typename T>
using EntryPtr = std::unique_ptr<T, DestroyEntry>;
template <typename T>
using EntryList = std::pmr::vector<EntryPtr<T>>;

// The ADF list's cell (no column shows it) that holds a file's 8.3 name as its
// directory record stores it: 11 bytes as 8-bit text, "GAME    ADF".
inline constexpr int kAdfShortNameCell = 3;
// The ADF list's cell (no column shows it) that holds the file's size from its
// directory record, in decimal.
inline constexpr int kAdfSizeCell = 4;

// Rows added to the ADF list during the current fill (of this thread: a load
// may run on a thread of its own).
extern thread_local std::int32_t g_adfCounter;

// How far a load of a tree has come: folders read and .adf files found in them.
struct LoadProgress {
  std::size_t folders = 0;
  std::size_t images = 0;
};
// Told after each folder is read; false stops the load there (what was read
// stays in the tree).
using LoadObserver = std::function<bool(const LoadProgress&)>;

class CFolderEntry : public CEntry {
 public:
  // Folders below this many levels under the root are not loaded.
  static constexpr unsigned kMaxDepth = 256;
  // A FAT folder holds at most 65,536 records; data past them is not read.
  static constexpr std::uint32_t kMaxFolderBytes = 65536 * kRecordSize;

  // A folder with an arena of its own (the root of a tree).
  CFolderEntry();
  CFolderEntry(RecordView record, std::vector<DirRecord> pieces);
  // A folder of a tree: refers to its pieces and puts its entries in `arena`,
  // where the pieces live too.
  CFolderEntry(KeptPieces kept, RecordView record, std::span<const DirRecord> pieces,
               std::shared_ptr<BulkArena> arena);

  // First cluster of the folder's data, from its record.
  virtual std::uint32_t GetStartCluster() const { return FirstCluster(); }
  // Whether the folder's records are the volume's fixed root region.
  virtual bool IsRootRegion() const { return false; }
  // Reads this folder and, depth first, every live subfolder below it.
  // Failures are printed as diagnostics and leave the folder with what it
  // holds: a folder whose chain breaks, or whose read fails, part-way keeps
  // the records of the clusters before that point, up to its end record.
  virtual void LoadContents();
  // The same, telling `observer` after each folder (which may stop the load).
  // Returns the folders that could not be read whole: the chain or a read
  // failed before the folder's end record, so that records of it are missing.
  std::size_t LoadContents(const LoadObserver& observer);

  // Copy the record and the pieces into the folder's arena.
  void AddFileEntry(RecordView record, std::vector<DirRecord> pieces);
  void AddFolderEntry(RecordView record, std::vector<DirRecord> pieces);

  // Appends one ADF-list row per .adf file of this subtree: subfolders first
  // (each whole subtree in on-disk order), then this folder's own files.
  void CollectAdfFiles(CListCtrl& list, std::u16string parentPath) const;
  // The same rows into `rows`, each a block's row: `folderDone` is called after
  // each folder's files (to hand on what is in the block so far).
  void CollectAdfRows(RowBlock& rows, const std::function<void()>& folderDone, std::u16string parentPath) const;
  // Calls `image` for each .adf file of this subtree, in the rows' order.
  void ForEachAdfFile(const std::function<void(const CFileEntry&)>& image) const;

  const EntryList<CFolderEntry>& SubFolders() const { return m_subFolders; }
  const EntryList<CFileEntry>& Files() const { return m_files; }
  const EntryList<CEntry>& DeletedEntries() const { return m_deletedEntries; }
  const EntryList<CSpecialEntry>& SpecialEntries() const { return m_specialEntries; }

 private:
  // What a record (with the pieces before it) becomes.
  enum class Kind : std::uint8_t { Special, Folder, File, DeletedFolder, DeletedFile };
  struct ParsedRecord {
    const std::uint8_t* record;
    const std::uint8_t* pieces;  // the first piece on disk; `filled` of them follow it
    std::uint16_t count;         // pieces the entry has (those past `filled` are zero)
    std::uint16_t filled;
    Kind kind;
  };
  // One load of the tree: start clusters of the folders loaded so far, the
  // clusters read as folder data so far, and buffers used by every folder in
  // turn.
  struct LoadState {
    std::unordered_set<std::uint32_t> loaded;
    std::vector<bool> folderClusters;  // indexed by cluster number
    PageBlock data;
    std::vector<ParsedRecord> records;
    const LoadObserver* observer = nullptr;
    LoadProgress progress;
    bool stopped = false;  // the observer said stop
    std::size_t unread = 0;  // folders whose records could not all be read
  };
  // Calls row(file, folder path) for each .adf file of this subtree in the
  // list's order (AdfScan.cpp), and folderDone() after each folder's files.
  template <typename Row, typename FolderDone>
  void VisitAdfFiles(std::u16string parentPath, Row& row, FolderDone& folderDone) const;
  // Counts the folder just read, tells the observer; false when it stops the load.
  bool Report(LoadState& state) const;
  // Marks the clusters of the first `size` bytes of the chain from `start` as
  // folder data; false (nothing marked) when one of them already is.
  static bool TakeFolderClusters(LoadState& state, const CDriveDevice& device, std::uint32_t start,
                                 std::uint32_t size);
  void Load(LoadState& state, unsigned depth);
  // FAT12 and FAT16: the root folder's records are the fixed region after
  // the FATs, not a chain. Reads and parses them; false (reported) when the
  // read fails.
  bool LoadRootRegion(LoadState& state, CDriveDevice& device);
  void LoadSubFolders(LoadState& state, CDriveDevice& device, unsigned depth);
  // True when the records end at an end record (byte 0 is 0) inside the data.
  bool ParseRecords(const std::uint8_t* data, std::size_t length, std::vector<ParsedRecord>& records);
  // Copies the pieces into the arena: `count` places, the first `filled` from `pieces`.
  std::span<const DirRecord> KeepPieces(const std::uint8_t* pieces, std::size_t filled, std::size_t count);
  void AddEntry(Kind kind, RecordView record, std::span<const DirRecord> pieces);

  std::shared_ptr<BulkArena> m_arena;  // first member: the lists below go before it
  EntryList<CFolderEntry> m_subFolders{m_arena.get()};
  EntryList<CFileEntry> m_files{m_arena.get()};
  EntryList<CEntry> m_deletedEntries{m_arena.get()};
  EntryList<CSpecialEntry> m_specialEntries{m_arena.get()};
};

// The volume's root folder: an all-zero record, named "ROOT", starting at the
// volume's root cluster.
class CRootFolder final : public CFolderEntry {
 public:
  std::u16string GetName() const override { return u"ROOT"; }
  std::uint32_t GetStartCluster() const override;
  // FAT12 and FAT16: the root folder is the fixed region after the FATs.
  bool IsRootRegion() const override;
};

}  // namespace flopdex
