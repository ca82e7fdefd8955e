#pragma once
// JSON strings for flopdex-cli's --json output. Besides what JSON requires
// (quotes, backslashes, C0 controls), every character that must not reach a
// terminal raw is written as \uHHHH, so a document is safe to print.

#include <cstdio>
#include <string>
#include <string_view>

#include "common/Text.h"

namespace flopdex {

inline std::string JsonString(std::u16string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'"') {
      out += "\\\"";
    } else if (c == u'\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (IsSurrogatePairAt(text, i)) {
      out += WideToUtf8(text.substr(i, 2));
      ++i;
    } else if (IsUnsafeForTerminal(c) || IsSurrogate(c)) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      out += buffer;
    } else {
      out += WideToUtf8(text.substr(i, 1));
    }
  }
  out += '"';
  return out;
}

inline std::string JsonString(std::string_view utf8) { return JsonString(Utf8ToWide(utf8)); }
inline std::string JsonString(const char* utf8) { return JsonString(std::string_view(utf8)); }
inline std::string JsonString(const std::string& utf8) { return JsonString(std::string_view(utf8)); }

}  // namespace flopdex
