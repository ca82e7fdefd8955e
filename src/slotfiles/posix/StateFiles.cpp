/*
 * Finds the per-user state folder from the environment and replaces files in it by way of a
 * flushed temporary file. WriteFileDurably relies on WriteAll for the content and on SyncFolder
 * for the directory entry that the rename changes.
 */
#include "slotfiles/StateFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "common/posix/UniqueFd.h"

namespace flopdex {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that moves nothing counts as a failure, since repeating it could loop forever.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool SyncFolder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd && ::fsync(fd.Get()) == 0;
}

}  // namespace

std::filesystem::path UserStateFolder() {
  // A relative or empty value is passed over, so the folder never depends on the current
  // directory.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    return std::filesystem::path(state) / "flopdex";
  }
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    return std::filesystem::path(home) / ".local" / "state" / "flopdex";
  }
  return {};
}

bool WriteFileDurably(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return false;
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd) return false;
    // The content must reach the device before the rename, or a crash could leave the final name
    // on an incomplete file. Close is checked too, because it can report a late write error.
    if (!WriteAll(fd.Get(), bytes) || ::fsync(fd.Get()) != 0 || !fd.Close()) {
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return SyncFolder(path.parent_path());
}

}  // namespace flopdex
