/*
 * Derives the locale name from the POSIX environment.
 */
#include "system/ui_language.h"

#include "system/locale_name.h"

namespace corvanel::system {

std::string ui_language(const Environment& environment) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto value = environment(name)) {
      if (auto locale = locale_name_from_posix(*value)) return *locale;
      // A variable that is present but does not convert ends the search.
      break;
    }
  }
  return std::string(fallback_locale_name);
}

}  // namespace corvanel::system
