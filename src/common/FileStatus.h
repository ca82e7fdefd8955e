#pragma once
// What the program asks the file system about one file, the same on every
// system: whether it is a regular file or a device, its size, and what tells
// it apart from every other file (device and inode on POSIX systems, volume
// serial number and file index on Windows). Implemented once per system
// (common/posix, common/windows); no system header reaches this one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace flopdex {

struct FileStatus {
  bool regular = false;
  bool blockDevice = false;
  std::uint64_t size = 0;
  std::uint64_t device = 0;       // the volume the file lies on
  std::uint64_t inode = 0;        // the file on that volume
  std::uint64_t deviceNumber = 0; // a block device's own number (0 otherwise)
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
};

// No value, with the system's error code in `error`, when the file cannot be
// queried (also when it does not exist). Links are followed.
std::optional<FileStatus> QueryFileStatus(const std::filesystem::path& path, int& error);

// Whether the file system holding `path` is mounted read-only.
bool OnReadOnlyFileSystem(const std::filesystem::path& path);

// Whether the existing file opens for reading and writing; `error` is the
// system's error code when it does not.
bool OpensForWriting(const std::filesystem::path& path, int& error);

// The system's text for an error code of this layer.
std::string SystemErrorText(int error);

}  // namespace flopdex
