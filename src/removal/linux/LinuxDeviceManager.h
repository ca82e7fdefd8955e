#pragma once
// The device manager of a Linux desktop, as file managers use it:
//  - a partition or whole disk: UDisks2 finds its drive; a removal request
//    unmounts every mounted file system of that drive, then powers the drive off
//    (Drive.PowerOff) when it can be, else ejects its medium (Drive.Eject);
//  - a loop device: every mounted file system of the loop device is unmounted,
//    then the loop device is detached (Loop.Delete);
//  - an image mounted in user space: fusermount unmounts it (FuseRemoval).

#include <filesystem>

#include "removal/EjectDrive.h"
#include "removal/linux/FuseRemoval.h"

namespace flopdex {

class LinuxDeviceManager final : public IDeviceManager {
 public:
  explicit LinuxDeviceManager(std::filesystem::path systemRoot = "/") : m_fuse(std::move(systemRoot)) {}

  std::optional<RemovalTarget> FindDrive(const DriveInfo& volume) override;
  RemovalResult RequestRemoval(const RemovalTarget& target) override;

 private:
  FuseRemoval m_fuse;
};

// "Safe Removal" on this system: EjectDriveFor with LinuxDeviceManager and
// `sleep` for the waits between tries.
RemovalResult EjectDriveOnLinux(char letter, const DriveTable& drives, const Sleeper& sleep = SleepFor);

}  // namespace flopdex
