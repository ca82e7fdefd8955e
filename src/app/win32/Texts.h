#pragma once
// The Win32 window's texts in the user's language: the tables that
// cmake/ts-to-table.py makes of translations/flopdex_LANG.ts at build time,
// looked up by context and English text as Qt's translator does. The window
// is German when the user's interface language is (GetUserDefaultUILanguage),
// or when FLOPDEX_LANG says "de"; else English.

#include <string>
#include <string_view>

namespace flopdex {

// Installs the translator of the core's texts (SetTextTranslator) for the
// chosen language. Returns the language's code ("de", or "en").
std::string InstallWindowTexts();

// A text of the window in the chosen language.
std::u16string WinTr(const char* context, std::u16string_view english);

// The contexts of the Qt window whose texts the Win32 window shares.
inline constexpr char kWindowContext[] = "flopdex::CFlopdexDlg";
inline constexpr char kAboutContext[] = "flopdex::CAboutDlg";
inline constexpr char kTemplateContext[] = "DialogTemplate";
inline constexpr char kObjectContext[] = "QObject";

}  // namespace flopdex
