#pragma once
// The system's disk manager, UDisks2 (service org.freedesktop.UDisks2 on the
// system bus), as far as the program uses it: the list of block devices and
// drives, a read-only descriptor for a block device the user may not open
// (Block.OpenDevice), unmounting (Filesystem.Unmount), powering a drive off or
// ejecting it (Drive.PowerOff, Drive.Eject) and detaching a loop device
// (Loop.Delete). Calls that may need the user's authorisation wait for the
// system's authorisation agent.
//
// The header is toolkit-free; the calls go through QtDBus. A QCoreApplication
// should exist while they are made.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/posix/UniqueFd.h"
#include "drives/DriveTable.h"

namespace flopdex {

struct UDisksBlock {
  std::string object;                 // D-Bus object path
  std::string device;                 // Block.Device, e.g. /dev/sdb1
  std::vector<std::string> symlinks;  // Block.Symlinks
  std::string drive;                  // Block.Drive; "/" or empty when none
  bool hasFilesystem = false;
  std::vector<std::string> mountPoints;  // Filesystem.MountPoints
  bool isLoop = false;                   // has the Loop interface
  std::string partitionTable;            // Partition.Table; empty when not a partition
};

struct UDisksDrive {
  std::string object;
  bool canPowerOff = false;
};

struct UDisksObjects {
  std::vector<UDisksBlock> blocks;
  std::vector<UDisksDrive> drives;

  // The block device whose node (or one of its symlinks) is `device`.
  const UDisksBlock* FindBlockByDevice(const std::string& device) const;
  const UDisksBlock* FindBlock(const std::string& object) const;
  const UDisksDrive* FindDrive(const std::string& object) const;
};

// How a call ended. A refused authorisation is told apart, because asking
// again would only ask the user again.
enum class UDisksResult {
  Ok,
  Failed,         // any other error (busy, not mounted, no service, no reply in time)
  Busy,           // Error.DeviceBusy: something still uses the device
  NotAuthorized,  // Error.NotAuthorized, ...NotAuthorizedCanObtain: the system said no
  Cancelled,      // Error.Cancelled, ...NotAuthorizedDismissed: the user said no
};

// The result that a D-Bus error name stands for ("" = no error).
UDisksResult ClassifyUDisksError(const std::string& errorName);

// While a call waits for its reply, `hook(true)` is called, and `hook(false)`
// when the reply (or the timeout) came. With a hook installed, calls made on
// the application's main thread wait in a local event loop, so the window
// keeps painting and its timers keep firing; the hook disables what would
// start another call. Without a hook (the default) calls block the thread.
using UDisksWaitHook = std::function<void(bool waiting)>;
void SetUDisksWaitHook(UDisksWaitHook hook);

class UDisksClient {
 public:
  // Every object of the service (ObjectManager.GetManagedObjects); no value
  // when the service cannot be reached or answers with an error.
  std::optional<UDisksObjects> GetManagedObjects() const;

  UDisksResult Unmount(const std::string& blockObject) const;
  UDisksResult PowerOff(const std::string& driveObject) const;
  UDisksResult Eject(const std::string& driveObject) const;
  UDisksResult DeleteLoop(const std::string& blockObject) const;

  // Block.OpenDevice("r", {}): a descriptor of our own (the reply's is
  // duplicated and released with the reply); invalid on failure, with `error`
  // set to an errno value: EACCES when the system refused the authorisation,
  // ECANCELED when the user cancelled it, ENODEV for anything else.
  UniqueFd OpenDeviceReadOnly(const std::string& blockObject, int& error) const;
};

// A raw opener that first tries `direct` and, when that is refused for lack of
// permission (EACCES or EPERM), asks UDisks2 for a read-only descriptor of the
// block device. A cancelled authorisation gives ECANCELED; any other failure,
// or no UDisks2, keeps the first error.
RawOpener MakeUDisksRawOpener(RawOpener direct = &DriveTable::OpenReadOnly);

}  // namespace flopdex
