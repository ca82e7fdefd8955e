/*
 * Turns mount table wake-ups and UDisks2 bus signals into one delayed callback. Impl's constructor
 * sets up both sources, and either may be missing without stopping the other. What arrives from
 * them ends in Changed, which restarts a single-shot timer, and the timer's timeout runs the
 * callback in the event loop.
 */
#include "platform/linux/DriveWatcher.h"

#include <fcntl.h>

#include <QDBusConnection>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include "common/posix/UniqueFd.h"
#include "platform/linux/UDisksNames.h"

namespace flopdex {

using namespace udisks;

// The receiver of the bus signals; QtDBus delivers them to slots only.
class DriveWatcher::Impl final : public QObject {
  Q_OBJECT

 public:
  Impl(std::function<void()> changed, const std::filesystem::path& mountInfo) : m_changed(std::move(changed)) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
      if (m_changed) m_changed();
    });

    m_mountInfo.Reset(::open(mountInfo.c_str(), O_RDONLY | O_CLOEXEC));
    if (m_mountInfo) {
      // Only the exception condition: the file is always readable.
      m_notifier = std::make_unique<QSocketNotifier>(m_mountInfo.Get(), QSocketNotifier::Exception);
      connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { Changed(); });
    }

    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
      // True only when all three subscriptions succeed; the chain stops at the first that fails.
      // The empty path in the last one matches any object.
      m_udisks = bus.connect(kService, kManagerPath, kObjectManager, QStringLiteral("InterfacesAdded"), this,
                             SLOT(OnInterfacesChanged())) &&
                 bus.connect(kService, kManagerPath, kObjectManager, QStringLiteral("InterfacesRemoved"), this,
                             SLOT(OnInterfacesChanged())) &&
                 bus.connect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
                             SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList)));
    }
  }

  bool WatchesMounts() const { return m_notifier != nullptr; }
  bool WatchesUDisks() const { return m_udisks; }

 private slots:
  void OnInterfacesChanged() { Changed(); }
  void OnPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated) {
    if (interface != kFilesystem) return;
    const QString mountPoints = QStringLiteral("MountPoints");
    // A service may announce a changed property by name only, without its value, so both lists are
    // searched.
    if (changed.contains(mountPoints) || invalidated.contains(mountPoints)) Changed();
  }

 private:
  // Starting a running timer restarts it: signals at 0, 100 and 200 ms give one call at 350 ms.
  void Changed() { m_settle.start(); }

  std::function<void()> m_changed;
  QTimer m_settle;
  UniqueFd m_mountInfo;
  // Declared after the descriptor, so it is destroyed first and does not watch a closed one.
  std::unique_ptr<QSocketNotifier> m_notifier;
  bool m_udisks = false;
};

DriveWatcher::DriveWatcher(std::function<void()> changed, const std::filesystem::path& mountInfo)
    : m_impl(std::make_unique<Impl>(std::move(changed), mountInfo)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
DriveWatcher::~DriveWatcher() = default;

bool DriveWatcher::WatchesMounts() const { return m_impl->WatchesMounts(); }
bool DriveWatcher::WatchesUDisks() const { return m_impl->WatchesUDisks(); }

}  // namespace flopdex

#include "DriveWatcher.moc"
