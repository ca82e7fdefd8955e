/*
 * Finds a FUSE mount and asks the FUSE helper to unmount it. FindDrive checks the volume against
 * the current mount table and puts the mount point into the target; RequestRemoval hands that
 * target to the helper through RunWithoutShell, whose exit status alone decides between Removed
 * and Refused.
 */
#include "removal/linux/FuseRemoval.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/LinuxDrives.h"

extern char** environ;

namespace flopdex {

int RunWithoutShell(const std::vector<std::string>& argv, int& spawnError) {
  spawnError = 0;
  if (argv.empty()) {
    spawnError = EINVAL;
    return -1;
  }
  // The spawned program needs a null-terminated pointer array. The pointers borrow from `argv`,
  // which outlives the call.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    spawnError = ENOMEM;
    return -1;
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    spawnError = rc;
    return -1;
  }
  int status = 0;
  // A signal can interrupt the wait with EINTR; without another try the child would stay unreaped.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      spawnError = errno;
      return -1;
    }
  }
  // Death by signal gives -1 with `spawnError` still 0, which tells it from a failed start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<RemovalTarget> FuseRemoval::FindDrive(const DriveInfo& volume) const {
  if (volume.kind != SourceKind::FuseImage || volume.root.empty()) return std::nullopt;
  for (const MountEntry& entry : ReadMountInfo(m_systemRoot)) {
    // "fuse.fusefat" matches by its prefix, while "fuseblk" does not.
    const bool fuse = entry.fsType == "fuse" || entry.fsType.rfind("fuse.", 0) == 0;
    if (fuse && entry.mountPoint == volume.root.string() && entry.source == volume.source) {
      return RemovalTarget{SourceKind::FuseImage, entry.mountPoint};
    }
  }
  return std::nullopt;
}

RemovalResult FuseRemoval::RequestRemoval(const RemovalTarget& target) const {
  // Mount points from the mount table are absolute, so the argument can never
  // be taken for an option.
  if (target.kind != SourceKind::FuseImage || target.id.empty() || target.id.front() != '/') {
    return RemovalResult::Refused;
  }
  int spawnError = 0;
  int status = RunWithoutShell({"fusermount3", "-u", target.id}, spawnError);
  // Only a missing fusermount3 leads to the older helper; one that ran and failed is not repeated.
  if (status < 0 && spawnError == ENOENT) status = RunWithoutShell({"fusermount", "-u", target.id}, spawnError);
  return status == 0 ? RemovalResult::Removed : RemovalResult::Refused;
}

}  // namespace flopdex
