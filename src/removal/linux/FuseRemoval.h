#pragma once
// Removal of a FAT image mounted in user space (fusefat and the like): the
// request is an unmount by the FUSE helper, `fusermount3 -u MOUNTPOINT` (or
// `fusermount -u MOUNTPOINT` where only FUSE 2 is installed), run without a
// shell with the mount point as one argument.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "removal/EjectDrive.h"

namespace flopdex {

// Runs a program found through PATH with its arguments (no shell), standard
// input from /dev/null, and waits for it. Returns its exit status, or -1 when
// it could not be started (then `spawnError` is the errno value) or ended by a
// signal.
int RunWithoutShell(const std::vector<std::string>& argv, int& spawnError);

class FuseRemoval {
 public:
  explicit FuseRemoval(std::filesystem::path systemRoot = "/") : m_systemRoot(std::move(systemRoot)) {}

  // The mount point, when the mount table still shows the image `volume.source`
  // mounted through FUSE at `volume.root`.
  std::optional<RemovalTarget> FindDrive(const DriveInfo& volume) const;
  // One unmount request: Removed when the helper succeeded, else Refused.
  RemovalResult RequestRemoval(const RemovalTarget& target) const;

 private:
  std::filesystem::path m_systemRoot;
};

}  // namespace flopdex
