/*
 * Looks texts up through one process-wide translator and fills values into patterns, with one
 * template serving both UTF-16 and UTF-8.
 */
#include "common/Translate.h"

namespace flopdex {
namespace {

// A local static is built on first use, so the translator exists even if it is asked for while
// other globals are being set up.
TextTranslator& Installed() {
  static TextTranslator translator;
  return translator;
}

}  // namespace

void SetTextTranslator(TextTranslator translator) { Installed() = std::move(translator); }

std::u16string Translate(const char* context, std::u16string_view text) {
  const TextTranslator& translator = Installed();
  return translator ? translator(context, text) : std::u16string(text);
}

namespace {

template <typename Char>
std::basic_string<Char> Format(std::basic_string_view<Char> pattern,
                               std::initializer_list<std::basic_string_view<Char>> values) {
  std::basic_string<Char> out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == Char('%') && i + 1 < pattern.size()) {
      const Char next = pattern[i + 1];
      // An index of values.size() means no placeholder, and the '%' is kept: with two values, %3
      // stays as written. One digit is read, so %12 is the first value followed by "2".
      std::size_t index = values.size();
      if (next == Char('s')) index = 0;
      if (next >= Char('1') && next <= Char('9')) index = static_cast<std::size_t>(next - Char('1'));
      if (index < values.size()) {
        // Inserted values are not scanned again, so a file name containing "%1" appears unchanged.
        out += values.begin()[index];
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

}  // namespace

std::u16string FormatText(std::u16string_view pattern, std::initializer_list<std::u16string_view> values) {
  return Format(pattern, values);
}

std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> values) {
  return Format(pattern, values);
}

}  // namespace flopdex
