#pragma once
// Text conversions. Inside the program every text is UTF-16 (std::u16string),
// as the list cells, long names and slot rows are. Two outside encodings meet it:
//  - "ANSI" 8-bit text (8.3 names, names stored in the slot files): Windows-1252,
//    so that slot files stay byte-identical to those written on Western Windows
//    systems. A character with no mapping becomes '?'.
//  - UTF-8 for standard output, file-system paths and Qt.

#include <string>
#include <string_view>

namespace flopdex {

// Windows-1252 bytes to UTF-16. Every byte maps to one code unit; the five
// bytes that Windows-1252 leaves undefined map to the C1 control of the same value.
std::u16string AnsiToWide(std::string_view bytes);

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

}  // namespace flopdex
