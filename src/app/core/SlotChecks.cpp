/*
 * Compares the disks that the slot rows refer to with the images on the stick and words what it
 * finds. DiskOfRow turns the cells of a row into a disk reference, and CheckSlots looks each one
 * up in an ImageSet by first cluster and size. Its findings, in row order, feed the short notice,
 * the tips and the warning lines. An ImageSet has to be filled with Add and closed with Finish
 * before it is searched. RelinkCandidates goes the other way and looks for files by the stored
 * name.
 */
#include "app/core/SlotChecks.h"

#include <algorithm>
#include <unordered_map>

#include "app/core/SlotListText.h"
#include "common/Numbers.h"
#include "common/Text.h"

namespace flopdex {
namespace {

// The cluster takes the upper half, so keys sort by cluster and then size. Cluster 5 with 901120
// bytes (0xDC000) gives 0x5000DC000.
std::uint64_t Key(std::uint32_t cluster, std::uint32_t size) { return (std::uint64_t(cluster) << 32) | size; }

std::uint32_t CellNumber(const CListCtrl& slots, int row, int column) {
  // The cell is read as a signed number and taken over bit by bit, so a cell of -2 stands for
  // 4294967294.
  return static_cast<std::uint32_t>(ParseLenientInt32(slots.GetItemText(row, column)));
}

// The slot numbers of rows, the first kNoticeSlotNumbers of them and a count of the rest.
std::u16string Numbers(std::span<const int> rows) {
  std::u16string text;
  for (int r : rows.first(std::min(rows.size(), kNoticeSlotNumbers))) {
    if (!text.empty()) text += u", ";
    // Rows count from 0 and slots from 1: rows 0 and 4 read "1, 5".
    text += Widen(std::to_string(r + 1));
  }
  if (rows.size() <= kNoticeSlotNumbers) return text;
  return FormatText(Tr(kMoreSlots), {text, Widen(std::to_string(rows.size() - kNoticeSlotNumbers))});
}

}  // namespace

// Disk A has its cluster in the item data and its size in column 2; Disk B has both in cells, 5
// and 4. On false, disk is left untouched.
bool DiskOfRow(const CListCtrl& slots, int row, bool diskB, int mode, const HxcFormat& format, SlotDiskRef& disk) {
  // The shown name: SELECTOR.ADF's name, version 1's description, version 2's name.
  const bool description = mode == kModeHxc && !format.IsV2();
  if (!diskB) {
    disk = SlotDiskRef{slots.GetItemData(row), CellNumber(slots, row, 2), slots.GetItemText(row, 1),
                       slots.GetItemText(row, description ? 6 : 1)};
    return true;
  }
  // An empty name in column 3 means that the row has no Disk B, whatever its number cells hold.
  if (!HasDiskB(mode, format) || slots.GetItemText(row, 3).empty()) return false;
  disk = SlotDiskRef{CellNumber(slots, row, 5), CellNumber(slots, row, 4), slots.GetItemText(row, 3),
                     slots.GetItemText(row, description ? 7 : 3)};
  return true;
}

ImageSet::ImageSet(std::span<const StickFile> files) {
  std::size_t units = 0;
  for (const StickFile& file : files) units += file.name.size();
  Reserve(files.size(), units);
  for (const StickFile& file : files) Add(file.firstCluster, file.size, file.name);
  Finish();
}

void ImageSet::Reserve(std::size_t images, std::size_t nameUnits) {
  m_keys.reserve(m_keys.size() + images);
  m_nameEnds.reserve(m_nameEnds.size() + images);
  m_names.reserve(m_names.size() + nameUnits);
}

void ImageSet::Add(std::uint32_t cluster, std::uint32_t size, std::u16string_view name) {
  m_keys.emplace_back(Key(cluster, size), static_cast<std::uint32_t>(m_nameEnds.size()));
  m_names.append(name);
  // Only the end of each name is kept, as the names lie one after another in m_names. "a.adf" and
  // "bc.adf" give the ends 5 and 11, so the second name starts at 5 and is 6 long.
  m_nameEnds.push_back(static_cast<std::uint32_t>(m_names.size()));
}

// NameOf searches by halving and needs this order. Images with equal keys are ordered by when they
// were added.
void ImageSet::Finish() { std::sort(m_keys.begin(), m_keys.end()); }

std::optional<std::u16string_view> ImageSet::NameOf(std::uint32_t cluster, std::uint32_t size) const {
  // Index 0 is the lowest possible, so the search lands on the first image added with this key.
  const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), std::make_pair(Key(cluster, size), std::uint32_t{0}));
  if (at == m_keys.end() || at->first != Key(cluster, size)) return std::nullopt;
  const std::uint32_t begin = at->second == 0 ? 0 : m_nameEnds[at->second - 1];
  return std::u16string_view(m_names).substr(begin, m_nameEnds[at->second] - begin);
}

// Without images neither Stale nor Shortened can be found, while sizes and duplicates are still
// checked. One disk can yield several findings.
std::vector<SlotFinding> CheckSlots(const CListCtrl& slots, int mode, const HxcFormat& format, const ImageSet* images) {
  std::vector<SlotFinding> findings;
  std::unordered_map<std::uint64_t, int> firstRow;  // image -> the first row that holds it
  for (int r = 0; r < slots.GetItemCount(); ++r) {
    for (const bool diskB : {false, true}) {
      SlotDiskRef disk;
      if (!DiskOfRow(slots, r, diskB, mode, format, disk)) continue;
      const std::optional<std::u16string_view> file =
          images != nullptr ? images->NameOf(disk.cluster, disk.size) : std::nullopt;
      const bool stale = images != nullptr && !file;
      if (stale) findings.push_back({SlotFinding::Kind::Stale, r, diskB, disk, -1, {}});
      if (file && !disk.shown.empty() && disk.shown != *file) {
        findings.push_back({SlotFinding::Kind::Shortened, r, diskB, disk, -1, std::u16string(*file)});
      }
      if (!IsAdfImageSize(disk.size)) findings.push_back({SlotFinding::Kind::BadSize, r, diskB, disk, -1, {}});
      // A stale reference no longer names a known image, and cluster 0 is no data cluster in FAT,
      // so neither takes part in the search for duplicates.
      if (stale || disk.cluster == 0) continue;
      // emplace keeps the row already stored, so later ones point to the first: with one image in
      // rows 2, 5 and 9, both 5 and 9 name row 2. The same image as both disks of one row is not
      // reported.
      const auto [at, fresh] = firstRow.emplace(Key(disk.cluster, disk.size), r);
      if (!fresh && at->second != r) findings.push_back({SlotFinding::Kind::Duplicate, r, diskB, disk, at->second, {}});
    }
  }
  return findings;
}

// The translated texts are fetched once, so that wording many findings does not look them up
// again.
FindingTexts::FindingTexts()
    : m_stale(Tr(kStaleSlotTip)), m_badSize(Tr(kBadSizeTip)), m_duplicate(Tr(kDuplicateTip)),
      m_shortened(Tr(kShortenedTip)) {}

std::u16string FindingTexts::operator()(const SlotFinding& finding) const {
  switch (finding.kind) {
    case SlotFinding::Kind::Stale:
      return FormatText(m_stale, {FormatAsInt32(finding.disk.cluster), FormatAsInt32(finding.disk.size),
                                  finding.disk.stored});
    case SlotFinding::Kind::BadSize:
      return FormatText(m_badSize, {FormatAsInt32(finding.disk.size)});
    case SlotFinding::Kind::Duplicate:
      return FormatText(m_duplicate, {Widen(std::to_string(finding.otherRow + 1))});
    case SlotFinding::Kind::Shortened:
      return FormatText(m_shortened, {finding.disk.shown, finding.fileName});
  }
  return {};
}

std::u16string FindingsNotice(std::span<const SlotFinding> findings) {
  std::vector<int> stale, badSize;
  for (const SlotFinding& f : findings) {
    if (f.kind == SlotFinding::Kind::Duplicate || f.kind == SlotFinding::Kind::Shortened) continue;
    std::vector<int>& rows = f.kind == SlotFinding::Kind::Stale ? stale : badSize;
    // Findings arrive in row order, so looking at the last entry is enough to list a row once when
    // both its disks are affected.
    if (rows.empty() || rows.back() != f.row) rows.push_back(f.row);
  }
  std::u16string notice;
  auto add = [&](std::u16string line) {
    if (!notice.empty()) notice += u'\n';
    notice += line;
  };
  if (stale.size() == 1) add(FormatText(Tr(kStaleNotice), {Numbers(stale)}));
  if (stale.size() > 1) add(FormatText(Tr(kStaleNoticeMany), {Widen(std::to_string(stale.size())), Numbers(stale)}));
  if (badSize.size() == 1) add(FormatText(Tr(kBadSizeNotice), {Numbers(badSize)}));
  if (badSize.size() > 1) add(FormatText(Tr(kBadSizeNoticeMany), {Numbers(badSize)}));
  return notice;
}

std::vector<std::string> FindingLines(const CListCtrl& rows, int mode, const HxcFormat& format,
                                      std::span<const StickFile> files) {
  const ImageSet images(files);
  const FindingTexts text;
  std::vector<std::string> lines;
  for (const SlotFinding& f : CheckSlots(rows, mode, format, &images)) {
    // Duplicates stay in these lines, unlike in FindingsNotice. Row 2 with a finding on its second
    // disk starts "warning: slot 3 (Disk B): ".
    if (f.kind == SlotFinding::Kind::Shortened) continue;
    lines.push_back("warning: slot " + std::to_string(f.row + 1) + (f.diskB ? " (Disk B)" : "") + ": " +
                    TerminalSafeUtf8(WideToUtf8(text(f))));
  }
  return lines;
}

// Returns indexes into files, in their order. There may be several or none, so the caller has to
// choose.
std::vector<std::size_t> RelinkCandidates(std::span<const StickFile> files, const SlotDiskRef& disk, int mode,
                                          const HxcFormat& format) {
  std::vector<std::size_t> found;
  if (disk.stored.empty()) return found;
  const std::size_t bytes = NameBytes(mode, format);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const StickFile& file = files[i];
    // A file without a cluster or without bytes offers no data that a slot could point to.
    if (file.firstCluster == 0 || file.size == 0) continue;
    // The table may hold the short name or the long name in its stored form for this field size,
    // so either match counts.
    if (file.shortName == disk.stored || StoredForm(file.name, bytes) == disk.stored) found.push_back(i);
  }
  return found;
}

}  // namespace flopdex
