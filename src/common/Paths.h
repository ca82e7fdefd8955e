#pragma once
// File-system paths and UTF-8 text. A path is always built from UTF-16
// (std::filesystem::path from std::u16string), never from 8-bit text: on
// Windows 8-bit text would be read in the ANSI code page, so "Über Spiel.adf"
// would name another file. Paths go back to UTF-8 the same way.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/Text.h"

namespace flopdex {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::filesystem::path(Utf8ToWide(utf8)); }
inline std::filesystem::path PathFromWide(std::u16string_view wide) { return std::filesystem::path(std::u16string(wide)); }
inline std::string PathToUtf8(const std::filesystem::path& path) { return WideToUtf8(path.u16string()); }

// A path as text for the user: on Windows its own UTF-16; on POSIX systems
// its bytes read as UTF-8, where bytes that are no UTF-8 become U+FFFD
// instead of failing the conversion.
inline std::u16string PathToWide(const std::filesystem::path& path) {
#ifdef _WIN32
  return path.u16string();
#else
  return Utf8ToWide(path.string());
#endif
}

}  // namespace flopdex
