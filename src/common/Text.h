#pragma once
// Text conversions. Inside the program every text is UTF-16 (std::u16string),
// as the list cells, long names and slot rows are. Two outside encodings meet it:
//  - "ANSI" 8-bit text (8.3 names, names stored in the slot files): Windows-1252,
//    so that slot files stay byte-identical to those written on Western Windows
//    systems. A character with no mapping becomes '?'.
//  - UTF-8 for standard output, file-system paths and Qt.

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace flopdex {

// Windows-1252 bytes to UTF-16. Every byte maps to one code unit; the five
// bytes that Windows-1252 leaves undefined map to the C1 control of the same value.
std::u16string AnsiToWide(std::string_view bytes);
// The same, appended to `out`.
void AppendAnsiAsWide(std::string_view bytes, std::u16string& out);

// UTF-16 to Windows-1252. Each code unit becomes one byte; a unit without a
// Windows-1252 byte (a surrogate, CJK, ...) becomes '?'.
std::string WideToAnsi(std::u16string_view text);

// UTF-16 to UTF-8. Unpaired surrogates become U+FFFD.
std::string WideToUtf8(std::u16string_view text);

// UTF-8 to UTF-16. Malformed sequences become U+FFFD.
std::u16string Utf8ToWide(std::string_view text);

// Characters that must not reach a terminal as they are: C0 controls, DEL,
// C1 controls (a terminal takes U+009B as the start of an escape sequence),
// the line and paragraph separators and the bidirectional controls (which
// reorder what the terminal shows).
bool IsUnsafeForTerminal(char32_t c);

// UTF-8 of `text` appended to `out`, each unsafe character written as \xHH
// (below U+0100) or \uHHHH. Backslashes stay as they are.
void AppendTerminalSafe(std::string& out, std::u16string_view text);
std::string TerminalSafe(std::u16string_view text);

// The same over UTF-8 text (diagnostics, messages), keeping line feeds and
// TABs: each
// unsafe byte or C1 sequence becomes \xHH.
std::string TerminalSafeUtf8(std::string_view text);

// Plain ASCII literal to UTF-16, for program texts written in source.
std::u16string Widen(std::string_view ascii);

// UTF-16 surrogates: any unit of the range, and a high one at `at` followed by
// a low one (the two units of one character).
constexpr bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
constexpr bool IsSurrogatePairAt(std::u16string_view text, std::size_t at) {
  return at + 1 < text.size() && text[at] >= 0xD800 && text[at] <= 0xDBFF && text[at + 1] >= 0xDC00 &&
         text[at + 1] <= 0xDFFF;
}

// ASCII letters in one case, every other unit as it is: the letter-case rule of
// FAT names, drive letters and the slot files' names.
template <typename Char>
  requires std::same_as<Char, char> || std::same_as<Char, char16_t>
constexpr Char AsciiLower(Char c) {
  return (c >= Char('A') && c <= Char('Z')) ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}
template <typename Char>
  requires std::same_as<Char, char> || std::same_as<Char, char16_t>
constexpr Char AsciiUpper(Char c) {
  return (c >= Char('a') && c <= Char('z')) ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);
std::u16string AsciiLower(std::u16string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);
// Natural order of names: runs of ASCII digits compare by value ("Disk 2"
// before "Disk 10"; leading zeros only break ties), other characters by code
// unit with ASCII letters case folded. Negative, zero or positive.
int CompareNatural(std::u16string_view a, std::u16string_view b);

}  // namespace flopdex
