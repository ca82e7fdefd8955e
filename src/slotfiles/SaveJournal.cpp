/*
 * Keeps a journal of saves, so that an interrupted save can be recognised and earlier contents
 * stay available as backups. Begin stores the old and new bytes of the changed regions in a
 * numbered ".save" file, and MarkDone adds a ".done" file of the same number once the caller's
 * save is through. A ".save" without its ".done" is therefore an unfinished save, which Unfinished
 * looks for. The files of one slot file share a folder named after its identity. Without a state
 * folder, Begin and MarkDone fail and no entries are listed.
 */
#include "slotfiles/SaveJournal.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "slotfiles/StateFiles.h"

namespace flopdex {
namespace {

namespace fs = std::filesystem;

// Read compares the first line with this text exactly, so changing it makes the entries already on
// disk unreadable.
constexpr char kMagic[] = "flopdex save journal 1";
constexpr char kEnd[] = "end";
// An entry's head is a few hundred bytes; a longer one is not an entry.
constexpr std::size_t kMostHeadLines = 64;
constexpr std::uint64_t kMostRegionBytes = std::uint64_t(64) << 20;

// One line of text: control characters become '?'.
std::string OneLine(const std::string& text) {
  // The head is read back line by line, so a line break inside a label or name would split it into
  // two lines. Bytes from 0x80 up, as in UTF-8 text, are kept.
  std::string out = text;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

// Number 7 with ".save" gives "00000007.save". Numbers above eight digits just make the name
// longer, and 40 characters hold even a 20-digit one.
std::string NumberName(std::uint64_t number, const char* suffix) {
  char name[40];
  std::snprintf(name, sizeof name, "%08llu%s", static_cast<unsigned long long>(number), suffix);
  return name;
}

// Nineteen digits are at most 9,999,999,999,999,999,999, which still fits in 64 bits, so stoull
// cannot throw here.
std::optional<std::uint64_t> ParseNumber(const std::string& text) {
  if (text.empty() || text.size() > 19 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stoull(text);
}

}  // namespace

// Builds the folder name. Serial 0x1234ABCD, label "MY DISK", file "SELECTOR.ADF" and first
// cluster 5 give "1234ABCD-MY_DISK-SELECTOR.ADF-5". Path separators become '_' too, so the key
// stays a single folder name. Changing this form would cut slot files off from their existing
// entries.
std::string SlotFileIdentity::Key() const {
  char serial[16];
  std::snprintf(serial, sizeof serial, "%08X", static_cast<unsigned>(volumeSerial));
  std::string key = std::string(serial) + "-";
  for (char c : label + "-" + fileName) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    key += plain ? c : '_';
  }
  // An unknown first cluster adds nothing, which yields the very name that EntryFolder looks for
  // as the earlier folder.
  if (firstCluster != 0) {
    char cluster[16];
    std::snprintf(cluster, sizeof cluster, "-%u", static_cast<unsigned>(firstCluster));
    key += cluster;
  }
  return key;
}

SaveJournal& SaveJournal::User() {
  static SaveJournal journal(UserStateFolder());
  return journal;
}

fs::path SaveJournal::OwnFolder(const SlotFileIdentity& identity) const {
  return m_folder / "journal" / identity.Key();
}

fs::path SaveJournal::EntryFolder(const SlotFileIdentity& identity) const {
  const fs::path own = OwnFolder(identity);
  if (identity.firstCluster == 0) return own;
  // Entries written before the identity held the first cluster lie in the
  // folder of the same serial, label and file name without it; they are the
  // slot file's while it has no folder of its own.
  std::error_code ec;
  if (fs::exists(own, ec)) return own;
  SlotFileIdentity earlier = identity;
  earlier.firstCluster = 0;
  const fs::path old = OwnFolder(earlier);
  // The result may be a folder that does not exist yet; listing it then simply yields no numbers.
  return fs::exists(old, ec) ? old : own;
}

std::vector<std::uint64_t> SaveJournal::Numbers(const SlotFileIdentity& identity) const {
  std::vector<std::uint64_t> numbers;
  if (m_folder.empty()) return numbers;
  std::error_code ec;
  for (fs::directory_iterator it(EntryFolder(identity), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path name = it->path().filename();
    // Only ".save" files make an entry, so a ".done" file left alone is not counted.
    if (name.extension() != ".save") continue;
    if (const auto number = ParseNumber(name.stem().string())) numbers.push_back(*number);
  }
  // Newest first: Begin and Unfinished take the front as the latest entry, and MarkDone treats the
  // tail as the oldest.
  std::sort(numbers.begin(), numbers.end(), std::greater<>());
  return numbers;
}

std::optional<std::uint64_t> SaveJournal::Begin(const SlotFileIdentity& identity, const TableSummary& summary,
                                                const std::vector<TableRegion>& regions, std::int64_t time) {
  if (m_folder.empty()) return std::nullopt;
  // The first save of a slot file whose entries still lie in the folder
  // without a first cluster takes that folder over, backups and all: from
  // then on the other copies of the stick no longer read them.
  if (const fs::path folder = EntryFolder(identity), own = OwnFolder(identity); folder != own) {
    std::error_code ec;
    fs::rename(folder, own, ec);
    // Going on after a failed rename would create the slot file's own folder, and EntryFolder
    // would then no longer look at the earlier entries.
    if (ec) return std::nullopt;
  }
  const auto numbers = Numbers(identity);
  // With entries 7, 6 and 5 present the new one is 8, so it sorts as the newest.
  const std::uint64_t number = numbers.empty() ? 1 : numbers.front() + 1;
  std::ostringstream out;
  out << kMagic << '\n'
      << "serial: " << identity.volumeSerial << '\n'
      << "label: " << OneLine(identity.label) << '\n'
      << "file: " << OneLine(identity.fileName) << '\n'
      << "first-cluster: " << identity.firstCluster << '\n'
      << "size: " << identity.size << '\n'
      << "kind: " << OneLine(identity.kind) << '\n'
      << "version: " << OneLine(identity.version) << '\n'
      << "time: " << time << '\n'
      << "old-slots: " << summary.oldSlots << '\n'
      << "new-slots: " << summary.newSlots << '\n';
  for (const auto& name : summary.firstNames) out << "name: " << OneLine(name) << '\n';
  for (const auto& r : regions) {
    // Only the sizes stand in the head. After the end line the bytes follow in the same order, old
    // before new for each region: "region: 1024 128 256" stands for 384 bytes there.
    out << "region: " << r.offset << ' ' << r.oldBytes.size() << ' ' << r.newBytes.size() << '\n';
  }
  out << kEnd << '\n';
  for (const auto& r : regions) {
    out.write(reinterpret_cast<const char*>(r.oldBytes.data()), static_cast<std::streamsize>(r.oldBytes.size()));
    out.write(reinterpret_cast<const char*>(r.newBytes.data()), static_cast<std::streamsize>(r.newBytes.size()));
  }
  if (!WriteFileDurably(OwnFolder(identity) / NumberName(number, ".save"), out.str())) return std::nullopt;
  return number;
}

bool SaveJournal::MarkDone(const SlotFileIdentity& identity, std::uint64_t number) {
  if (m_folder.empty()) return false;
  const fs::path folder = EntryFolder(identity);
  // The mark comes before the clearing out, so when it cannot be written no backup is lost.
  if (!WriteFileDurably(folder / NumberName(number, ".done"), "done\n")) return false;
  // Entries beyond the kept backups go, the oldest first; an unfinished one stays.
  const auto numbers = Numbers(identity);
  std::error_code ec;
  for (std::size_t i = kBackupsKept; i < numbers.size(); ++i) {
    if (!fs::exists(folder / NumberName(numbers[i], ".done"), ec)) continue;
    // The ".save" goes first. If the work stops between the two calls, the lone ".done" is
    // ignored, whereas a lone ".save" would look like an unfinished save.
    fs::remove(folder / NumberName(numbers[i], ".save"), ec);
    fs::remove(folder / NumberName(numbers[i], ".done"), ec);
  }
  return true;
}

std::optional<JournalEntry> SaveJournal::Read(const SlotFileIdentity& identity, std::uint64_t number) const {
  const fs::path folder = EntryFolder(identity);
  std::ifstream in(folder / NumberName(number, ".save"), std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != kMagic) return std::nullopt;
  JournalEntry entry;
  entry.number = number;
  std::error_code ec;
  entry.done = fs::exists(folder / NumberName(number, ".done"), ec);
  struct Sizes {
    std::int64_t offset;
    std::uint64_t oldSize, newSize;
  };
  std::vector<Sizes> sizes;
  std::uint64_t total = 0;
  for (std::size_t n = 0;; ++n) {
    // Gives up on a head that runs on too long or stops before its end line.
    if (n > kMostHeadLines + kBackupsKept || !std::getline(in, line)) return std::nullopt;
    if (line == kEnd) break;
    // The first ": " separates key and value, so a label that contains ": " itself comes back
    // whole.
    const auto colon = line.find(": ");
    if (colon == std::string::npos) return std::nullopt;
    const std::string key = line.substr(0, colon);
    const std::string value = line.substr(colon + 2);
    // Within the loop this stream hides the parameter `number`, which entry.number has already
    // taken over.
    std::istringstream number(value);
    if (key == "serial") number >> entry.identity.volumeSerial;
    else if (key == "label") entry.identity.label = value;
    else if (key == "file") entry.identity.fileName = value;
    else if (key == "first-cluster") number >> entry.identity.firstCluster;
    else if (key == "size") number >> entry.identity.size;
    else if (key == "kind") entry.identity.kind = value;
    else if (key == "version") entry.identity.version = value;
    else if (key == "time") number >> entry.time;
    else if (key == "old-slots") number >> entry.summary.oldSlots;
    else if (key == "new-slots") number >> entry.summary.newSlots;
    else if (key == "name") entry.summary.firstNames.push_back(value);
    else if (key == "region") {
      Sizes s{};
      if (!(number >> s.offset >> s.oldSize >> s.newSize) || s.offset < 0) return std::nullopt;
      total += s.oldSize + s.newSize;
      // A region may keep its size or grow, but its new bytes are never fewer than its old ones.
      if (s.oldSize > s.newSize || total > kMostRegionBytes) return std::nullopt;
      sizes.push_back(s);
    }
  }
  for (const Sizes& s : sizes) {
    TableRegion r;
    r.offset = s.offset;
    r.oldBytes.resize(s.oldSize);
    r.newBytes.resize(s.newSize);
    in.read(reinterpret_cast<char*>(r.oldBytes.data()), static_cast<std::streamsize>(s.oldSize));
    in.read(reinterpret_cast<char*>(r.newBytes.data()), static_cast<std::streamsize>(s.newSize));
    // When the file ends before all region bytes are read, the whole entry is rejected, not just
    // the last region.
    if (!in) return std::nullopt;
    entry.regions.push_back(std::move(r));
  }
  return entry;
}

std::optional<JournalEntry> SaveJournal::Unfinished(const SlotFileIdentity& identity) const {
  const auto numbers = Numbers(identity);
  if (numbers.empty()) return std::nullopt;
  // Only the newest entry can be open: a save begins after the one before ended.
  auto entry = Read(identity, numbers.front());
  // An unreadable newest entry counts as nothing unfinished; older entries are not tried in its
  // place.
  if (!entry || entry->done) return std::nullopt;
  return entry;
}

std::vector<JournalEntry> SaveJournal::Entries(const SlotFileIdentity& identity) const {
  std::vector<JournalEntry> entries;
  for (const std::uint64_t number : Numbers(identity)) {
    // Counts the entries that could be read, so an unreadable one is skipped and an older one
    // takes its place.
    if (entries.size() == kBackupsKept) break;
    if (auto entry = Read(identity, number)) entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace flopdex
