#pragma once
// What the window logic needs from the system, handed in by whoever starts it:
// the start-up wires the Linux drive discovery and eject; tests hand in a drive
// table of temporary folders and image files.

#include <functional>

#include "drives/DriveTable.h"
#include "removal/RemovalResult.h"
#include "slotfiles/FileOps.h"
#include "slotfiles/SaveJournal.h"

namespace flopdex {

struct DialogServices {
  // Letters -> root folders and raw volumes.
  DriveTable& drives;
  // Runs at the first timer tick, before the scan for slot files. Empty: the
  // table is used as it was handed in.
  std::function<void(DriveTable&)> discoverDrives;
  // "Safe Removal" of the drive with this letter. Empty: always fails.
  std::function<RemovalResult(char letter)> ejectDrive;
  // File calls of the slot files; nullptr = the real file system.
  IFileSystem* files = nullptr;
  // The journal of saves on this computer (SaveJournal::User() in the
  // window); nullptr = saves are not recorded and loads not checked.
  SaveJournal* journal = nullptr;
};

}  // namespace flopdex
