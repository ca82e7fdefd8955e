#pragma once
// A stand-in for the system's disk manager in tests: a private D-Bus daemon
// that this process uses as its system bus, and a python3-dbusmock service
// with our own UDisks2 template (udisks2_mock.py) on it.
//
//   UDisksMock mock(R"({"drives": [...], "blocks": [...]})");  // see udisks2_mock.py
//   ... code under test talks to QDBusConnection::systemBus() ...
//   EXPECT_EQ(mock.Calls(), (std::vector<std::string>{"manager GetManagedObjects", "sdb1 Unmount"}));
//
// QtDBus keeps its system-bus connection for the life of the process, so the
// daemon is started once per process (before the first system-bus use) and
// stopped at exit; the mock service is started and stopped by each test.
// Child processes die with the test process (PR_SET_PDEATHSIG) and are always
// waited for.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "common/posix/UniqueFd.h"

namespace flopdex::test {

// A program started without a shell; stopped with SIGTERM and waited for when
// the object goes.
class ChildProcess {
 public:
  // `captureStdout`: the child's standard output is readable through ReadLine.
  explicit ChildProcess(const std::vector<std::string>& argv, bool captureStdout = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Running() const { return m_pid > 0; }
  // One line of standard output without its line end; empty at end of output.
  std::string ReadLine();
  // SIGTERM, then wait. Returns the wait status (or -1).
  int Stop();

 private:
  pid_t m_pid = -1;
  UniqueFd m_out;
};

// The private bus; started on first use.
class PrivateSystemBus {
 public:
  static PrivateSystemBus& Instance();
  const std::string& Address() const { return m_address; }
  bool Started() const { return !m_address.empty(); }

 private:
  PrivateSystemBus();
  std::unique_ptr<ChildProcess> m_daemon;
  std::string m_address;
};

class UDisksMock {
 public:
  explicit UDisksMock(const std::string& jsonParameters);
  ~UDisksMock();
  UDisksMock(const UDisksMock&) = delete;
  UDisksMock& operator=(const UDisksMock&) = delete;

  bool Ready() const { return m_ready; }
  // Every call the service received, in order ("sdb1 Unmount").
  std::vector<std::string> Calls() const;
  // The calls other than the object listing.
  std::vector<std::string> Actions() const;

  // What the system's disk manager announces when sticks come and go (true
  // when the mock took the request): drives and blocks given as for the
  // constructor, added with ObjectManager.InterfacesAdded; objects named as in
  // the parameters, removed with InterfacesRemoved; a block's
  // Filesystem.MountPoints changed with Properties.PropertiesChanged.
  bool AddStick(const std::string& jsonParameters) const;
  bool RemoveObjects(const std::vector<std::string>& names) const;
  bool SetMountPoints(const std::string& block, const std::vector<std::string>& mountPoints) const;

 private:
  std::unique_ptr<ChildProcess> m_service;
  bool m_ready = false;
};

// Starts the private bus (once per process, before any system-bus use) and
// makes a QCoreApplication when there is no application yet. UDisksMock calls
// it; tests that reach the system bus without a mock call it first.
void EnsureQtAndPrivateBus();

}  // namespace flopdex::test
