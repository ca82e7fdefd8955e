/*
 * Turns a table of disk slots into an editable UTF-8 text list and turns an edited list back into
 * table rows. The ADF files of a stick are gathered first and indexed by StickIndex, which both
 * directions share: export asks it for the file behind a stored cluster and name, import for the
 * file behind a path. ParseSlotList checks only the syntax of the list, then BuildSlotRows
 * resolves its paths and reuses stored rows where the disks still match. Errors are collected with
 * their line numbers, and rows count as built only when there are none. DescribeChanges words the
 * difference between the two tables.
 */
#include "app/core/SlotListText.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <cstdio>

#include "app/core/DisplayNames.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "tree/FolderEntry.h"

namespace flopdex {
namespace {

constexpr char kEmptyFileLine[] = "the file is empty: an empty file has no first cluster, so it can be no slot";

// PathKey and FoldedPathHash must put this same unit where a folder ends, or a path with a folder
// in it would no longer be found.
constexpr char16_t kPieceBreak = u'\0';  // between the pieces of a lookup key


std::u16string JoinPieces(const std::vector<std::u16string>& pieces) {
  std::u16string key;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) key += kPieceBreak;
    key += pieces[i];
  }
  return key;
}

// Works depth first, subfolders before a folder's own files, and that order becomes the file order
// of StickIndex. The path is passed by value because each level appends its own name, and it ends
// in '\', so a stored folder reads "ROOT\Games\".
void CollectFolder(const CFolderEntry& folder, std::u16string path, std::vector<StickFile>& files) {
  path += folder.GetName();
  path += u'\\';
  for (const auto& sub : folder.SubFolders()) CollectFolder(*sub, path, files);
  for (const auto& file : folder.Files()) {
    if (!file->HasAdfName()) continue;
    std::u16string name = file->GetName();
    files.push_back(StickFile{path, std::move(name), file->GetFirstCluster(), RecordFileSize(file->Record()),
                              AnsiToWide(RecordNameBytes(file->Record()))});
  }
}

// The pieces of a stick file's path (folders below the root, then the name).
std::vector<std::u16string> PiecesOf(const StickFile& file) {
  std::vector<std::u16string> pieces;
  std::u16string_view folder = file.folder;
  // The five units are "ROOT" and its backslash. "ROOT\Games\" with the name "A.adf" gives the
  // pieces "Games" and "A.adf"; a file directly in the root gives its name alone.
  if (folder.starts_with(u"ROOT\\")) folder.remove_prefix(5);
  // Folder names are joined with '\' in the ADF list; a name holding one
  // (possible only on a damaged volume) splits here like a separator.
  while (!folder.empty()) {
    // The folder ends in '\', so after its last piece the rest is empty and the loop ends without
    // adding an empty piece.
    const auto end = folder.find(u'\\');
    pieces.emplace_back(folder.substr(0, end));
    if (end == std::u16string_view::npos) break;
    folder.remove_prefix(end + 1);
  }
  pieces.push_back(file.name);
  return pieces;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Undoes the list's escapes. With `pieces`, an unescaped '/' ends a piece.
bool Unescape(std::u16string_view text, std::vector<std::u16string>& pieces, bool splitPieces, std::string& why) {
  // There is one piece even for an empty text, so back() is valid throughout and callers may read
  // the first piece after success. On failure the pieces are left half filled.
  pieces.assign(1, std::u16string());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Only a bare '/' gets here, since the escape branch below consumes the character after a
    // backslash. "a\/b/c" gives the pieces "a/b" and "c".
    if (c == u'/' && splitPieces) {
      pieces.emplace_back();
      continue;
    }
    if (c != u'\\') {
      pieces.back() += c;
      continue;
    }
    if (++i >= text.size()) {
      why = "a backslash ends the path (write \\\\ for a backslash)";
      return false;
    }
    const char16_t e = text[i];
    switch (e) {
      case u'\\':
      case u'/':
      case u'#':
      case u'?':
        pieces.back() += e;
        break;
      case u't':
        pieces.back() += u'\t';
        break;
      case u'x':
      case u'u': {
        // In "\x41" the two digits give 4 * 16 + 1 = 65, the letter A. The index then moves past
        // the digits, and the loop's own step passes the last of them. Digits missing at the end
        // of the text count as invalid ones.
        const std::size_t digits = e == u'x' ? 2 : 4;
        unsigned value = 0;
        for (std::size_t k = 1; k <= digits; ++k) {
          const int v = i + k < text.size() ? HexValue(text[i + k]) : -1;
          if (v < 0) {
            why = std::string("\\") + static_cast<char>(e) + " needs " + std::to_string(digits) + " hex digits";
            return false;
          }
          value = value * 16 + static_cast<unsigned>(v);
        }
        pieces.back() += static_cast<char16_t>(value);
        i += digits;
        break;
      }
      default:
        why = "unknown escape \\" + TerminalSafe(std::u16string(1, e)) + " (a backslash is written \\\\)";
        return false;
    }
  }
  return true;
}

// One field of a slot line: a path or "?CLUSTER:NAME".
bool ParseDisk(std::u16string_view field, ListDisk& disk, std::string& why) {
  // For a path this only proves that the escapes are valid; the pieces are dropped and the raw
  // text stays in disk.path, which StickIndex::Resolve unescapes again later.
  disk = ListDisk{};
  disk.path = std::u16string(field);
  // A raw '?' marks an unresolved disk. A file whose name starts with '?' is written as "\?", so
  // the two cannot be confused.
  if (!field.empty() && field[0] == u'?') {
    const auto colon = field.find(u':');
    std::uint64_t cluster = 0;
    std::size_t i = 1;
    for (; i < field.size() && field[i] >= u'0' && field[i] <= u'9'; ++i) {
      cluster = cluster * 10 + static_cast<unsigned>(field[i] - u'0');
      // Stopping at the first value above 32 bits keeps the 64-bit sum from overflowing, however
      // many digits follow.
      if (cluster > 0xFFFFFFFFu) break;
    }
    // The digits must reach exactly to the colon: "?123:A" stops at index 4, where the colon is.
    // "?:A" has its colon at index 1 and so no digits, and "?12x:A" stops short of the colon.
    if (colon == std::u16string_view::npos || i != colon || colon == 1 || cluster > 0xFFFFFFFFu) {
      why = "an unresolved disk reads ?CLUSTER:NAME";
      return false;
    }
    std::vector<std::u16string> name;
    // The name is not split, so a '/' in it is an ordinary character with or without a backslash.
    if (!Unescape(field.substr(colon + 1), name, false, why)) return false;
    disk.unresolved = true;
    disk.firstCluster = static_cast<std::uint32_t>(cluster);
    disk.storedName = std::move(name[0]);
    return true;
  }
  std::vector<std::u16string> pieces;
  return Unescape(field, pieces, true, why);
}

// "# last-used: N", "# usage: N", "# shown: NAME" and "# shown-b: NAME": the
// key, or empty for a plain comment.
std::string_view HeaderKey(std::string_view line, std::string_view& value) {
  // Expects a line that starts with '#'. The returned key refers to a literal, while the value is
  // a view into the line and lives only as long as it does.
  std::size_t i = 1;
  while (i < line.size() && line[i] == ' ') ++i;
  for (std::string_view key : {std::string_view("last-used"), std::string_view("usage"), std::string_view("shown-b"),
                               std::string_view("shown")}) {
    if (line.substr(i, key.size()) != key) continue;
    std::size_t j = i + key.size();
    while (j < line.size() && line[j] == ' ') ++j;
    // Requiring the colon right after the key and its spaces keeps "shown" from matching "shown-b"
    // and leaves a comment such as "# usage of this list" plain.
    if (j >= line.size() || line[j] != ':') continue;
    value = line.substr(j + 1);
    return key;
  }
  return {};
}

// Accepts digits with blanks around them, but no sign and no empty text. On failure the value may
// already hold the digits read so far.
bool ParseCount(std::string_view text, int& value) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::size_t end = text.size();
  while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  // At most six digits, so the largest result is 999999 and the int cannot overflow.
  if (i == end || end - i > 6) return false;
  value = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Writes the path of the file StickIndex::ByCluster finds, or else "?CLUSTER:NAME", the form
// ParseDisk reads back. Cluster and name are both kept because BuildSlotRows needs both to find
// the row again.
std::string DiskText(const CListCtrl& rows, int row, int nameColumn, std::uint32_t cluster, std::size_t nameBytes,
                     const StickIndex& stick) {
  const std::u16string stored = rows.GetItemText(row, nameColumn);
  if (const StickFile* file = stick.ByCluster(cluster, stored, nameBytes)) return ListPath(*file);
  return "?" + std::to_string(cluster) + ":" + EscapeListName(stored);
}

// The cell is read as a signed number and its 32 bits are kept, so the text "-1" stands for
// cluster 4294967295.
std::uint32_t CellCluster(const CListCtrl& rows, int row, int column) {
  return static_cast<std::uint32_t>(ParseLenientInt32(rows.GetItemText(row, column)));
}

// Column 0 is left out because it holds the row's number, not slot contents. Disk A's cluster is
// in the item data and not in a compared cell, so it is checked separately.
bool SameRow(int mode, const CListCtrl& a, int ra, const CListCtrl& b, int rb) {
  if (a.GetItemData(ra) != b.GetItemData(rb)) return false;
  for (int c = 1; c <= LastSlotColumn(mode); ++c) {
    if (a.GetItemText(ra, c) != b.GetItemText(rb, c)) return false;
  }
  return true;
}

}  // namespace

// The longest disk name in bytes that each table stores. It decides where StoredForm cuts, so
// names compare equal only if the same mode and format are used on both sides.
std::size_t NameBytes(int mode, const HxcFormat& format) {
  if (mode != kModeHxc) return 40;
  return format.IsV2() ? 52 : 12;
}

// Predicts what a table would give back for a file name, so that a long name can be compared with
// a stored one. With 12 bytes, "LongDiskName.adf" becomes "LongDiskName".
std::u16string StoredForm(std::u16string_view name, std::size_t bytes) {
  std::string ansi = WideToAnsi(name);
  if (ansi.size() > bytes) ansi.resize(bytes);
  // The text ends at the first zero byte, so anything after one is dropped here too.
  const auto zero = ansi.find('\0');
  if (zero != std::string::npos) ansi.resize(zero);
  return AnsiToWide(ansi);
}

std::vector<StickFile> CollectStickFiles(const CFolderEntry& root) {
  std::vector<StickFile> files;
  CollectFolder(root, std::u16string(), files);
  return files;
}

// Writes a name so that Unescape gives it back. A TAB must be escaped because a raw one separates
// Disk A from Disk B, and '/' because a raw one separates folders.
std::string EscapeListName(std::u16string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c == u'\\') {
      out += "\\\\";
    } else if (c == u'/') {
      out += "\\/";
    } else if (c == u'\t') {
      // '#' and '?' have a meaning only at the start of a line, so they are escaped only as the
      // first character of a name.
      out += "\\t";
    } else if (i == 0 && (c == u'#' || c == u'?')) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // Surrogate pairs go together; unsafe characters become \xHH / \uHHHH.
      const std::size_t units = IsSurrogatePairAt(name, i) ? 2 : 1;
      // Half a surrogate pair has no valid UTF-8 form, so it is written as its four hex digits,
      // which Unescape turns back into the same unit.
      if (units == 1 && IsSurrogate(c)) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
        out += buffer;
      } else {
        AppendTerminalSafe(out, name.substr(i, units));
      }
      // The loop steps over one unit itself; a pair needs one more.
      i += units - 1;
    }
  }
  return out;
}

std::string ListPath(const StickFile& file) {
  // Each piece is escaped by itself, so a '/' inside a name becomes "\/" and only the slashes
  // added here separate folders. "#1.adf" in the root is written "\#1.adf", but inside a folder
  // "Games/#1.adf".
  std::string path;
  const std::vector<std::u16string> pieces = PiecesOf(file);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) path += '/';
    std::string piece = EscapeListName(pieces[i]);
    // Only the line's first character can make it a comment or a marker.
    if (i > 0 && piece.size() >= 2 && piece[0] == '\\' && (piece[1] == '#' || piece[1] == '?')) piece.erase(0, 1);
    path += piece;
  }
  return path;
}

namespace {

// The lookup key of a file's path: its pieces joined by NUL.
std::u16string PathKey(const StickFile& file) {
  std::u16string_view folder = file.folder;
  if (folder.starts_with(u"ROOT\\")) folder.remove_prefix(5);
  std::u16string key;
  key.reserve(folder.size() + file.name.size());
  // Gives the same text as joining the pieces of PiecesOf, without building them. The folder's
  // closing '\' becomes the break before the name: "Games\" and "A.adf" give "Games", NUL,
  // "A.adf".
  for (const char16_t c : folder) key += c == u'\\' ? kPieceBreak : c;
  key += file.name;
  return key;
}

// FNV-1a over the units of a text, ASCII letters folded.
struct FoldedHash {
  // The start value and the multiplier are the standard constants of 64-bit FNV-1a. Hashes are
  // built and compared only within one run's index.
  std::uint64_t value = 14695981039346656037ull;
  void Add(char16_t c) {
    c = AsciiLower(c);
    // A unit goes in as two bytes, low then high, so characters that differ only in the high byte
    // still hash differently.
    value = (value ^ (c & 0xFF)) * 1099511628211ull;
    value = (value ^ (c >> 8)) * 1099511628211ull;
  }
  void Add(std::u16string_view text) {
    for (const char16_t c : text) Add(c);
  }
};

std::uint64_t FoldedPathHash(const StickFile& file) {
  std::u16string_view folder = file.folder;
  if (folder.starts_with(u"ROOT\\")) folder.remove_prefix(5);
  FoldedHash h;
  // Must feed the same units as PathKey returns. Resolve hashes its joined key with FoldedTextHash
  // and finds a file only if both hashes agree.
  for (const char16_t c : folder) h.Add(c == u'\\' ? kPieceBreak : c);
  h.Add(file.name);
  return h.value;
}

std::uint64_t FoldedTextHash(std::u16string_view text) {
  FoldedHash h;
  h.Add(text);
  return h.value;
}

// Both tables keep at least the first 12 bytes of a name.
constexpr std::size_t kPrefixUnits = 12;

// Letter case is not folded here, unlike in FoldedHash, because ByCluster compares stored names
// exactly. Names longer than 12 units share a hash if their first 12 agree.
std::uint64_t PrefixHash(std::u16string_view storedName) {
  std::uint64_t value = 14695981039346656037ull;
  for (const char16_t c : storedName.substr(0, kPrefixUnits)) {
    value = (value ^ (c & 0xFF)) * 1099511628211ull;
    value = (value ^ (c >> 8)) * 1099511628211ull;
  }
  return value;
}

}  // namespace

// Takes over the files and refers to them by position. The pointers that Resolve and ByCluster
// return point into this storage, so they last no longer than the index.
StickIndex::StickIndex(std::vector<StickFile> files) : m_files(std::move(files)) {
  m_byFoldedPath.reserve(m_files.size());
  m_byCluster.reserve(m_files.size());
  for (std::uint32_t i = 0; i < m_files.size(); ++i) {
    m_byFoldedPath.emplace_back(FoldedPathHash(m_files[i]), i);
    // The name is cut to 12 bytes whatever the table's format, so one index serves every name
    // length; ByCluster compares the longer form afterwards.
    m_byCluster.push_back(
        ClusterKey{m_files[i].firstCluster, PrefixHash(StoredForm(m_files[i].name, kPrefixUnits)), i});
  }
  // Pairs sort by file after key: files of one key stay in ADF-list order.
  std::sort(m_byFoldedPath.begin(), m_byFoldedPath.end());
  std::sort(m_byCluster.begin(), m_byCluster.end());
}

// Returns the files whose hash equals the key. Two texts can share a hash, so callers must still
// compare the texts. File 0 is the smallest partner of a key, so the search starts at the key's
// first entry.
std::vector<std::uint32_t> StickIndex::Matches(const std::vector<Keyed>& keys, std::uint64_t key) const {
  std::vector<std::uint32_t> files;
  for (auto it = std::lower_bound(keys.begin(), keys.end(), Keyed{key, 0}); it != keys.end() && it->first == key;
       ++it) {
    files.push_back(it->second);
  }
  return files;
}

// Tries the path as written, then without regard to ASCII letter case, and last, for a single
// piece, the name in any folder. Returns null with the reason in `why` when nothing matches or
// several files do.
const StickFile* StickIndex::Resolve(std::u16string_view path, std::string& why) const {
  std::vector<std::u16string> pieces;
  if (!Unescape(path, pieces, true, why)) return nullptr;
  for (const std::u16string& piece : pieces) {
    if (piece.empty()) {
      why = "an empty folder or file name (two '/' in a row, or one at an end)";
      return nullptr;
    }
  }
  auto pick = [&](const std::vector<std::uint32_t>& hits) -> const StickFile* {
    // Called with at least one hit. Several hits are refused rather than guessed between, and up
    // to five paths are listed so the user can write the one meant.
    if (hits.size() == 1) return &m_files[hits[0]];
    why = "the name is ambiguous: it matches " + std::to_string(hits.size()) + " files (";
    for (std::size_t k = 0; k < hits.size() && k < 5; ++k) {
      if (k > 0) why += ", ";
      why += ListPath(m_files[hits[k]]);
    }
    why += hits.size() > 5 ? ", ...)" : ")";
    return nullptr;
  };
  const std::u16string key = JoinPieces(pieces);
  const std::u16string foldedKey = AsciiLower(key);
  std::vector<std::uint32_t> exact, folded;
  // The folded hash covers both spellings, so one lookup yields the exact matches and those that
  // differ in case.
  for (const std::uint32_t i : Matches(m_byFoldedPath, FoldedTextHash(key))) {
    const std::u16string candidate = PathKey(m_files[i]);
    if (candidate == key) exact.push_back(i);
    if (AsciiLower(candidate) == foldedKey) folded.push_back(i);
  }
  // The path as written wins over those that differ in letter case.
  if (!exact.empty()) return pick(exact);
  if (!folded.empty()) return pick(folded);
  // A file in the root has a one-piece path and was matched above, so it wins over files of the
  // same name in folders. Only a bare name gets to this search.
  if (pieces.size() == 1) {
    // Built on the first bare name that needs it, so lists written with full paths do not pay for
    // this table.
    if (m_byFoldedName.empty()) {
      m_byFoldedName.reserve(m_files.size());
      for (std::uint32_t i = 0; i < m_files.size(); ++i) m_byFoldedName.emplace_back(FoldedTextHash(m_files[i].name), i);
      std::sort(m_byFoldedName.begin(), m_byFoldedName.end());
    }
    std::vector<std::uint32_t> named;
    for (const std::uint32_t i : Matches(m_byFoldedName, FoldedTextHash(pieces[0]))) {
      if (AsciiLower(m_files[i].name) == AsciiLower(pieces[0])) named.push_back(i);
    }
    if (!named.empty()) return pick(named);
    why = "no .adf file of this name on the stick";
    return nullptr;
  }
  why = "no .adf file at this path on the stick";
  return nullptr;
}

// Finds the file a table entry means in three steps of falling certainty: cluster and stored name,
// cluster and 8.3 name, then the cluster alone for a file that was renamed. Returns null when no
// file starts at the cluster.
const StickFile* StickIndex::ByCluster(std::uint32_t cluster, std::u16string_view storedName,
                                       std::size_t nameBytes) const {
  // The prefix narrows the search within a cluster; the comparison in the loop decides, using the
  // name length of the table at hand.
  const std::uint64_t prefix = PrefixHash(storedName);
  for (auto it = std::lower_bound(m_byCluster.begin(), m_byCluster.end(), ClusterKey{cluster, prefix, 0});
       it != m_byCluster.end() && it->cluster == cluster && it->prefix == prefix; ++it) {
    if (StoredForm(m_files[it->file].name, nameBytes) == storedName) return &m_files[it->file];
  }
  // A table that stores 8.3 names.
  const auto first = std::lower_bound(m_byCluster.begin(), m_byCluster.end(), ClusterKey{cluster, 0, 0});
  for (auto it = first; it != m_byCluster.end() && it->cluster == cluster; ++it) {
    if (!storedName.empty() && m_files[it->file].shortName == storedName) return &m_files[it->file];
  }
  // An empty file has no cluster: cluster 0 names a file only by its name.
  if (cluster == 0) return nullptr;
  // With several files at one cluster this takes the first in sort order, which follows the prefix
  // hash and not the ADF list.
  return first != m_byCluster.end() && first->cluster == cluster ? &m_files[first->file] : nullptr;
}

std::string ListError::Message() const {
  return line > 0 ? "line " + std::to_string(line) + ": " + text : text;
}

// Goes on after a bad line, so one run reports the errors of the whole list. Lines count from 1
// and include blank ones and comments, to agree with a text editor. No file is looked up here.
SlotList ParseSlotList(std::string_view text, int mode) {
  SlotList list;
  int lineNo = 0;
  int lastSlotLine = 0;  // the last line that gave a slot
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A last line without a line break is still read; pos then lands past the end and stops the
    // loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    // Accepts lists saved with Windows line ends; the '\r' would otherwise become part of the last
    // name.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    auto fail = [&](std::string why) { list.errors.push_back(ListError{lineNo, std::move(why)}); };
    if (line[0] == '#') {
      std::string_view value;
      const std::string_view key = HeaderKey(line, value);
      if (key == "last-used") {
        int n = 0;
        if (!ParseCount(value, n)) {
          fail("last-used needs a slot number (0 for entry 0)");
        } else if (list.lastUsed) {
          fail("last-used is given twice (first on line " + std::to_string(list.lastUsedLine) + ")");
        } else {
          list.lastUsed = n;
          list.lastUsedLine = lineNo;
        }
      } else if (key == "shown" || key == "shown-b") {
        // One space after the colon belongs to the line's layout, the rest to the name.
        if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
        // Names to show are unescaped without splitting, since a '/' in them separates nothing.
        std::vector<std::u16string> pieces;
        std::string why;
        const bool diskB = key == "shown-b";
        if (list.slots.empty() || list.slots.back().line != lastSlotLine) {
          fail(std::string(key) + " follows no slot line");
        } else if (diskB && !list.slots.back().b) {
          fail("shown-b follows a slot without Disk B");
        } else if (value.empty() || !Unescape(Utf8ToWide(value), pieces, false, why) || pieces.empty()) {
          fail(std::string(key) + " needs a name" + (why.empty() ? "" : ": " + why));
        } else {
          std::optional<std::u16string>& shown = diskB ? list.slots.back().shownB : list.slots.back().shownA;
          if (shown) {
            fail(std::string(key) + " is given twice for the slot of line " + std::to_string(lastSlotLine));
          } else {
            shown = pieces.front();
          }
        }
      }
      continue;
    }
    // The fields below are views into this string, so it must outlive them. ParseDisk copies what
    // it keeps.
    const std::u16string wide = Utf8ToWide(line);
    std::vector<std::u16string_view> fields;
    for (std::u16string_view rest = wide;;) {
      const auto tab = rest.find(u'\t');
      // Splitting on raw TABs is enough, because a TAB inside a name is written as the escape
      // "\t". "A", TAB, "B" gives two fields and "A" with one TAB after it gives a second, empty
      // one.
      fields.push_back(rest.substr(0, tab));
      if (tab == std::u16string_view::npos) break;
      rest.remove_prefix(tab + 1);
    }
    // A TAB with nothing after it adds no disk.
    if (fields.size() == 2 && fields[1].empty()) fields.pop_back();
    if (mode != kModeHxc && fields.size() > 1) {
      fail("a SELECTOR.ADF slot holds one image: the line has a TAB");
      continue;
    }
    if (fields.size() > 2) {
      fail("an HXCSDFE.CFG slot holds two disks: the line has more than one TAB");
      continue;
    }
    if (fields[0].empty()) {
      fail("Disk A is missing before the TAB");
      continue;
    }
    ListSlot slot;
    slot.line = lineNo;
    std::string why;
    // The slot is added to the list only after both of its disks parse, so a bad Disk B drops the
    // whole line.
    if (!ParseDisk(fields[0], slot.a, why)) {
      fail(TerminalSafe(fields[0]) + ": " + why);
      continue;
    }
    if (fields.size() == 2) {
      slot.b.emplace();
      if (!ParseDisk(fields[1], *slot.b, why)) {
        fail(TerminalSafe(fields[1]) + ": " + why);
        continue;
      }
    }
    list.slots.push_back(std::move(slot));
    lastSlotLine = lineNo;
  }
  return list;
}

std::string SlotLineText(int mode, const CListCtrl& rows, int row, const StickIndex& stick, const HxcFormat& format) {
  // Disk A has its name in column 1 and its cluster in the item data, Disk B its name in column 3
  // and its cluster in column 5. An empty name in column 3 means there is no Disk B.
  std::string line = DiskText(rows, row, 1, rows.GetItemData(row), NameBytes(mode, format), stick);
  if (mode == kModeHxc && !rows.GetItemText(row, 3).empty()) {
    line += '\t';
    line += DiskText(rows, row, 3, CellCluster(rows, row, 5), NameBytes(mode, format), stick);
  }
  return line;
}

// Gives the comment lines that must directly follow the slot's own line, since ParseSlotList
// attaches them to the slot before them. A negative cell means the format has no display name for
// that disk.
std::string ShownLines(int mode, const CListCtrl& rows, int row, const StickIndex& stick, const HxcFormat& format) {
  std::string lines;
  for (const bool diskB : {false, true}) {
    const int cell = DisplayNameCell(mode, format, diskB);
    if (cell < 0 || (diskB && rows.GetItemText(row, 3).empty())) continue;
    const std::u16string shown = rows.GetItemText(row, cell);
    // What a new slot of the disk's file would show; a disk the stick does
    // not hold shows what the table stores for it.
    const int nameCell = diskB ? 3 : 1;
    const std::uint32_t cluster = diskB ? CellCluster(rows, row, 5) : rows.GetItemData(row);
    const StickFile* file = stick.ByCluster(cluster, rows.GetItemText(row, nameCell), NameBytes(mode, format));
    const std::u16string usual = file != nullptr ? DefaultDisplayName(file->name, DisplayNameBytes(mode, format)).text
                                                 : rows.GetItemText(row, nameCell);
    // A name equal to the default is left out, which keeps the list short and leaves lines only
    // for names that were changed.
    if (shown == usual) continue;
    lines += diskB ? "# shown-b: " : "# shown: ";
    lines += EscapeListName(shown);
    lines += '\n';
  }
  return lines;
}

std::string ExportSlotList(const LoadedTable& table, const StickIndex& stick, std::string_view title) {
  std::string text;
  text += "# Flopdex slot list of ";
  text += title;
  text += '\n';
  text += table.mode == kModeHxc ? "# One line per slot: the path of Disk A on the stick, a TAB and Disk B when there is one.\n"
                                 : "# One line per slot: the path of the image on the stick.\n";
  text += "# ?CLUSTER:NAME is a disk the table names but the stick does not hold.\n";
  // ParseSlotList reads this number back, whereas it takes no value from the usage line below.
  text += "# last-used: " + std::to_string(table.lastUsed) + "\n";
  text += "# usage: " + std::to_string(table.usageCount) + "\n";
  // A copy, because the notice on unusable slots is added for this text only and the table is
  // const.
  std::vector<std::u16string> notices = table.notices;
  if (const std::u16string slots = UnusableSlotsNotice(UnusableSlots(*table.rows, table.mode, table.format));
      !slots.empty()) {
    notices.push_back(slots + u" (apply --fix-names rewrites them)");
  }
  // The "# " in front makes each notice a comment to the parser.
  for (const std::u16string& notice : notices) text += "# " + TerminalSafeUtf8(WideToUtf8(notice)) + "\n";
  for (int row = 0; row < table.rows->GetItemCount(); ++row) {
    text += SlotLineText(table.mode, *table.rows, row, stick, table.format);
    text += '\n';
    text += ShownLines(table.mode, *table.rows, row, stick, table.format);
  }
  // The closing line: a list cut short (a failed export, `head`) lacks it.
  text += std::string(kListEnd) + std::to_string(table.rows->GetItemCount()) + " slots\n";
  return text;
}

// Expects `out` to start empty and to be another control than the table's own, because stored rows
// are read while `out` is filled. When errors come back, `out` may hold some rows and must not be
// used.
BuiltTable BuildSlotRows(const LoadedTable& table, const SlotList& list, const StickIndex& stick, CListCtrl& out) {
  BuiltTable built;
  const int mode = table.mode;
  const CListCtrl& stored = *table.rows;
  const int storedRows = stored.GetItemCount();
  const std::size_t nameBytes = NameBytes(mode, table.format);
  const int capacity = SlotCapacity(mode, table.format);
  // The error names the first slot that does not fit: with room for 100 slots, index 100 is the
  // 101st slot's line.
  if (static_cast<int>(list.slots.size()) > capacity) {
    built.errors.push_back(ListError{list.slots[static_cast<std::size_t>(capacity)].line,
                                     "the " + WideToUtf8(SlotFileName(mode)) + " table holds at most " +
                                         std::to_string(capacity) + " slots; this list has " +
                                         std::to_string(list.slots.size())});
    return built;
  }

  // Stored rows by Disk A: its first cluster and stored name, and (for a
  // disk renamed since) its first cluster alone, which an empty file lacks.
  std::map<std::pair<std::uint32_t, std::u16string>, std::vector<int>> storedByName;
  std::unordered_map<std::uint32_t, std::vector<int>> storedByCluster;
  for (int r = 0; r < storedRows; ++r) {
    storedByName[{stored.GetItemData(r), stored.GetItemText(r, 1)}].push_back(r);
    if (stored.GetItemData(r) != 0) storedByCluster[stored.GetItemData(r)].push_back(r);
  }
  // Each stored row can be kept by one line only. If the list names a disk twice and the table
  // holds it once, the second line becomes a new slot.
  std::vector<bool> taken(static_cast<std::size_t>(storedRows), false);

  // A disk of a line, resolved: what a drop would put into the row.
  struct Resolved {
    bool present = false;
    bool unresolved = false;
    SlotDisk disk;
    std::u16string storedName;  // the name as the table would store it
    std::u16string shortName;   // or its 8.3 name, as version 1 tables store it
  };
  auto resolve = [&](const ListSlot& slot, const ListDisk& d, Resolved& r) {
    r.present = true;
    if (d.unresolved) {
      r.unresolved = true;
      // The size is unknown and set to 0. That does no harm, as an unresolved disk is accepted
      // only where its stored row, with the stored size, is kept.
      r.disk = SlotDisk{d.storedName, d.firstCluster, 0, d.storedName};
      r.storedName = d.storedName;
      return true;
    }
    std::string why;
    const StickFile* file = stick.Resolve(d.path, why);
    if (file == nullptr) {
      built.errors.push_back(ListError{slot.line, TerminalSafe(d.path) + ": " + why});
      return false;
    }
    // The row holds the size as a signed 32-bit number, and a larger one would turn negative in
    // the cast below.
    if (file->size > 0x7FFFFFFFu) {
      built.errors.push_back(ListError{slot.line, TerminalSafe(d.path) + ": the file is 2 GiB or larger; a slot cannot hold its size"});
      return false;
    }
    r.disk = SlotDisk{file->name, file->firstCluster, static_cast<std::int32_t>(file->size), file->shortName};
    r.storedName = StoredForm(file->name, nameBytes);
    if (mode == kModeHxc && !table.format.IsV2()) r.shortName = file->shortName;
    return true;
  };
  // Whether a disk is the one a stored row holds: the same first cluster and
  // the name the table stores (a file of its own cluster may have been renamed
  // since; an unresolved disk and an empty file need the name).
  auto sameDisk = [&](const Resolved& r, std::uint32_t cluster, const std::u16string& storedName, bool& byName) {
    if (r.disk.firstCluster != cluster) return false;
    byName = r.storedName == storedName || (!r.shortName.empty() && r.shortName == storedName);
    // For a file found on the stick the cluster alone is enough, so a renamed file keeps its row.
    // Cluster 0 is shared by all empty files and proves nothing without the name.
    return byName || (!r.unresolved && cluster != 0);
  };

  std::vector<int> origins;
  origins.reserve(list.slots.size());
  for (const ListSlot& slot : list.slots) {
    if (slot.b && !HasDiskB(mode, table.format)) {
      built.errors.push_back(ListError{slot.line, "this HXCSDFE.CFG holds one disk per slot: the line has a TAB"});
      continue;
    }
    Resolved a, b;
    bool ok = resolve(slot, slot.a, a);
    // Disk B is resolved even if Disk A failed, so that both errors of a line are reported.
    if (slot.b) ok = resolve(slot, *slot.b, b) && ok;
    if (!ok) continue;

    // The stored row this line keeps: Disk A must match; rows whose Disk B
    // and names match too come first.
    int match = -1, bestScore = -1;
    bool matchHasB = false;
    // A row can appear twice here, by name and by cluster. That changes nothing, since only a
    // strictly better score replaces the match, and on a tie the earlier candidate stays.
    std::vector<int> candidates;
    if (const auto it = storedByName.find({a.disk.firstCluster, a.storedName}); it != storedByName.end()) {
      candidates = it->second;
    }
    if (const auto it = storedByName.find({a.disk.firstCluster, a.shortName});
        !a.shortName.empty() && a.shortName != a.storedName && it != storedByName.end()) {
      candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    }
    if (const auto it = storedByCluster.find(a.disk.firstCluster); it != storedByCluster.end() && !a.unresolved) {
      candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    }
    {
      for (int r : candidates) {
        if (taken[static_cast<std::size_t>(r)]) continue;
        bool aByName = false;
        if (!sameDisk(a, stored.GetItemData(r), stored.GetItemText(r, 1), aByName)) continue;
        bool bSame = false, bByName = false;
        if (mode == kModeHxc) {
          const bool storedB = !stored.GetItemText(r, 3).empty();
          bSame = (!b.present && !storedB) ||
                  (b.present && storedB && sameDisk(b, CellCluster(stored, r, 5), stored.GetItemText(r, 3), bByName));
        }
        // Disk A's name outweighs everything about Disk B: a row with A's name but another B
        // scores 4, while a renamed A with the same B by name scores 2 + 1 = 3. A match by A's
        // cluster alone scores 0 and still beats the starting -1.
        const int score = (aByName ? 4 : 0) + (bSame ? 2 : 0) + (bByName ? 1 : 0);
        if (score > bestScore) {
          bestScore = score;
          match = r;
          matchHasB = bSame;
        }
      }
    }
    // An unresolved disk has no file to take its data from, so it needs a stored row that holds it
    // by name.
    if (a.unresolved && (match < 0 || (bestScore & 4) == 0)) {
      built.errors.push_back(ListError{slot.line, TerminalSafe(slot.a.path) +
                                                      ": no slot of the table holds this unresolved disk (it can only stay where it is stored)"});
      continue;
    }
    if (b.unresolved && (match < 0 || !matchHasB)) {
      built.errors.push_back(ListError{slot.line, TerminalSafe(slot.b->path) +
                                                      ": no slot of the table holds this unresolved Disk B with this Disk A"});
      continue;
    }
    // An empty file has no clusters: a new slot of it would name cluster 0.
    auto refuseEmpty = [&](const Resolved& r, const ListDisk& d) {
      // Resolved files pass only with both a cluster and a size. The check is skipped for disks
      // whose stored cells are kept, so an empty file already in the table does not block an edit
      // elsewhere.
      if (r.unresolved || (r.disk.firstCluster != 0 && r.disk.size != 0)) return;
      built.errors.push_back(ListError{slot.line, TerminalSafe(d.path) + ": " + kEmptyFileLine});
    };
    if (match < 0) refuseEmpty(a, slot.a);
    if (b.present && !(match >= 0 && matchHasB)) refuseEmpty(b, *slot.b);
    // The lines that follow are still checked for their own errors, but no more rows are added.
    if (!built.errors.empty()) continue;  // nothing is built once a line failed

    const int at = out.GetItemCount();
    int row;
    if (match >= 0) {
      taken[static_cast<std::size_t>(match)] = true;
      row = out.InsertItem(at, FormatIndex3(at + 1));
      // Copies the stored cells as they are, which preserves the display name and whatever else
      // the row holds. Column 0 gets the new number instead.
      for (int c = 1; c <= LastSlotColumn(mode); ++c) out.SetItemText(row, c, stored.GetItemText(match, c));
      out.SetItemData(row, stored.GetItemData(match));
      if (mode == kModeHxc && !matchHasB) {
        // The copied row still carries its old Disk B here, so those cells are emptied before the
        // line's own Disk B, if any, is set.
        for (int c : {3, 4, 5, 7}) out.SetItemText(row, c, u"");
        if (b.present) SetDiskB(out, row, b.disk, table.format);
      }
    } else {
      row = InsertNewSlot(out, at, mode, a.disk, table.format);
      out.SetItemText(row, 0, FormatIndex3(at + 1));
      if (b.present) SetDiskB(out, row, b.disk, table.format);
    }
    // The names the list gives the emulator to show, as the window's edit of them.
    for (const bool diskB : {false, true}) {
      const std::optional<std::u16string>& shown = diskB ? slot.shownB : slot.shownA;
      const int cell = DisplayNameCell(mode, table.format, diskB);
      if (!shown || cell < 0) continue;
      // Cut to the space the format has for it. If nothing is left, the cell keeps the name it
      // has.
      const std::u16string name = ToSlotText(*shown).substr(0, DisplayNameBytes(mode, table.format));
      if (!name.empty()) out.SetItemText(row, cell, name);
    }
    // One entry per row of `out`, in order: the stored row it came from, or -1 for a new slot.
    origins.push_back(match);
  }
  if (!built.errors.empty()) return built;

  const int rows = out.GetItemCount();
  // An exported list carries the table's own last-used, so an unchanged number is no request. It
  // then follows the slot to its new place by way of the origins; only a different number is taken
  // literally and checked against the row count.
  if (list.lastUsed && *list.lastUsed != table.lastUsed) {
    if (*list.lastUsed > rows) {
      built.errors.push_back(ListError{list.lastUsedLine, "last-used " + std::to_string(*list.lastUsed) +
                                                              " is past the last slot (" + std::to_string(rows) + ")"});
      return built;
    }
    built.lastUsed = *list.lastUsed;
  } else {
    built.lastUsed = LastUsedAfterEdit(table.lastUsed, storedRows, origins);
  }
  return built;
}

// Goes through the slots reported as unusable and sets the type of each disk that is not a known
// image from its file's 8.3 name. Disks not on the stick, or without such a name, stay as they
// are. The result counts disks, so one slot can add 2.
int FixUnusableNames(CListCtrl& rows, int mode, const HxcFormat& format, const StickIndex& stick) {
  int fixed = 0;
  for (int r : UnusableSlots(rows, mode, format)) {
    for (const bool diskB : {false, true}) {
      if (diskB && (!HasDiskB(mode, format) || rows.GetItemText(r, 3).empty())) continue;
      if (IsKnownImageType(DiskType(rows, r, diskB, format))) continue;
      const std::uint32_t cluster = diskB ? CellCluster(rows, r, 5) : rows.GetItemData(r);
      const StickFile* file = stick.ByCluster(cluster, rows.GetItemText(r, diskB ? 3 : 1), NameBytes(mode, format));
      if (file == nullptr || file->shortName.empty()) continue;
      SetDiskTypeFrom(rows, r, diskB, file->shortName, format);
      ++fixed;
    }
  }
  return fixed;
}

// Compares the tables position by position, not by disk. Putting X before the slots A and B
// reports slot 1 as A -> X, slot 2 as B -> A, slot 3 as (none) -> B, and then "slots: 2 -> 3".
std::vector<std::string> DescribeChanges(const LoadedTable& before, const CListCtrl& after, int lastUsedAfter,
                                         const StickIndex& stick) {
  std::vector<std::string> lines;
  const int mode = before.mode;
  const CListCtrl& old = *before.rows;
  const int rows = std::max(old.GetItemCount(), after.GetItemCount());
  for (int r = 0; r < rows; ++r) {
    const bool inOld = r < old.GetItemCount();
    const bool inNew = r < after.GetItemCount();
    if (inOld && inNew && SameRow(mode, old, r, after, r)) continue;
    const std::string was = inOld ? SlotLineText(mode, old, r, stick, before.format) : "(none)";
    const std::string now = inNew ? SlotLineText(mode, after, r, stick, before.format) : "(none)";
    std::string line = "slot " + std::to_string(r + 1) + ": ";
    const int shownCell = DisplayNameCell(mode, before.format, false);
    const std::u16string shownWas = inOld && shownCell >= 0 ? old.GetItemText(r, shownCell) : std::u16string();
    const std::u16string shownNow = inNew && shownCell >= 0 ? after.GetItemText(r, shownCell) : std::u16string();
    if (was == now && inOld && inNew && shownWas != shownNow) {
      line += now + " (shown as \"" + TerminalSafeUtf8(WideToUtf8(shownWas)) + "\" -> \"" +
              TerminalSafeUtf8(WideToUtf8(shownNow)) + "\")";
    } else if (was == now) {
      // The rows differ, yet both lead to the same file and so read alike as text. Without this
      // wording the line would show the same path on both sides of an arrow.
      line += now + " (its stored name, size or cluster is brought up to date)";
    } else {
      line += was + " -> " + now;
    }
    lines.push_back(std::move(line));
  }
  if (old.GetItemCount() != after.GetItemCount()) {
    lines.push_back("slots: " + std::to_string(old.GetItemCount()) + " -> " + std::to_string(after.GetItemCount()));
  }
  if (before.lastUsed != lastUsedAfter) {
    lines.push_back("last-used: " + std::to_string(before.lastUsed) + " -> " + std::to_string(lastUsedAfter));
  }
  return lines;
}

}  // namespace flopdex
