#pragma once
// The window's texts in the user's language, without a toolkit in the core.
//
// A text the window shows is written in the core as
//   FLOPDEX_TR("Flopdex", "Changes saved to flash drive.")
// which is the English text itself (a char16_t literal); lupdate is told that
// FLOPDEX_TR is a spelling of QT_TRANSLATE_NOOP(context, text) and collects it
// into the translation files. Where the text reaches the user, the core asks
// Tr(text): the window installs a translator that looks the text up in its
// context (QCoreApplication::translate); without one (flopdex-cli, the core's
// tests) every text stays English. Data (file names, paths, cells from the
// stick) never goes through Tr.
//
// Texts with values name them %1, %2, ... (or %s for a single one), so that a
// translation may put them anywhere: translate the pattern, then FormatText.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

// The English text as a char16_t literal; the context is for lupdate only.
#define FLOPDEX_TR(context, text) u"" text

namespace flopdex {

// The context of the core's texts in the translation files.
inline constexpr char kCoreTextContext[] = "Flopdex";

// Context (UTF-8) and English text in, the text in the user's language out.
using TextTranslator = std::function<std::u16string(const char* context, std::u16string_view text)>;

// Installs the translator (an empty one: English texts). Set once at start-up.
void SetTextTranslator(TextTranslator translator);

// The text in the user's language.
std::u16string Translate(const char* context, std::u16string_view text);
inline std::u16string Tr(std::u16string_view text) { return Translate(kCoreTextContext, text); }

// `pattern` with %1, %2, ... replaced by the values in order (%s stands for
// the first value); other '%' are kept.
std::u16string FormatText(std::u16string_view pattern, std::initializer_list<std::u16string_view> values);
// The same for UTF-8 texts.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace flopdex
