/*
 * Converts 32-bit integers to UTF-16 decimals and back. The formatters build on each other except
 * for the padded index, which assembles its digits itself; the parser reports no errors and gives
 * a clamped value or 0 instead.
 */
#include "common/Numbers.h"

#include <cstdio>
#include <limits>

#include "common/Text.h"

namespace flopdex {

std::u16string FormatInt32(std::int32_t value) {
  return Widen(std::to_string(value));
}

// 0xFFFFFFFF comes out as "-1".
std::u16string FormatAsInt32(std::uint32_t value) {
  return FormatInt32(static_cast<std::int32_t>(value));
}

std::u16string FormatIndex3(std::int32_t value) {
  // The width of "%03d" includes the sign, so -5 gives "-05".
  if (value < 0) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%03d", static_cast<int>(value));
    return Widen(buffer);
  }
  // By hand: a scan numbers tens of thousands of rows.
  char16_t digits[10];
  // Digits are collected lowest first, padded and then reversed: 7 is stored as 7, 0, 0 and reads
  // "007". Ten places hold the largest value, 2147483647.
  std::size_t n = 0;
  auto rest = static_cast<std::uint32_t>(value);
  do {
    digits[n++] = static_cast<char16_t>(u'0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  while (n < 3) digits[n++] = u'0';
  std::u16string text(n, u'0');
  for (std::size_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  return text;
}

std::int32_t ParseLenientInt32(std::u16string_view text) {
  std::size_t i = 0;
  // White space as the C library's isspace sees it in the "C" locale.
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  std::int64_t magnitude = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    // From at most 2147483648 one more step reaches at most 21474836489, so 64 bits suffice for
    // input of any length.
    if (magnitude <= kMax + 1) {  // past this the result is clamped anyway
      magnitude = magnitude * 10 + (text[i] - u'0');
    }
    ++i;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > kMax) return static_cast<std::int32_t>(kMax);
  if (value < kMin) return static_cast<std::int32_t>(kMin);
  return static_cast<std::int32_t>(value);
}

}  // namespace flopdex
