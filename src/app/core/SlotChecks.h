#pragma once
// What the slots of a table point at on the stick, and what is wrong with
// them before a save: a slot whose first cluster and size start no image of
// the stick (stale: its file was deleted or moved, and its clusters may now
// belong to another file), an image the firmware refuses by its size (not a
// non-zero multiple of 11,264 bytes), an image that another slot holds too.
// The window marks these rows and `flopdex-cli apply` prints them; both ask
// the same functions.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/SlotRows.h"
#include "common/Translate.h"
#include "ui/ListCtrl.h"

namespace flopdex {

struct StickFile;  // app/core/SlotListText.h

// One track of an ADF: 11 sectors of 512 bytes on both sides. The firmware
// takes an image whose size is a non-zero multiple of it.
inline constexpr std::uint32_t kAdfTrackBytes = 11264;
inline bool IsAdfImageSize(std::uint32_t size) { return size != 0 && size % kAdfTrackBytes == 0; }

// The texts of the checks.
inline constexpr char16_t kStaleSlotTip[] =
    FLOPDEX_TR("Flopdex",
               "No image on the stick starts at cluster %1 with %2 bytes: the file of this slot was deleted or "
               "moved (stored name: %3). Re-link finds it by its name.");
inline constexpr char16_t kBadSizeTip[] =
    FLOPDEX_TR("Flopdex", "The firmware refuses this image: its size, %1 bytes, is not a non-zero multiple of 11,264 bytes");
inline constexpr char16_t kDuplicateTip[] = FLOPDEX_TR("Flopdex", "This image is in slot %1 too");
inline constexpr char16_t kShortenedTip[] =
    FLOPDEX_TR("Flopdex", "The drive shows this disk as \"%1\": its file name %2 does not fit");
inline constexpr char16_t kStaleNotice[] =
    FLOPDEX_TR("Flopdex", "1 slot points at no image on the stick: slot %1 (Re-link finds its file by name).");
inline constexpr char16_t kStaleNoticeMany[] =
    FLOPDEX_TR("Flopdex", "%1 slots point at no image on the stick: slots %2 (Re-link finds their files by name).");
// The numbers a notice lists after the first few (a long list would fill the
// notice and cost its layout at every load).
inline constexpr char16_t kMoreSlots[] = FLOPDEX_TR("Flopdex", "%1 and %2 more");
inline constexpr std::size_t kNoticeSlotNumbers = 10;
inline constexpr char16_t kBadSizeNotice[] =
    FLOPDEX_TR("Flopdex", "The firmware refuses the image of slot %1: its size is not a non-zero multiple of 11,264 bytes.");
inline constexpr char16_t kBadSizeNoticeMany[] =
    FLOPDEX_TR("Flopdex", "The firmware refuses the images of slots %1: their sizes are not non-zero multiples of 11,264 bytes.");

// One disk of a slot row: the first cluster and size it names, the name as
// the table stores it (its name cell).
struct SlotDiskRef {
  std::uint32_t cluster = 0;
  std::uint32_t size = 0;
  std::u16string stored;
  std::u16string shown;  // the name the emulator shows (SELECTOR.ADF: the stored name)
};
// Disk A or B of a row; false when the row has no such disk.
bool DiskOfRow(const CListCtrl& slots, int row, bool diskB, int mode, const HxcFormat& format, SlotDiskRef& disk);

// The images of a stick by first cluster and size.
class ImageSet {
 public:
  ImageSet() = default;
  explicit ImageSet(std::span<const StickFile> files);
  // Room for this many images more, with names of this many units in all.
  void Reserve(std::size_t images, std::size_t nameUnits);
  // One image more; Finish() before the first look-up.
  void Add(std::uint32_t cluster, std::uint32_t size, std::u16string_view name);
  void Finish();
  bool Contains(std::uint32_t cluster, std::uint32_t size) const { return NameOf(cluster, size).has_value(); }
  // The file name of the (first) image of this cluster and size; none when none.
  std::optional<std::u16string_view> NameOf(std::uint32_t cluster, std::uint32_t size) const;
  bool Empty() const { return m_keys.empty(); }

 private:
  std::vector<std::pair<std::uint64_t, std::uint32_t>> m_keys;  // (cluster << 32 | size, file), sorted
  std::u16string m_names;                // every file's name, one after the other
  std::vector<std::uint32_t> m_nameEnds;  // per file: where its name ends in m_names
};

struct SlotFinding {
  enum class Kind { Stale, BadSize, Duplicate, Shortened };
  Kind kind = Kind::Stale;
  int row = 0;
  bool diskB = false;
  SlotDiskRef disk;
  int otherRow = -1;  // Duplicate: the first other row that holds the image
  std::u16string fileName;  // Shortened: the name of the disk's file
};

// The findings of every row, in row order (Disk A before Disk B). `images`
// null: the stick's images are not known (the volume did not read), so no
// slot is called stale and no name shortened.
std::vector<SlotFinding> CheckSlots(const CListCtrl& slots, int mode, const HxcFormat& format, const ImageSet* images);

// The tooltip lines of findings, in the user's language: the patterns are
// looked up once for all the findings of a table (999 stale slots make 999
// lines).
class FindingTexts {
 public:
  FindingTexts();
  std::u16string operator()(const SlotFinding& finding) const;

 private:
  std::u16string m_stale, m_badSize, m_duplicate, m_shortened;
};
// The lines of the notice above the list: the stale slots (with their count)
// and the slots the firmware refuses by size. Empty when there are none.
std::u16string FindingsNotice(std::span<const SlotFinding> findings);

// The findings of a table built for `flopdex-cli apply`, one line each
// ("warning: slot 3 (Disk B): ..."), checked against the stick's files;
// terminal-safe UTF-8, English. Shortened names are the window's only.
std::vector<std::string> FindingLines(const CListCtrl& rows, int mode, const HxcFormat& format,
                                      std::span<const StickFile> files);

// The files a stale disk may have meant: those whose name the table would
// store as the disk's stored name, or whose 8.3 name it is (indexes into
// `files`). Empty files (no first cluster) are never offered.
std::vector<std::size_t> RelinkCandidates(std::span<const StickFile> files, const SlotDiskRef& disk, int mode,
                                          const HxcFormat& format);

}  // namespace flopdex
