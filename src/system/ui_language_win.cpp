/*
 * Asks Windows for the user's display language and turns its identifier into a UTF-8 locale name
 * of bounded length.
 */
#include <windows.h>

#include "system/locale_name.h"
#include "system/ui_language.h"
#include "system/wide_text.h"

namespace corvanel::system {

std::string ui_language(const Environment&) {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  const int length = LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, LOCALE_ALLOW_NEUTRAL_NAMES);
  // The length counts the terminating null: "en-US" gives 6, an empty name 1 and a failure 0.
  if (length <= 1) return std::string(fallback_locale_name);
  std::string text = to_utf8(std::wstring_view(name, static_cast<std::size_t>(length - 1)));
  if (text.size() > max_locale_name_length) text.resize(max_locale_name_length);
  return text;
}

}  // namespace corvanel::system
