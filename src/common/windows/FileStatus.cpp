/*
 * Answers questions about files through Win32 calls in the terms of a Unix file status: device,
 * inode, size and time. A file or folder is opened just long enough to read its information; a raw
 * volume name is answered from that volume's root folder instead. Both report the volume serial
 * number as the device, so the two results can be compared. Failures come back as GetLastError
 * codes, which SystemErrorText turns into words.
 */
#include "common/FileStatus.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "common/Text.h"

namespace flopdex {
namespace {

std::wstring Wide(const std::filesystem::path& path) { return path.wstring(); }

// 100-nanosecond intervals since 1601 to seconds and nanoseconds since 1970.
void UnixTime(const FILETIME& time, std::int64_t& seconds, std::int64_t& nanoseconds) {
  const std::int64_t ticks = (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  const std::int64_t since1970 = ticks - 116444736000000000LL;
  // 15000000 ticks after 1970 give 1 second and 5000000 * 100 = 500000000 nanoseconds.
  seconds = since1970 / 10000000;
  nanoseconds = (since1970 % 10000000) * 100;
}

// The file's or folder's information. Opened without access rights: enough
// for it, and allowed while others have the file open.
std::optional<BY_HANDLE_FILE_INFORMATION> HandleInformation(const std::wstring& path, int& error) {
  // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW refuses to open a folder, and the root folders
  // that VolumeStatus asks for would fail.
  const HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = static_cast<int>(::GetLastError());
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(file, &info) != 0;
  // Read before CloseHandle, which may set another last error.
  if (!ok) error = static_cast<int>(::GetLastError());
  ::CloseHandle(file);
  if (!ok) return std::nullopt;
  error = 0;
  return info;
}

// "\\.\E:", the raw volume of a drive letter: a block device whose number is
// the serial number of the volume mounted at E:\ (its root folder's), which
// every file on that volume reports as its volume.
std::optional<FileStatus> VolumeStatus(const std::wstring& path, int& error) {
  // "\\.\E:" gives "E:" and, with the backslash, "E:\". Without it "E:" would mean the current
  // folder on that drive.
  const auto info = HandleInformation(path.substr(4, 2) + L"\\", error);
  if (!info) return std::nullopt;
  FileStatus status;
  status.blockDevice = true;
  status.deviceNumber = info->dwVolumeSerialNumber;
  return status;
}

bool IsVolumePath(const std::wstring& path) {
  // Exactly six characters, so "\\.\E:\" with a trailing backslash is treated as an ordinary path.
  return path.size() == 6 && path.compare(0, 4, L"\\\\.\\") == 0 && path[5] == L':' &&
         ((path[4] >= L'A' && path[4] <= L'Z') || (path[4] >= L'a' && path[4] <= L'z'));
}

}  // namespace

std::optional<FileStatus> QueryFileStatus(const std::filesystem::path& path, int& error) {
  if (IsVolumePath(Wide(path))) return VolumeStatus(Wide(path), error);
  const auto found = HandleInformation(Wide(path), error);
  if (!found) return std::nullopt;
  const BY_HANDLE_FILE_INFORMATION& info = *found;
  FileStatus status;
  status.regular = (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status.device = info.dwVolumeSerialNumber;
  // The file index is unique only within its volume, so it identifies a file together with
  // `device`.
  status.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  UnixTime(info.ftLastWriteTime, status.modifiedSeconds, status.modifiedNanoseconds);
  return status;
}

// False also when the volume cannot be queried, so false does not prove that writing works.
bool OnReadOnlyFileSystem(const std::filesystem::path& path) {
  const std::filesystem::path root = path.root_path();
  DWORD flags = 0;
  if (!::GetVolumeInformationW(Wide(root).c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) return false;
  return (flags & FILE_READ_ONLY_VOLUME) != 0;
}

bool OpensForWriting(const std::filesystem::path& path, int& error) {
  // A trial open: OPEN_EXISTING neither creates nor empties the file, and nothing is written. It
  // also fails while another program holds the file without sharing write access.
  const HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = static_cast<int>(::GetLastError());
    return false;
  }
  ::CloseHandle(file);
  error = 0;
  return true;
}

std::string SystemErrorText(int error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores the address of its own buffer in `text`, hence the
  // cast; LocalFree releases it. IGNORE_INSERTS leaves markers such as %1 alone, as no values are
  // passed for them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string wide;
  if (length != 0 && text != nullptr) wide.assign(reinterpret_cast<const char16_t*>(text), length);
  if (text != nullptr) ::LocalFree(text);
  // System messages usually end in a full stop and a line break, which would disturb a sentence
  // built around them. If nothing is left, the number is shown, as in "Error 5".
  while (!wide.empty() && (wide.back() == u'\n' || wide.back() == u'\r' || wide.back() == u' ' || wide.back() == u'.')) {
    wide.pop_back();
  }
  if (wide.empty()) return "Error " + std::to_string(error);
  return WideToUtf8(wide);
}

}  // namespace flopdex
