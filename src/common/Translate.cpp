/*
 * Holds one process-wide translator and fills values into translated patterns. A text goes through
 * the translator if one is installed, else it comes back as it is. Formatting is a separate step
 * after that, so values never reach the translator.
 */
#include "common/Translate.h"

namespace flopdex {
namespace {

// Built on first use, so a call during static initialisation finds an empty translator rather than
// an unconstructed one.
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
  std::size_t size = pattern.size();
  for (const auto value : values) size += value.size();
  std::basic_string<Char> out;
  out.reserve(size);
  // The text between the markers in one piece each (a tooltip for each of
  // 999 slots is made at once).
  std::size_t from = 0;
  for (std::size_t at = pattern.find(Char('%')); at != pattern.npos && at + 1 < pattern.size();
       at = pattern.find(Char('%'), at + 1)) {
    const Char next = pattern[at + 1];
    std::size_t index = values.size();
    if (next == Char('s')) index = 0;
    if (next >= Char('1') && next <= Char('9')) index = static_cast<std::size_t>(next - Char('1'));
    // A '%' without a value stays in the text: `from` is not moved, so the next piece copies it
    // too. With two values "%3" is kept; "%10" is value 1 followed by "0".
    if (index >= values.size()) continue;
    out.append(pattern.substr(from, at - from));
    out.append(values.begin()[index]);
    from = at + 2;
    ++at;
  }
  out.append(pattern.substr(from));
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
