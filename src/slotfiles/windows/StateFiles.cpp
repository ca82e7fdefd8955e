/*
 * Finds the per-user state folder and replaces files in it through a temporary file that is
 * written, committed and closed before it is moved over the target.
 */
#include "slotfiles/StateFiles.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace flopdex {

std::filesystem::path UserStateFolder() {
  if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && local[0] != L'\0') {
    return std::filesystem::path(local) / L"Flopdex";
  }
  return {};
}

bool WriteFileDurably(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return false;
  const std::filesystem::path temporary = path.wstring() + L".tmp";
  // Binary mode keeps each newline byte as it is; text mode would write two bytes for it.
  const int fd = ::_wopen(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    // _write returns an int, so a chunk stays within 1 GiB: 2.5 GiB goes out as 1, 1 and 0.5.
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    const int n = ::_write(fd, bytes.data() + done, chunk);
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::_commit(fd) == 0;
  // The close stands first so that it runs even after a failed write; an open descriptor would
  // block the removal or the move below.
  ok = (::_close(fd) == 0) && ok;
  if (!ok) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  // MOVEFILE_WRITE_THROUGH returns once the rename is on the device.
  if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace flopdex
