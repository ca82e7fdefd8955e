/*
 * Talks to UDisks2 over the D-Bus system bus. Requests pass through Call, which blocks the thread
 * or waits in a local event loop, depending on the installed wait hook and the calling thread.
 * GetManagedObjects turns the service's object tree into plain structs, whose object paths the
 * action methods take. The raw opener joins the two: it looks a device up in a fresh list and
 * opens it by its object path. The wait hook is the one piece of state kept between calls.
 */
#include "platform/linux/UDisks2.h"

#include "platform/linux/UDisksNames.h"
#include "volume/posix/FdByteSource.h"

#include <fcntl.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QCoreApplication>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QThread>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cerrno>

namespace flopdex {

using namespace udisks;

namespace {


// Listing the objects answers at once; the other calls may wait for the user
// to authorise them, or for a slow stick to write back its data.
constexpr int kListTimeoutMs = 25'000;
constexpr int kActionTimeoutMs = 300'000;

// `ay` texts end with a NUL byte; everything from the first NUL on is dropped.
std::string BytesToText(QByteArray bytes) {
  // "/dev/sdb1" with its NUL is 10 bytes; the NUL is found at index 9, so 9 bytes stay. Left in,
  // it would make comparisons with a plain path fail.
  const qsizetype nul = bytes.indexOf('\0');
  if (nul >= 0) bytes.truncate(nul);
  return bytes.toStdString();
}

std::vector<std::string> ByteArrayListToTexts(const QVariant& value) {
  std::vector<std::string> texts;
  // QtDBus hands over an array of byte arrays undecoded, as a QDBusArgument; a missing property
  // gives an invalid QVariant, which ends here as an empty list.
  if (!value.canConvert<QDBusArgument>()) return texts;
  for (const QByteArray& bytes : qdbus_cast<QByteArrayList>(value)) texts.push_back(BytesToText(bytes));
  return texts;
}

std::string ObjectPath(const QVariant& value) { return qvariant_cast<QDBusObjectPath>(value).path().toStdString(); }

// The one hook, built on first use. Nothing locks it, so set it while no other thread is making
// calls.
UDisksWaitHook& WaitHook() {
  static UDisksWaitHook hook;
  return hook;
}

// Tells the hook that a wait begins, and that it ended, on every path.
class WaitNotice {
 public:
  explicit WaitNotice(const UDisksWaitHook& hook) : m_hook(hook) { m_hook(true); }
  ~WaitNotice() { m_hook(false); }
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;

 private:
  // A copy, so that true and false reach the same function even if another hook is installed
  // during the wait.
  UDisksWaitHook m_hook;
};

QDBusMessage Call(const std::string& object, const QString& interface, const QString& method,
                  const QList<QVariant>& arguments, int timeoutMs) {
  QDBusMessage message =
      QDBusMessage::createMethodCall(kService, QString::fromStdString(object), interface, method);
  message.setArguments(arguments);
  message.setInteractiveAuthorizationAllowed(true);
  const UDisksWaitHook hook = WaitHook();
  const QCoreApplication* app = QCoreApplication::instance();
  // A local event loop helps only on the thread that runs the application's events; a worker
  // thread, or a program with no QCoreApplication, blocks even with a hook installed.
  if (!hook || app == nullptr || QThread::currentThread() != app->thread()) {
    return QDBusConnection::systemBus().call(message, QDBus::Block, timeoutMs);
  }
  // The reply (or the bus's timeout error) ends a local event loop; meanwhile
  // the window paints, its timers fire and the authorisation agent may ask.
  QDBusPendingCall pending = QDBusConnection::systemBus().asyncCall(message, timeoutMs);
  if (!pending.isFinished()) {
    // Declared before the watcher and the loop, so it is destroyed after them and hook(false)
    // comes once the loop has ended.
    const WaitNotice notice(hook);
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!pending.isFinished()) loop.exec();
  }
  return pending.reply();
}

UDisksResult CallWithOptions(const std::string& object, const QString& interface, const QString& method) {
  if (object.empty()) return UDisksResult::Failed;
  const QDBusMessage reply = Call(object, interface, method, {QVariant::fromValue(QVariantMap())}, kActionTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage) return UDisksResult::Ok;
  const UDisksResult result = ClassifyUDisksError(reply.errorName().toStdString());
  // A message that is not a reply and carries no error name classifies as Ok; it becomes Failed,
  // so that Ok is returned for a real reply alone.
  return result == UDisksResult::Ok ? UDisksResult::Failed : result;
}

}  // namespace

UDisksResult ClassifyUDisksError(const std::string& errorName) {
  const std::string prefix = "org.freedesktop.UDisks2.Error.";
  if (errorName.empty()) return UDisksResult::Ok;
  if (errorName.rfind(prefix, 0) != 0) return UDisksResult::Failed;
  const std::string name = errorName.substr(prefix.size());
  // Tested before the NotAuthorized prefix below, which NotAuthorizedDismissed also begins with;
  // the other order would report the user's own cancel as a refusal. NotAuthorizedCanObtain falls
  // through to that prefix test.
  if (name == "Cancelled" || name == "NotAuthorizedDismissed") return UDisksResult::Cancelled;
  if (name.rfind("NotAuthorized", 0) == 0) return UDisksResult::NotAuthorized;
  if (name == "DeviceBusy") return UDisksResult::Busy;
  return UDisksResult::Failed;
}

// Takes effect from the next call on; a call already waiting keeps its copy. An empty hook brings
// back blocking calls.
void SetUDisksWaitHook(UDisksWaitHook hook) { WaitHook() = std::move(hook); }

// Searches the nodes of all blocks before any symlink, so an exact node wins over a link listed
// earlier. The pointer leads into `blocks` and holds only while this object lives and the vector
// is unchanged.
const UDisksBlock* UDisksObjects::FindBlockByDevice(const std::string& device) const {
  if (device.empty()) return nullptr;
  for (const UDisksBlock& block : blocks) {
    if (block.device == device) return &block;
  }
  for (const UDisksBlock& block : blocks) {
    for (const std::string& link : block.symlinks) {
      if (link == device) return &block;
    }
  }
  return nullptr;
}

const UDisksBlock* UDisksObjects::FindBlock(const std::string& object) const {
  for (const UDisksBlock& block : blocks) {
    if (block.object == object) return &block;
  }
  return nullptr;
}

const UDisksDrive* UDisksObjects::FindDrive(const std::string& object) const {
  for (const UDisksDrive& drive : drives) {
    if (drive.object == object) return &drive;
  }
  return nullptr;
}

std::optional<UDisksObjects> UDisksClient::GetManagedObjects() const {
  const QDBusMessage reply =
      Call(kManagerPath.toStdString(), kObjectManager, QStringLiteral("GetManagedObjects"), {}, kListTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  const QVariant first = reply.arguments().at(0);
  if (!first.canConvert<QDBusArgument>()) return std::nullopt;
  const QDBusArgument argument = first.value<QDBusArgument>();
  // The reading below relies on this exact shape: object path, then interface name, then property
  // name and value. Anything else is turned away before it is demarshalled.
  if (argument.currentSignature() != QLatin1String("a{oa{sa{sv}}}")) return std::nullopt;

  UDisksObjects objects;
  argument.beginMap();
  while (!argument.atEnd()) {
    QDBusObjectPath path;
    QMap<QString, QVariantMap> interfaces;
    argument.beginMapEntry();
    argument >> path >> interfaces;
    argument.endMapEntry();

    if (interfaces.contains(kBlock)) {
      const QVariantMap& props = interfaces[kBlock];
      UDisksBlock block;
      block.object = path.path().toStdString();
      block.device = BytesToText(props.value(QStringLiteral("Device")).toByteArray());
      block.symlinks = ByteArrayListToTexts(props.value(QStringLiteral("Symlinks")));
      block.drive = ObjectPath(props.value(QStringLiteral("Drive")));
      // Having a file system does not mean being mounted: for an unmounted one hasFilesystem is
      // true and mountPoints is empty.
      if (interfaces.contains(kFilesystem)) {
        block.hasFilesystem = true;
        block.mountPoints = ByteArrayListToTexts(interfaces[kFilesystem].value(QStringLiteral("MountPoints")));
      }
      block.isLoop = interfaces.contains(kLoop);
      if (interfaces.contains(kPartition)) {
        block.partitionTable = ObjectPath(interfaces[kPartition].value(QStringLiteral("Table")));
      }
      objects.blocks.push_back(std::move(block));
    }
    if (interfaces.contains(kDrive)) {
      UDisksDrive drive;
      drive.object = path.path().toStdString();
      drive.canPowerOff = interfaces[kDrive].value(QStringLiteral("CanPowerOff")).toBool();
      objects.drives.push_back(std::move(drive));
    }
  }
  argument.endMap();
  return objects;
}

UDisksResult UDisksClient::Unmount(const std::string& blockObject) const {
  return CallWithOptions(blockObject, kFilesystem, QStringLiteral("Unmount"));
}

UDisksResult UDisksClient::PowerOff(const std::string& driveObject) const {
  return CallWithOptions(driveObject, kDrive, QStringLiteral("PowerOff"));
}

UDisksResult UDisksClient::Eject(const std::string& driveObject) const {
  return CallWithOptions(driveObject, kDrive, QStringLiteral("Eject"));
}

UDisksResult UDisksClient::DeleteLoop(const std::string& blockObject) const {
  return CallWithOptions(blockObject, kLoop, QStringLiteral("Delete"));
}

UniqueFd UDisksClient::OpenDeviceReadOnly(const std::string& blockObject, int& error) const {
  // Stays ENODEV on the exits below that learn nothing more exact.
  error = ENODEV;
  if (blockObject.empty()) return UniqueFd();
  const QDBusMessage reply = Call(blockObject, kBlock, QStringLiteral("OpenDevice"),
                                  {QStringLiteral("r"), QVariant::fromValue(QVariantMap())}, kActionTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    switch (ClassifyUDisksError(reply.errorName().toStdString())) {
      case UDisksResult::NotAuthorized:
        error = EACCES;
        break;
      case UDisksResult::Cancelled:
        error = ECANCELED;
        break;
      default:
        break;
    }
    return UniqueFd();
  }
  // The reply owns its descriptor and closes it when it goes; keep a copy.
  const QDBusUnixFileDescriptor received = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().at(0));
  if (!received.isValid()) return UniqueFd();
  // Close-on-exec keeps the copy out of programs started later. errno is read directly after the
  // call, before anything can change it; a process out of descriptors gets EMFILE.
  UniqueFd fd(::fcntl(received.fileDescriptor(), F_DUPFD_CLOEXEC, 0));
  error = fd ? 0 : errno;
  return fd;
}

RawOpener MakeUDisksRawOpener(RawOpener direct) {
  return [direct = std::move(direct)](const std::string& source, int& error) -> std::unique_ptr<IByteSource> {
    std::unique_ptr<IByteSource> opened = direct(source, error);
    // Success and errors such as ENOENT go straight back; UDisks2 is asked only after a permission
    // refusal.
    if (opened || (error != EACCES && error != EPERM)) return opened;
    const int refused = error;

    const UDisksClient client;
    const std::optional<UDisksObjects> objects = client.GetManagedObjects();
    const UDisksBlock* block = objects ? objects->FindBlockByDevice(source) : nullptr;
    if (block == nullptr) return nullptr;
    int udisksError = 0;
    UniqueFd fd = client.OpenDeviceReadOnly(block->object, udisksError);
    // After a first EACCES, a descriptor gives 0, ECANCELED gives ECANCELED, and ENODEV gives
    // EACCES again, so the caller sees why the plain open failed.
    error = fd ? 0 : (udisksError == ECANCELED ? ECANCELED : refused);
    if (!fd) return nullptr;
    return std::make_unique<FdByteSource>(std::move(fd));
  };
}

}  // namespace flopdex
