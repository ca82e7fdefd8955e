/*
 * Runs a private message bus and a mock disk service as child processes, and talks to the service
 * over that bus. The order matters: the daemon prints its address, the address goes into the
 * environment, and only then may Qt connect or the service start, since both find the bus through
 * that variable. A mock then waits for the service name to appear and, on destruction, to vanish,
 * so that mocks can follow one another on the one bus.
 */
#include "UDisksMock.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#ifndef FLOPDEX_UDISKS_TEMPLATE
#error "FLOPDEX_UDISKS_TEMPLATE must name udisks2_mock.py"
#endif

namespace flopdex::test {
namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");

// Waits until `done` holds, checking every 20 ms; false after `limit`. Only
// used to wait for another process to get ready, never to measure anything.
template <typename Condition>
bool WaitFor(Condition done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // The limit is looked at only after a failed check, so the condition is tested at least once.
    if (std::chrono::steady_clock::now() > end) return false;
    QThread::msleep(20);
  }
  return true;
}

bool ServiceRegistered() {
  const QDBusConnectionInterface* bus = QDBusConnection::systemBus().interface();
  return bus != nullptr && bus->isServiceRegistered(kService).value();
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool captureStdout) {
  std::vector<char*> args;
  // The pointers borrow argv's strings. The array is built before the fork, so the child has
  // nothing to allocate before execvp.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int pipeFds[2] = {-1, -1};
  // Close-on-exec drops both pipe ends when a program starts; the copy that dup2 makes on standard
  // output does not carry the flag and stays open.
  if (captureStdout && ::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The child ends when the test process ends, however that happens.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal would ever come; a changed parent id
    // shows that case.
    if (::getppid() != parent) ::_exit(127);
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    if (captureStdout) ::dup2(pipeFds[1], STDOUT_FILENO);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  m_pid = pid;
  // The parent gives up its write end, or ReadLine would never see the end of output after the
  // child has gone.
  if (captureStdout) {
    ::close(pipeFds[1]);
    m_out.Reset(pipeFds[0]);
  }
}

ChildProcess::~ChildProcess() { Stop(); }

std::string ChildProcess::ReadLine() {
  std::string line;
  char c = 0;
  while (m_out) {
    // Reading byte by byte leaves whatever follows the line end in the pipe for the next call.
    const ssize_t n = ::read(m_out.Get(), &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    line.push_back(c);
  }
  return line;
}

int ChildProcess::Stop() {
  // A second call returns here, so the destructor may follow an explicit Stop. It also keeps -1
  // from reaching kill, where it would mean every process we may signal.
  if (m_pid <= 0) return -1;
  ::kill(m_pid, SIGTERM);
  int status = -1;
  while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_pid = -1;
  m_out.Reset();
  return status;
}

PrivateSystemBus::PrivateSystemBus() {
  // With --nofork the daemon stays our direct child, so m_pid is the process that Stop must end.
  m_daemon = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address"}, true);
  // Blocks until the address is printed. If the daemon cannot be run, the output ends at once, the
  // address stays empty and Started() is false.
  m_address = m_daemon->ReadLine();
  if (!m_address.empty()) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.c_str(), 1);
}

PrivateSystemBus& PrivateSystemBus::Instance() {
  static PrivateSystemBus bus;
  return bus;
}

void EnsureQtAndPrivateBus() {
  // The bus first: QtDBus reads the address when it first connects.
  PrivateSystemBus::Instance();
  if (QCoreApplication::instance() == nullptr) {
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "flopdex-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
  }
}

UDisksMock::UDisksMock(const std::string& jsonParameters) {
  EnsureQtAndPrivateBus();
  if (!PrivateSystemBus::Instance().Started()) return;
  m_service = std::make_unique<ChildProcess>(std::vector<std::string>{
      "/usr/bin/python3", "-m", "dbusmock", "--system", "-l", "/dev/null", "-t", FLOPDEX_UDISKS_TEMPLATE, "-p", jsonParameters});
  m_ready = WaitFor(ServiceRegistered, std::chrono::seconds(60));
}

UDisksMock::~UDisksMock() {
  if (!m_service) return;
  // Stopped here rather than by the member's destructor, because the wait below makes sense only
  // once the process has ended.
  m_service->Stop();
  // The next test must not meet this service still holding the name.
  WaitFor([] { return !ServiceRegistered(); }, std::chrono::seconds(30));
}

std::vector<std::string> UDisksMock::Calls() const {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/UDisks2"),
                                                        QStringLiteral("org.freedesktop.DBus.Mock"),
                                                        QStringLiteral("GetUDisksCalls"));
  const QDBusMessage reply = QDBusConnection::systemBus().call(message);
  std::vector<std::string> calls;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    // A failed call becomes an entry of its own, so a test comparing the list sees the error
    // instead of an empty list that looks like "no calls".
    calls.push_back("<no answer: " + reply.errorMessage().toStdString() + ">");
    return calls;
  }
  for (const QString& call : reply.arguments().at(0).toStringList()) calls.push_back(call.toStdString());
  return calls;
}

namespace {

bool CallMock(const QString& method, const QList<QVariant>& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/UDisks2"),
                                                        QStringLiteral("org.freedesktop.DBus.Mock"), method);
  message.setArguments(arguments);
  return QDBusConnection::systemBus().call(message).type() == QDBusMessage::ReplyMessage;
}

QStringList ToStringList(const std::vector<std::string>& texts) {
  QStringList list;
  for (const std::string& text : texts) list.push_back(QString::fromStdString(text));
  return list;
}

}  // namespace

bool UDisksMock::AddStick(const std::string& jsonParameters) const {
  return CallMock(QStringLiteral("AddStick"), {QString::fromStdString(jsonParameters)});
}

bool UDisksMock::RemoveObjects(const std::vector<std::string>& names) const {
  return CallMock(QStringLiteral("RemoveObjects"), {ToStringList(names)});
}

bool UDisksMock::SetMountPoints(const std::string& block, const std::vector<std::string>& mountPoints) const {
  return CallMock(QStringLiteral("SetMountPoints"), {QString::fromStdString(block), ToStringList(mountPoints)});
}

std::vector<std::string> UDisksMock::Actions() const {
  std::vector<std::string> actions;
  // Calls() returns a fresh vector that lives until the loop ends, so its strings can be moved
  // out. "manager GetManagedObjects", "sdb1 Unmount" gives just "sdb1 Unmount".
  for (std::string& call : Calls()) {
    if (call != "manager GetManagedObjects") actions.push_back(std::move(call));
  }
  return actions;
}

}  // namespace flopdex::test
