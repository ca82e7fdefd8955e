#pragma once
// The per-user state folder of this program on the computer (never on a
// stick) and durable writes into it: the journal of table saves and the
// backups of earlier tables live there. Implemented once per system
// (slotfiles/posix, slotfiles/windows).

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace flopdex {

// $XDG_STATE_HOME/flopdex, else ~/.local/state/flopdex (POSIX systems);
// %LOCALAPPDATA%\Flopdex on Windows. Empty when no home folder is known.
std::filesystem::path UserStateFolder();

// Writes `bytes` to `path` through a temporary file beside it, flushes it to
// the device, renames it into place and flushes the folder, so that the file
// is either absent or whole after a crash. Creates the folders. False when a
// step failed (the file is then absent or as it was).
bool WriteFileDurably(const std::filesystem::path& path, std::string_view bytes);

}  // namespace flopdex
