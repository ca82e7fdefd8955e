#pragma once
// Folders of the directory tree. A folder keeps its own record (and the
// long-name pieces before it) and owns the entries read from its data, in four
// lists in on-disk order. LoadContents reads the folder's cluster chain through
// the raw volume device and loads every live subfolder, depth first.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "ui/ListCtrl.h"
#include "volume/Entry.h"

namespace flopdex {

// Rows added to the ADF list during the current fill.
extern std::int32_t g_adfCounter;

class CFolderEntry : public CEntry {
 public:
  // Folders below this many levels under the root are not loaded.
  static constexpr unsigned kMaxDepth = 256;
  // A FAT folder holds at most 65,536 records; data past them is not read.
  static constexpr std::uint32_t kMaxFolderBytes = 65536 * kRecordSize;

  CFolderEntry() = default;
  CFolderEntry(RecordView record, std::vector<DirRecord> pieces) : CEntry(record, std::move(pieces)) {}

  // First cluster of the folder's data, from its record.
  virtual std::uint32_t GetStartCluster() const { return RecordCluster(Record()); }
  // Reads this folder and, depth first, every live subfolder below it.
  // Failures are printed as diagnostics and leave the folder with what it holds.
  virtual void LoadContents();

  void AddFileEntry(RecordView record, std::vector<DirRecord> pieces);
  void AddFolderEntry(RecordView record, std::vector<DirRecord> pieces);

  // Appends one ADF-list row per .adf file of this subtree: subfolders first
  // (each whole subtree in on-disk order), then this folder's own files.
  void CollectAdfFiles(CListCtrl& list, std::u16string parentPath) const;

  const std::vector<std::unique_ptr<CFolderEntry>>& SubFolders() const { return m_subFolders; }
  const std::vector<std::unique_ptr<CFileEntry>>& Files() const { return m_files; }
  const std::vector<std::unique_ptr<CEntry>>& DeletedEntries() const { return m_deletedEntries; }
  const std::vector<std::unique_ptr<CSpecialEntry>>& SpecialEntries() const { return m_specialEntries; }

 private:
  // Start clusters of the folders loaded so far in one load of the tree.
  struct LoadState {
    std::unordered_set<std::uint32_t> loaded;
  };
  void Load(LoadState& state, unsigned depth);
  void ParseRecords(const std::uint8_t* data, std::size_t length);

  std::vector<std::unique_ptr<CFolderEntry>> m_subFolders;
  std::vector<std::unique_ptr<CFileEntry>> m_files;
  std::vector<std::unique_ptr<CEntry>> m_deletedEntries;
  std::vector<std::unique_ptr<CSpecialEntry>> m_specialEntries;
};

// The volume's root folder: an all-zero record, named "ROOT", starting at the
// volume's root cluster.
class CRootFolder final : public CFolderEntry {
 public:
  std::u16string GetName() const override { return u"ROOT"; }
  std::uint32_t GetStartCluster() const override;
};

}  // namespace flopdex
