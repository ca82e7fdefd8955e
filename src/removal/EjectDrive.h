#pragma once
// Safe removal of the flash drive behind a drive letter ("Safe Removal").
//
// EjectDrive finds the volume behind the letter, asks the device manager for the
// drive that holds the volume, and requests its removal up to three times, with
// a wait of 500 ms after every refused request. The device manager is the only
// part that talks to the system: on Linux it is UDisks2 for block and loop
// devices and fusermount for images mounted in user space (LinuxDeviceManager).

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "drives/DriveTable.h"
#include "removal/RemovalResult.h"

namespace flopdex {

// The thing whose removal is requested: a drive (UDisks2 drive object), a loop
// device (UDisks2 block object) or the mount point of a FUSE-mounted image.
struct RemovalTarget {
  SourceKind kind = SourceKind::None;
  std::string id;
};

class IDeviceManager {
 public:
  virtual ~IDeviceManager() = default;
  // The drive that holds `volume`; no value when the system knows none.
  virtual std::optional<RemovalTarget> FindDrive(const DriveInfo& volume) = 0;
  // One removal request.
  virtual RemovalResult RequestRemoval(const RemovalTarget& target) = 0;
};

// Waits; tests pass one that records the waits instead.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
void SleepFor(std::chrono::milliseconds duration);

inline constexpr int kRemovalTries = 3;
inline constexpr std::chrono::milliseconds kRemovalWait{500};

// `letter` is an 8-bit character; its bit 5 is cleared (lower case to upper
// case) and anything outside A-Z fails at once, before anything is looked up.
// The drive must be removable, fixed or a CD-ROM drive. A refused request is
// tried again (three tries, a wait after each refusal); a refused or cancelled
// authorisation ends the removal at once, since asking again would only ask
// the user again. Prints "Success\n\n" on success.
RemovalResult EjectDriveFor(char letter, const DriveTable& drives, IDeviceManager& manager,
                            const Sleeper& sleep = SleepFor);
// The same, true when the drive was removed.
bool EjectDrive(char letter, const DriveTable& drives, IDeviceManager& manager, const Sleeper& sleep = SleepFor);

}  // namespace flopdex
