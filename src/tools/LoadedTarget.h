#pragma once
// A target of export and apply read: its slot table as loaded and the stick's
// .adf files, with what apply needs to see that the stick did not change
// before it writes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/SlotListText.h"
#include "drives/DriveTable.h"
#include "slotfiles/SlotFile.h"
#include "slotfiles/StateFiles.h"
#include "tools/ImageSlotFile.h"
#include "tools/Json.h"
#include "tools/Output.h"
#include "tools/Target.h"
#include "ui/MemoryListCtrl.h"

namespace flopdex {

// Identity of an image file: it must be the same file, unchanged, from the
// read to the write.
struct ImageStamp {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t seconds = 0, nanoseconds = 0;
  bool operator==(const ImageStamp&) const = default;
};

std::optional<ImageStamp> StampOf(const std::filesystem::path& image);

// A target read: its slot table as loaded and the stick's .adf files.
struct LoadedTarget {
  SlotTarget target;
  std::u16string letter;  // the letter the slot table is reached through
  MemoryListCtrl rows;
  LoadedTable table;
  std::unique_ptr<StickIndex> stick;
  // A drive: the identity taken when it was read.
  std::optional<VolumeIdentity> identity;
  // An image: its stamp, the slot file's size and where its bytes lie.
  std::optional<ImageStamp> stamp;
  std::uint32_t fileSize = 0;
  std::unique_ptr<ImageSlotFileSystem> imageFiles;
  DriveTable imageDrives;
  // The journal of saves on this computer, and what the load found wrong
  // with the table.
  SaveJournal journal{UserStateFolder()};
  TableDamage damage = TableDamage::None;
  int blankSlots = 0;
  // Folders of the stick that could not be read whole: the stick's files lack
  // what they held.
  std::size_t unreadFolders = 0;

  // The slot file as the window's reader and writer reach it.
  SlotFileEnv Env(IMessageBox& messages) { return SlotFileEnv{Drives(), messages, Files(), &journal}; }

  const DriveTable& Drives() const { return target.kind == SlotTarget::Kind::Image ? imageDrives : target.drives; }
  IFileSystem& Files() const { return imageFiles ? *imageFiles : SystemFileSystem(); }
};

// Reads the slot table of the mode into `rows` (given the mode's columns).
// The header values go to `table`; false when the file did not read (its
// message has been shown).
bool ReadTable(int mode, const std::u16string& letter, const SlotFileEnv& env, MemoryListCtrl& rows,
               LoadedTable& table, TableDamage* damage = nullptr, int* blankSlots = nullptr);

// The warning of a table that is not sound (a cut save, slots of cluster 0),
// or empty; `how` names the recover command for a cut save.
std::string DamageWarning(const LoadedTarget& loaded, const std::string& target);

// The line of a table partly written, naming the recover commands for `target`.
std::string PartlyWrittenLine(const LoadedTarget& loaded, const std::string& target);

// Exit status of slots and export when the table printed is not sound.
inline constexpr int kExitTableDamaged = 3;
// Exit status of apply, restore and recover when a write failed after bytes
// of the table reached the stick.
inline constexpr int kExitPartlyWritten = 4;
// Exit status of scan and export when folders of the stick could not be read
// whole: what they printed lacks the images of those folders.
inline constexpr int kExitListIncomplete = 5;

// The "slots" member of a --json document on a table of the mode: one object
// per row, {"slot": N, "diskA": DISK, "diskB": DISK or null}; `disk(row,
// diskA)` writes a DISK.
void SlotsJson(JsonWriter& json, const MemoryListCtrl& rows, int mode, const std::function<void(int, bool)>& disk);

// Reads the target named by `text` (see ResolveTarget) with the --kind mode;
// `forWriting` refuses an image that something has mounted. 0, or the exit
// status after the message.
int LoadTarget(const std::string& text, int mode, bool forWriting, LoadedTarget& loaded, ErrorStream& errors);

}  // namespace flopdex
