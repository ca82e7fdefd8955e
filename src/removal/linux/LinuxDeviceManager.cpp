/*
 * Turns a volume into something removable and carries out one removal request on it. FUSE images
 * go straight to FuseRemoval; block and loop devices go through UDisks2, where the target id is
 * the object path of a drive or of a loop device. A request first unmounts all that belongs to the
 * target and only then powers off, ejects or detaches it, so a failed unmount ends the request
 * early. EjectDriveOnLinux hands this manager to EjectDriveFor, which makes the calls.
 */
#include "removal/linux/LinuxDeviceManager.h"

#include "platform/linux/UDisks2.h"

namespace flopdex {
namespace {

bool IsMounted(const UDisksBlock& block) { return block.hasFilesystem && !block.mountPoints.empty(); }

// Busy and Failed both become Refused, the result that is worth another try. NotAuthorized and
// Cancelled keep their own values, because asking again would only bother the user with the same
// question.
RemovalResult AsRemoval(UDisksResult result) {
  switch (result) {
    case UDisksResult::Ok:
      return RemovalResult::Removed;
    case UDisksResult::NotAuthorized:
      return RemovalResult::NotAuthorized;
    case UDisksResult::Cancelled:
      return RemovalResult::Cancelled;
    case UDisksResult::Busy:
    case UDisksResult::Failed:
      break;
  }
  return RemovalResult::Refused;
}

// Unmounts every mounted file system among the blocks that `belongs` picks;
// stops at the first call that fails.
template <typename Predicate>
UDisksResult UnmountAll(const UDisksClient& client, const UDisksObjects& objects, Predicate belongs) {
  for (const UDisksBlock& block : objects.blocks) {
    if (!belongs(block) || !IsMounted(block)) continue;
    const UDisksResult result = client.Unmount(block.object);
    // File systems unmounted before the failure stay unmounted. The next request reads the objects
    // again, and IsMounted then skips them.
    if (result != UDisksResult::Ok) return result;
  }
  return UDisksResult::Ok;
}

}  // namespace

std::optional<RemovalTarget> LinuxDeviceManager::FindDrive(const DriveInfo& volume) {
  if (volume.kind == SourceKind::FuseImage) return m_fuse.FindDrive(volume);
  if (volume.kind != SourceKind::BlockDevice && volume.kind != SourceKind::LoopDevice) return std::nullopt;

  const UDisksClient client;
  const std::optional<UDisksObjects> objects = client.GetManagedObjects();
  if (!objects) return std::nullopt;
  const UDisksBlock* block = objects->FindBlockByDevice(volume.source);
  if (block == nullptr) return std::nullopt;

  if (volume.kind == SourceKind::LoopDevice) {
    // A partition of a loop device belongs to the loop device holding its table.
    if (block->isLoop) return RemovalTarget{SourceKind::LoopDevice, block->object};
    // For a partition such as loop0p1, `partitionTable` is the object path of loop0, and that path
    // becomes the target. A block that is neither a loop device nor a partition of one gives no
    // target.
    const UDisksBlock* table = block->partitionTable.empty() ? nullptr : objects->FindBlock(block->partitionTable);
    if (table != nullptr && table->isLoop) return RemovalTarget{SourceKind::LoopDevice, table->object};
    return std::nullopt;
  }
  // UDisks2 writes "/" for a block device that has no drive, so it counts as empty here.
  if (block->drive.empty() || block->drive == "/" || objects->FindDrive(block->drive) == nullptr) return std::nullopt;
  return RemovalTarget{SourceKind::BlockDevice, block->drive};
}

RemovalResult LinuxDeviceManager::RequestRemoval(const RemovalTarget& target) {
  if (target.kind == SourceKind::FuseImage) return m_fuse.RequestRemoval(target);
  if (target.kind != SourceKind::BlockDevice && target.kind != SourceKind::LoopDevice) return RemovalResult::Refused;

  // The state is read afresh for every request: an earlier one may have
  // unmounted some of the file systems already.
  const UDisksClient client;
  const std::optional<UDisksObjects> objects = client.GetManagedObjects();
  if (!objects) return RemovalResult::Refused;

  if (target.kind == SourceKind::LoopDevice) {
    // Matches the loop device itself, when the file system lies directly on it, and each partition
    // whose table it holds.
    const UDisksResult unmounted = UnmountAll(client, *objects, [&](const UDisksBlock& block) {
      return block.object == target.id || block.partitionTable == target.id;
    });
    if (unmounted != UDisksResult::Ok) return AsRemoval(unmounted);
    return AsRemoval(client.DeleteLoop(target.id));
  }

  const UDisksDrive* drive = objects->FindDrive(target.id);
  // The drive may have gone since FindDrive named it.
  if (drive == nullptr) return RemovalResult::Refused;
  const UDisksResult unmounted =
      UnmountAll(client, *objects, [&](const UDisksBlock& block) { return block.drive == target.id; });
  // A drive with a file system still mounted must not lose power or its medium, so the first
  // failed unmount ends the request here.
  if (unmounted != UDisksResult::Ok) return AsRemoval(unmounted);
  return AsRemoval(drive->canPowerOff ? client.PowerOff(drive->object) : client.Eject(drive->object));
}

RemovalResult EjectDriveOnLinux(char letter, const DriveTable& drives, const Sleeper& sleep) {
  LinuxDeviceManager manager;
  return EjectDriveFor(letter, drives, manager, sleep);
}

}  // namespace flopdex
