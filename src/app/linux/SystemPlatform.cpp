#include "app/SystemPlatform.h"

#include <optional>
#include <utility>

#include "platform/linux/DriveWatcher.h"
#include "platform/linux/LinuxDrives.h"
#include "platform/linux/UDisks2.h"
#include "removal/linux/LinuxDeviceManager.h"

namespace flopdex {
namespace {

class LinuxPlatform final : public SystemPlatform {
 public:
  ~LinuxPlatform() override {
    m_watcher.reset();
    SetUDisksWaitHook({});
  }

  DialogServices Services(DriveTable& drives, Sleeper sleep) override {
    // Raw volumes the user may not open are read through UDisks2.
    drives.SetRawOpener(MakeUDisksRawOpener());
    return DialogServices{
        drives,
        [](DriveTable& table) { DiscoverDrives(table, "/", SharedLettersFile()); },
        [&drives, sleep = std::move(sleep)](char letter) { return EjectDriveOnLinux(letter, drives, sleep); },
        nullptr};
  }

  void Attach(std::function<void(bool)> deviceWait, std::function<void()> drivesChanged) override {
    // UDisks2 calls wait for their replies without freezing the window.
    SetUDisksWaitHook(std::move(deviceWait));
    m_watcher.emplace(std::move(drivesChanged));
  }

 private:
  std::optional<DriveWatcher> m_watcher;
};

}  // namespace

std::unique_ptr<SystemPlatform> MakeSystemPlatform() { return std::make_unique<LinuxPlatform>(); }

}  // namespace flopdex
