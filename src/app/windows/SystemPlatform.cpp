#include "app/SystemPlatform.h"

#include <utility>

#include "platform/SystemDrives.h"
#include "removal/windows/WindowsDeviceManager.h"

namespace flopdex {
namespace {

class WindowsPlatform final : public SystemPlatform {
 public:
  // The table's own opener reads \\.\E: volumes.
  DialogServices Services(DriveTable& drives, Sleeper sleep) override {
    return DialogServices{
        drives,
        [](DriveTable& table) { DiscoverSystemDrives(table); },
        [&drives, sleep = std::move(sleep)](char letter) { return EjectDriveOnWindows(letter, drives, sleep); },
        nullptr};
  }

  // The device manager's calls return at once, and drive changes
  // (WM_DEVICECHANGE) are not followed yet: the user picks the drive list
  // entry again after plugging a stick in.
  void Attach(std::function<void(bool)>, std::function<void()>) override {}
};

}  // namespace

std::unique_ptr<SystemPlatform> MakeSystemPlatform() { return std::make_unique<WindowsPlatform>(); }

}  // namespace flopdex
