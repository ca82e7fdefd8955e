#pragma once
// This system's error codes as the volume layer reports them (errno values on
// POSIX systems, GetLastError values on Windows), named here from the system's
// own headers: the faults the tests inject into byte sources, and the codes
// they expect in the diagnostics.

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <winerror.h>  // the codes alone, without the API (and its GetWindowText macro)
#else
#include <cerrno>
#endif

namespace flopdex::test {

#ifdef _WIN32
inline constexpr int kReadFault = ERROR_READ_FAULT;       // a read the device failed
inline constexpr int kSeekFault = ERROR_NEGATIVE_SEEK;    // a position that cannot be reached
inline constexpr int kEndOfData = ERROR_HANDLE_EOF;       // the source ends before the data
inline constexpr int kNotFound = ERROR_FILE_NOT_FOUND;    // nothing to open
inline constexpr int kNoDevice = ERROR_NOT_READY;         // no volume open for the drive
inline constexpr int kBrokenChain = ERROR_FILE_CORRUPT;   // a cluster chain that does not end
inline constexpr int kAccessDenied = ERROR_ACCESS_DENIED;  // raw access refused
inline constexpr int kNotPermitted = ERROR_PRIVILEGE_NOT_HELD;
inline constexpr int kCancelled = ERROR_CANCELLED;        // the user cancelled the request for permission
#else
inline constexpr int kReadFault = EIO;
inline constexpr int kSeekFault = EOVERFLOW;
inline constexpr int kEndOfData = EIO;
inline constexpr int kNotFound = ENOENT;
inline constexpr int kNoDevice = ENODEV;
inline constexpr int kBrokenChain = EIO;
inline constexpr int kAccessDenied = EACCES;
inline constexpr int kNotPermitted = EPERM;
inline constexpr int kCancelled = ECANCELED;
#endif

// The code as the diagnostics print it: upper-case hex digits, no prefix.
inline std::string Hex(int code) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(code));
  return text;
}

}  // namespace flopdex::test
