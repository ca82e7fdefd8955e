#pragma once
// The D-Bus names of the system's disk manager (UDisks2) and of the standard
// interfaces it is read through, shared by its calls and the drive watcher.

#include <QString>

namespace flopdex::udisks {

inline const QString kService = QStringLiteral("org.freedesktop.UDisks2");
inline const QString kManagerPath = QStringLiteral("/org/freedesktop/UDisks2");
inline const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
inline const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
inline const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
inline const QString kLoop = QStringLiteral("org.freedesktop.UDisks2.Loop");
inline const QString kPartition = QStringLiteral("org.freedesktop.UDisks2.Partition");

}  // namespace flopdex::udisks
