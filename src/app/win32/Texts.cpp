/*
 * Chooses between English and German and answers lookups from one static table. InstallWindowTexts
 * refills the table and points the core's translator at WinTr. An empty table stands for English,
 * because WinTr hands back its input when it finds no entry.
 */
#include "app/win32/Texts.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "common/Translate.h"

namespace flopdex {
namespace {

struct Entry {
  const char* context;
  const char16_t* source;
  const char16_t* translation;
};

constexpr Entry kGerman[] = {
#include "flopdex_de.inc"
};

using Table = std::map<std::pair<std::string, std::u16string_view>, std::u16string_view, std::less<>>;

Table& Active() {
  static Table table;
  return table;
}

bool WantsGerman() {
  // A non-empty FLOPDEX_LANG decides alone: "de_AT" gives German, "fr" gives English even on a
  // German system.
  if (const char* lang = std::getenv("FLOPDEX_LANG"); lang != nullptr && *lang != '\0') {
    return std::strncmp(lang, "de", 2) == 0;
  }
  return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_GERMAN;
}

}  // namespace

std::u16string WinTr(const char* context, std::u16string_view english) {
  const Table& table = Active();
  const auto found = table.find(std::make_pair(std::string(context), english));
  return found == table.end() ? std::u16string(english) : std::u16string(found->second);
}

std::string InstallWindowTexts() {
  Table& table = Active();
  table.clear();
  if (!WantsGerman()) {
    SetTextTranslator({});
    return "en";
  }
  // Source and translation are stored as views of the literals in kGerman, which live as long as
  // the program. For a repeated key the first entry stays.
  for (const Entry& e : kGerman) table.emplace(std::make_pair(std::string(e.context), std::u16string_view(e.source)), e.translation);
  SetTextTranslator([](const char* context, std::u16string_view text) { return WinTr(context, text); });
  return "de";
}

}  // namespace flopdex
