#pragma once
// The "Flash Drive:" entries and how they follow the drives. An entry's text
// starts with the drive root and the slot file's name ("E:\SELECTOR.ADF"), so
// that its first character is the letter and its first three characters the
// root; after them comes what names the stick on this system, its label and
// mount folder: "E:\SELECTOR.ADF — GOTEK (/media/user/GOTEK)".
//
// When drives come and go, PlanDriveEntries tells which entries leave the box
// and which come in, so that the entries that stay (the loaded one above all)
// are never touched.

#include <string>
#include <string_view>
#include <vector>

#include "drives/DriveTable.h"

namespace flopdex {

struct DriveEntry {
  std::u16string text;
  int mode = 0;  // item data: 1 SELECTOR.ADF, 2 HXCSDFE.CFG
  std::u16string toolTip;
  // Two entries are the same when text and mode are: a drive mounted
  // elsewhere, or under another label, is another entry.
  bool SameAs(const DriveEntry& other) const { return text == other.text && mode == other.mode; }
};

// "E:\SELECTOR.ADF", followed by " — LABEL (mount folder)" (or " — mount
// folder" without a label) for a drive that discovery found (one with a
// description); a drive registered without one shows the bare root and name.
std::u16string DriveEntryText(char16_t letter, std::u16string_view fileName, const DriveInfo* info);

// Every entry the table offers now, in the order of the box: by letter, and
// for one drive SELECTOR.ADF before HXCSDFE.CFG. Only removable drives, and
// only slot files that are in their root folder.
std::vector<DriveEntry> OfferedDriveEntries(const DriveTable& drives);

// What to do to the box to go from `current` to `wanted` (both in box order).
struct DriveEntryPlan {
  std::vector<int> removals;    // indexes into `current`, highest first
  std::vector<int> insertions;  // indexes into `wanted` (= their place once inserted), lowest first
  int loadedAfter = -1;         // where the loaded entry is afterwards; -1 when it left or none was loaded
  bool loadedGone = false;      // the loaded entry leaves the box
};
DriveEntryPlan PlanDriveEntries(const std::vector<DriveEntry>& current, const std::vector<DriveEntry>& wanted,
                                int loaded);

}  // namespace flopdex
