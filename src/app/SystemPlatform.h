#pragma once
// The system under the window, wired once by the start-up: how drives are
// found, how raw volumes are opened, how a stick is removed safely, and how
// the window hears of drives that come and go.
//
//   Linux (linux/SystemPlatform.cpp): the mount table and sysfs, raw opens
//   and removal through UDisks2 (fusermount for images), a watcher of mounts
//   and UDisks2 signals, the window's wait cursor while UDisks2 answers.
//   Windows (windows/SystemPlatform.cpp): drive letters, \\.\E: volumes, the
//   configuration manager's eject; no watcher yet.

#include <functional>
#include <memory>

#include "app/core/DialogServices.h"
#include "removal/EjectDrive.h"

namespace flopdex {

class SystemPlatform {
 public:
  virtual ~SystemPlatform() = default;

  // The window's services over `drives` (whose raw opener this sets).
  // `sleep` waits between the tries of a safe removal.
  virtual DialogServices Services(DriveTable& drives, Sleeper sleep) = 0;

  // Once the window exists: `deviceWait(true/false)` brackets waits for the
  // system's device manager; `drivesChanged` runs on the window's thread when
  // drives come or go. Both stay in use until this object goes.
  virtual void Attach(std::function<void(bool waiting)> deviceWait, std::function<void()> drivesChanged) = 0;
};

std::unique_ptr<SystemPlatform> MakeSystemPlatform();

}  // namespace flopdex
