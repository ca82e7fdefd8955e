#pragma once
// The Windows device manager behind safe removal: the volume's disk number
// (IOCTL_STORAGE_GET_DEVICE_NUMBER), the disk's device node among the disk
// interfaces (SetupAPI), its parent (CM_Get_Parent), and the eject request
// (CM_Request_Device_EjectW). No Windows header reaches this one.

#include "removal/EjectDrive.h"

namespace flopdex {

class WindowsDeviceManager final : public IDeviceManager {
 public:
  // RemovalTarget::id is the parent device node's number, in decimal.
  std::optional<RemovalTarget> FindDrive(const DriveInfo& volume) override;
  RemovalResult RequestRemoval(const RemovalTarget& target) override;
};

RemovalResult EjectDriveOnWindows(char letter, const DriveTable& drives, const Sleeper& sleep = SleepFor);

}  // namespace flopdex
