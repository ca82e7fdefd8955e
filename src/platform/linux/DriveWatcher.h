#pragma once
// Watches for volumes being mounted and unmounted while the program runs, the
// way file managers follow sticks, without polling on a timer:
//  - the mount table: the kernel wakes poll() on an open /proc/self/mountinfo
//    with POLLPRI whenever a mount or an unmount happens in this process's
//    mount namespace; this covers every volume, also the FUSE-mounted images
//    that the system's disk manager does not know;
//  - UDisks2 on the system bus: ObjectManager.InterfacesAdded and
//    InterfacesRemoved on /org/freedesktop/UDisks2 (a stick plugged in or
//    pulled out) and Properties.PropertiesChanged of Filesystem.MountPoints
//    (a volume mounted or unmounted).
// A burst of signals (one stick brings several objects, a mount brings a
// signal from both sources) gives one call of `changed`, a short moment
// after the last signal, in the thread that made the watcher.
//
// The header is toolkit-free; the watching runs in the Qt event loop, so a
// QCoreApplication must exist and run.

#include <filesystem>
#include <functional>
#include <memory>

namespace flopdex {

class DriveWatcher {
 public:
  // `mountInfo`: the mount table to watch (tests may hand in another file).
  explicit DriveWatcher(std::function<void()> changed,
                        const std::filesystem::path& mountInfo = "/proc/self/mountinfo");
  ~DriveWatcher();
  DriveWatcher(const DriveWatcher&) = delete;
  DriveWatcher& operator=(const DriveWatcher&) = delete;

  // Whether the mount table is watched (it could be opened).
  bool WatchesMounts() const;
  // Whether the UDisks2 signals are subscribed to (a system bus was reached).
  bool WatchesUDisks() const;

  // How long after the last signal `changed` is called.
  static constexpr int kSettleMs = 150;

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace flopdex
