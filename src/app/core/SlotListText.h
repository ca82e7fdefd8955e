#pragma once
// A slot table as an editable text list, and back.
//
// The list has one line per slot, in table order: the image's path on the
// stick ("GAMES/Quiet Harbour.adf", folders from the root folder, '/' between
// them); in HXCSDFE.CFG mode Disk A, then a TAB and Disk B when the slot has
// one. A disk whose first cluster names no .adf file on the stick is written
// as "?CLUSTER:NAME" (the cluster and the name the table stores) and stays
// only where the table holds it. Lines starting with '#' are comments; two of
// them carry the header values:
//   # last-used: N     the last-used entry (0 = entry 0)
//   # usage: N         the usage count; shown only, never written
// Two more say what the emulator shows for the slot of the line above them,
// when it is not the name a new slot of the file would get:
//   # shown: NAME      the name shown for Disk A
//   # shown-b: NAME    the name shown for Disk B
// (lists without them build the slots as before; readers that know nothing
// of them take them for comments).
// Blank lines are skipped; a carriage return before the line feed is dropped.
// In a path or name, '\' starts an escape: \\ \/ \# \? \t \xHH \uHHHH, for
// characters a path cannot show otherwise (a '/' inside a name, a leading '#'
// or '?', control characters).
//
// Building a table from a list does what the window does for the same rows:
// a line that names the disk(s) of a slot of the loaded table keeps that
// row's cells as loaded (the window keeps rows it only moves); any other line
// becomes a new slot as a drop from the ADF list makes it (and Disk B as a
// drop on the slot makes it). The last-used entry follows its disk unless the
// "# last-used:" line gives another value than the table holds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/SlotRows.h"
#include "app/core/SlotTableModel.h"
#include "ui/ListCtrl.h"

namespace flopdex {

class CFolderEntry;

// An .adf file of the stick as the raw scan finds it.
struct StickFile {
  std::u16string folder;  // the ADF list's folder path: "ROOT\GAMES\"
  std::u16string name;    // long name, else 8.3 name
  std::uint32_t firstCluster = 0;
  std::uint32_t size = 0;  // from its directory record
  std::u16string shortName;  // its record's 11 name bytes as 8-bit text ("GAME    ADF")
};

// The .adf files of a loaded tree, in the order of the ADF list.
std::vector<StickFile> CollectStickFiles(const CFolderEntry& root);

// Bytes of a slot's name field: SELECTOR.ADF 40, HXCSDFE.CFG 12 (version 2: 52).
std::size_t NameBytes(int mode, const HxcFormat& format);
// A name as the table gives it back once stored in a field of `bytes` bytes.
std::u16string StoredForm(std::u16string_view name, std::size_t bytes);

// A path or a name as a list line writes it (escaped UTF-8).
std::string ListPath(const StickFile& file);
std::string EscapeListName(std::u16string_view name);

// The files of one stick, looked up by path and by first cluster.
class StickIndex {
 public:
  explicit StickIndex(std::vector<StickFile> files);

  // The file a list path names: the path from the root folder, matched
  // exactly, else in any letter case (ASCII letters); a bare name that names
  // no file of the root folder is looked for in every folder. No file: null
  // with the reason in `why`; more than one: null with the candidates.
  const StickFile* Resolve(std::u16string_view path, std::string& why) const;
  // The file whose first cluster this is; among several, the one whose name
  // reads as `storedName` when the table cuts it to `nameBytes` bytes, or
  // whose 8.3 name it is, else the first. Null when none.
  const StickFile* ByCluster(std::uint32_t cluster, std::u16string_view storedName, std::size_t nameBytes) const;
  const std::vector<StickFile>& Files() const { return m_files; }

 private:
  // Sorted (hash or cluster, file) pairs: a stick holds tens of thousands of
  // files, and these take one allocation each where maps of strings take
  // several per file. A hash match is confirmed on the file itself.
  using Keyed = std::pair<std::uint64_t, std::uint32_t>;
  std::vector<std::uint32_t> Matches(const std::vector<Keyed>& keys, std::uint64_t key) const;

  std::vector<StickFile> m_files;
  std::vector<Keyed> m_byFoldedPath;
  mutable std::vector<Keyed> m_byFoldedName;  // made on first use
  // (cluster, hash of the first 12 units of the name as a table stores it):
  // a stick of empty files has every file at cluster 0.
  struct ClusterKey {
    std::uint32_t cluster;
    std::uint64_t prefix;
    std::uint32_t file;
    auto operator<=>(const ClusterKey&) const = default;
  };
  std::vector<ClusterKey> m_byCluster;
};

// One disk of a list line.
struct ListDisk {
  std::u16string path;             // unescaped, as written
  bool unresolved = false;         // "?CLUSTER:NAME"
  std::uint32_t firstCluster = 0;  // of an unresolved disk
  std::u16string storedName;       // of an unresolved disk
};

struct ListSlot {
  int line = 0;
  ListDisk a;
  std::optional<ListDisk> b;
  // The names shown ("# shown:" / "# shown-b:"), unescaped; none: the default.
  std::optional<std::u16string> shownA, shownB;
};

// A problem of a list, with the line it lies on (0: the list as a whole).
struct ListError {
  int line = 0;
  std::string text;
  std::string Message() const;  // "line 7: ..." or the text alone
};

struct SlotList {
  std::vector<ListSlot> slots;
  std::optional<int> lastUsed;  // from "# last-used:"
  int lastUsedLine = 0;
  std::vector<ListError> errors;
};

SlotList ParseSlotList(std::string_view text, int mode);

// The header values and rows of a table as loaded (rows as FillList gives them).
struct LoadedTable {
  int mode = kModeNone;
  const CListCtrl* rows = nullptr;
  int lastUsed = 0;
  std::uint16_t usageCount = 0;
  unsigned slotCount = 0;  // as stored, entry 0 included
  HxcFormat format{};      // HXCSDFE.CFG: the file's format
  std::vector<std::u16string> notices;  // why the drive will not use the table (HxcStickNotices)
  // The stored bytes of the slots of `rows`, and which rows of a table built
  // from this one are those slots (written back byte for byte).
  StoredSlotBytes stored{};
};

// The text of one slot row: the disks' paths (or "?CLUSTER:NAME").
std::string SlotLineText(int mode, const CListCtrl& rows, int row, const StickIndex& stick,
                         const HxcFormat& format = {});

// The "# shown:" / "# shown-b:" lines of a slot row: the names the emulator
// shows that are not those a new slot of the disk's file gets (empty: none).
std::string ShownLines(int mode, const CListCtrl& rows, int row, const StickIndex& stick, const HxcFormat& format = {});

// The first words of an export's first line, and of its closing line
// ("# end: N slots", N the slot lines above it).
inline constexpr char kListStart[] = "# Flopdex slot list";
inline constexpr char kListEnd[] = "# end: ";

// The whole list of a table; `title` goes into the first comment line.
std::string ExportSlotList(const LoadedTable& table, const StickIndex& stick, std::string_view title);

// What a list gives: the rows in `out` (which has the mode's columns and no
// rows) and the last-used entry, or the errors (then `out` is not to be used).
struct BuiltTable {
  std::vector<ListError> errors;
  int lastUsed = 0;
};
BuiltTable BuildSlotRows(const LoadedTable& table, const SlotList& list, const StickIndex& stick, CListCtrl& out);

// The rows of slots the firmware refuses (their names give no image type)
// that a file of the stick names by first cluster get its 8.3 name there (the
// type-giving bytes only). Returns how many disks were rewritten.
int FixUnusableNames(CListCtrl& rows, int mode, const HxcFormat& format, const StickIndex& stick);

// The slots that differ between two row sets of the mode, one line each
// ("slot 3: OLD -> NEW"), then the header values that differ.
std::vector<std::string> DescribeChanges(const LoadedTable& before, const CListCtrl& after, int lastUsedAfter,
                                         const StickIndex& stick);

}  // namespace flopdex
