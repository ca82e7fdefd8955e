/*
 * Converts between UTF-16, UTF-8 and Windows-1252, escapes characters for terminals and compares
 * names. The two UTF-8 converters share the pattern of finding one code point and passing it to an
 * append helper; the helpers check nothing, so surrogates and values out of range must be filtered
 * out before. Conversions do not fail but put '?' or U+FFFD where a character cannot be carried
 * over. No function keeps state between calls.
 */
#include "common/Text.h"

#include <cstdio>

#include <array>
#include <cstdint>

namespace flopdex {
namespace {

// Code points of bytes 0x80..0x9F in Windows-1252. The undefined bytes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their own value, as Windows does.
constexpr std::array<char16_t, 32> kHighC1 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Below 0x80 and from 0xA0 to 0xFF both encodings agree; other units are searched for in kHighC1,
// where the index gives the byte: U+20AC is at 0 and becomes 0x80. Each byte decoded by
// AppendAnsiAsWide therefore comes back unchanged.
char ByteFor(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
    return static_cast<char>(unit);
  }
  for (std::size_t i = 0; i < kHighC1.size(); ++i) {
    if (kHighC1[i] == unit) {
      return static_cast<char>(0x80 + i);
    }
  }
  return '?';
}

// The lead byte carries the top bits and each further byte six more: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // The 20 bits left after the subtraction are split in two halves: U+1F600 leaves 0xF600, which
    // gives 0xD800 + 0x3D and 0xDC00 + 0x200, so D83D DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

}  // namespace

std::u16string AnsiToWide(std::string_view bytes) {
  std::u16string out;
  AppendAnsiAsWide(bytes, out);
  return out;
}

void AppendAnsiAsWide(std::string_view bytes, std::u16string& out) {
  const std::size_t at = out.size();
  out.resize(at + bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A plain char may be negative from 0x80 up and would then miss the table's range.
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[at + i] = (b >= 0x80 && b < 0xA0) ? kHighC1[b - 0x80] : static_cast<char16_t>(b);
  }
}

std::string WideToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    out += ByteFor(unit);
  }
  return out;
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsSurrogatePairAt(text, i)) {
      // The reverse of AppendUtf16: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      const char32_t cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      AppendUtf8(out, cp);
      ++i;
    } else if (IsSurrogate(unit)) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

bool IsUnsafeForTerminal(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

namespace {

void AppendEscape(std::string& out, char32_t c) {
  char buffer[16];
  if (c < 0x100) {
    std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(c));
  } else {
    std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
  }
  out += buffer;
}

}  // namespace

void AppendTerminalSafe(std::string& out, std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of safe ASCII are copied as they are.
    std::size_t end = i;
    while (end < text.size() && text[end] >= 0x20 && text[end] < 0x7F) ++end;
    if (end != i) {
      const std::size_t at = out.size();
      out.resize(at + (end - i));
      for (char* to = out.data() + at; i < end; ++i) *to++ = static_cast<char>(text[i]);
    }
    if (i == text.size()) break;
    if (!IsSurrogate(text[i]) && !IsUnsafeForTerminal(text[i])) {
      AppendUtf8(out, text[i]);  // a character of the Basic Multilingual Plane, no surrogate
      ++i;
      continue;
    }
    // A pair must reach WideToUtf8 whole, since each half alone would become U+FFFD. A lone
    // surrogate takes the same branch and does become U+FFFD.
    const std::size_t units = IsSurrogatePairAt(text, i) ? 2 : 1;
    if (units == 1 && IsUnsafeForTerminal(text[i])) {
      AppendEscape(out, text[i]);
    } else {
      out += WideToUtf8(text.substr(i, units));
    }
    i += units;
  }
}

std::string TerminalSafe(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendTerminalSafe(out, text);
  return out;
}

std::string TerminalSafeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The three excluded lead bytes begin the non-ASCII characters that IsUnsafeForTerminal names:
    // C2 the C1 controls, E2 those from U+200E to U+2069, D8 the one at U+061C. A character added
    // there with another lead byte would pass here unescaped unless that byte is excluded too.
    if (b == '\n' || b == '\t' || (b >= 0x20 && b != 0x7F && b != 0xC2 && b != 0xE2 && b != 0xD8)) {
      out += text[i];
      continue;
    }
    if (b < 0x80) {
      AppendEscape(out, b);
      continue;
    }
    // Multi-byte sequences that may encode an unsafe character.
    std::size_t length = b == 0xE2 ? 3 : 2;
    if (i + length > text.size()) {
      out += text[i];
      continue;
    }
    const std::u16string decoded = Utf8ToWide(text.substr(i, length));
    if (decoded.size() == 1 && IsUnsafeForTerminal(decoded[0])) {
      AppendEscape(out, decoded[0]);
      // The loop's own step accounts for the lead byte, so only the rest of the sequence is
      // skipped here.
      i += length - 1;
    } else {
      // Only the lead byte is copied; continuation bytes (0x80 to 0xBF) pass the first test in
      // their own turns.
      out += text[i];
    }
  }
  return out;
}

std::u16string Utf8ToWide(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      // `minimum` is the smallest code point that needs this length. C0 80 decodes to 0, which is
      // below 0x80, and is refused as an overlong form.
      extra = 1, cp = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2, cp = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3, cp = b0 & 0x07, minimum = 0x10000;
    } else {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    // The last continuation byte must lie inside the text, so the loop below can index without a
    // check of its own.
    bool ok = i + static_cast<std::size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) {
        ok = false;
      } else {
        cp = (cp << 6) | (b & 0x3F);
      }
    }
    if (!ok || cp < minimum || cp > 0x10FFFF || IsSurrogate(cp)) {
      out += u'\uFFFD';
      // One byte is skipped, not the whole expected sequence, so that a good character after a
      // broken lead byte survives: C3 41 gives U+FFFD and then "A".
      ++i;
      continue;
    }
    AppendUtf16(out, cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::u16string Widen(std::string_view ascii) {
  // Each char is converted by value, which is right for ASCII only: where char is signed, the byte
  // 0xE4 would become 0xFFE4.
  return std::u16string(ascii.begin(), ascii.end());
}

namespace {

template <typename Char>
bool EqualsFolded(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::u16string AsciiLower(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = AsciiLower(c);
  return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) { return EqualsFolded(a, b); }
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) { return EqualsFolded(a, b); }

// Walks both texts in step, taking a pair of digit runs as one unit wherever both sides have a
// digit, and otherwise comparing single folded units. The digits are never turned into a number,
// so a run of any length is compared without overflow.
int CompareNatural(std::u16string_view a, std::u16string_view b) {
  auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  int zerosTie = 0;  // fewer leading zeros first, when nothing else differs
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t zi = i, zj = j;
      while (zi < a.size() && a[zi] == u'0') ++zi;
      while (zj < b.size() && b[zj] == u'0') ++zj;
      std::size_t ei = zi, ej = zj;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      // With leading zeros gone, the longer run is the larger number: 2 has one digit and 10 has
      // two. Only runs of equal length need the digit by digit comparison.
      if (ei - zi != ej - zj) return ei - zi < ej - zj ? -1 : 1;
      for (std::size_t k = 0; k < ei - zi; ++k) {
        if (a[zi + k] != b[zj + k]) return a[zi + k] < b[zj + k] ? -1 : 1;
      }
      // The first run that differs in zeros decides the tie: "a01b2" sorts after "a1b02".
      if (zerosTie == 0 && zi - i != zj - j) zerosTie = zi - i < zj - j ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    const char16_t x = AsciiLower(a[i]), y = AsciiLower(b[j]);
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  // A text that ends first sorts first, ahead of the zeros tie: "a01" comes before "a1b".
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  return zerosTie;
}

}  // namespace flopdex
