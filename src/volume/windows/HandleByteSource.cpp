#include "volume/windows/HandleByteSource.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>

#include "common/Text.h"

namespace flopdex {

int SystemErrorCode(VolumeFault fault) {
  switch (fault) {
    case VolumeFault::EndOfData:
      return ERROR_HANDLE_EOF;
    case VolumeFault::InvalidArgument:
      return ERROR_INVALID_PARAMETER;
    case VolumeFault::NoSource:
      return ERROR_INVALID_HANDLE;
    case VolumeFault::NoDevice:
      return ERROR_NOT_READY;
    case VolumeFault::NotFound:
      return ERROR_FILE_NOT_FOUND;
    case VolumeFault::BrokenChain:
      return ERROR_FILE_CORRUPT;
  }
  return ERROR_READ_FAULT;
}

OpenFailure ClassifyOpenError(int error) {
  if (error == ERROR_ACCESS_DENIED || error == ERROR_PRIVILEGE_NOT_HELD) return OpenFailure::Refused;
  if (error == ERROR_CANCELLED) return OpenFailure::Cancelled;
  return OpenFailure::Other;
}

bool IsVolumePath(const std::u16string& source) {
  return source.size() == 6 && source.compare(0, 4, u"\\\\.\\") == 0 &&
         ((source[4] >= u'A' && source[4] <= u'Z') || (source[4] >= u'a' && source[4] <= u'z')) && source[5] == u':';
}

HandleByteSource::HandleByteSource(void* handle, bool volume) : m_handle(handle), m_volume(volume) {
  if (m_volume) {
    GET_LENGTH_INFORMATION length{};
    DWORD returned = 0;
    if (::DeviceIoControl(m_handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned,
                          nullptr)) {
      m_size = static_cast<std::uint64_t>(length.Length.QuadPart);
    }
  } else {
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(m_handle, &size)) m_size = static_cast<std::uint64_t>(size.QuadPart);
  }
}

HandleByteSource::~HandleByteSource() {
  if (m_locked) {
    DWORD returned = 0;
    ::DeviceIoControl(m_handle, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
  }
  ::CloseHandle(m_handle);
}

ReadStatus HandleByteSource::ReadExactly(std::uint64_t offset, void* buffer, std::size_t length, int& error) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length - done, std::size_t(1) << 30));
    OVERLAPPED at{};
    const std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    if (!::ReadFile(m_handle, out + done, chunk, &got, &at)) {
      error = static_cast<int>(::GetLastError());
      return error == ERROR_NEGATIVE_SEEK ? ReadStatus::SeekFailed : ReadStatus::ReadFailed;
    }
    if (got == 0) {
      error = SystemErrorCode(VolumeFault::EndOfData);
      return ReadStatus::ReadFailed;
    }
    done += got;
  }
  return ReadStatus::Ok;
}

ReadStatus HandleByteSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) {
  if (length == 0) return ReadStatus::Ok;
  const std::uint64_t unit = m_volume ? std::max<std::uint32_t>(m_alignment, 512) : 1;
  if (offset % unit == 0 && length % unit == 0) return ReadExactly(offset, buffer, length, error);
  // The sectors around the bytes asked for, then the bytes themselves.
  ++m_unalignedReads;
  const std::uint64_t first = offset / unit * unit;
  const std::uint64_t end = (offset + length + unit - 1) / unit * unit;
  std::vector<unsigned char> sectors(static_cast<std::size_t>(end - first));
  const ReadStatus status = ReadExactly(first, sectors.data(), sectors.size(), error);
  if (status != ReadStatus::Ok) return status;
  std::memcpy(buffer, sectors.data() + (offset - first), length);
  return ReadStatus::Ok;
}

std::optional<std::uint32_t> HandleByteSource::LogicalSectorSize(int& error) {
  error = 0;
  if (!m_volume) return std::nullopt;
  DISK_GEOMETRY_EX geometry{};
  DWORD returned = 0;
  if (!::DeviceIoControl(m_handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry,
                         &returned, nullptr) ||
      geometry.Geometry.BytesPerSector == 0) {
    // Some volumes (and wine's drives) answer no geometry: the boot sector's
    // own field stands in, as for an image file.
    return std::nullopt;
  }
  m_alignment = geometry.Geometry.BytesPerSector;
  return geometry.Geometry.BytesPerSector;
}

bool HandleByteSource::PrepareForRawReads(const std::filesystem::path&, int& error) {
  error = 0;
  if (!m_volume) return true;
  // Locked first, so that no other program writes between the dismount and
  // the reads; the lock holds until the handle is closed.
  DWORD returned = 0;
  if (!::DeviceIoControl(m_handle, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr)) {
    error = static_cast<int>(::GetLastError());
    return false;
  }
  m_locked = true;
  // Locking a FAT volume has its file system write out what it holds, and the
  // lock keeps every other writer out while the volume is read; the dismount
  // makes the system read the volume afresh afterwards. A volume that cannot
  // be dismounted (wine's drives backed by an image file refuse it) is read
  // under the lock alone.
  if (!::DeviceIoControl(m_handle, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr)) {
    m_dismountError = static_cast<int>(::GetLastError());
  }
  return true;
}

std::unique_ptr<IByteSource> OpenByteSource(const std::string& source, int& error) {
  const std::u16string wide = Utf8ToWide(source);
  const bool volume = IsVolumePath(wide);
  // A volume is shared for reading and writing: the file system that has it
  // mounted holds it open for writing until the dismount.
  const HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = static_cast<int>(::GetLastError());
    return nullptr;
  }
  error = 0;
  return std::make_unique<HandleByteSource>(handle, volume);
}

}  // namespace flopdex
