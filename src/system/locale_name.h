// Locale names as the web view's Language option takes them: a language,
// optionally "-" and a region ("en-US", "de"), at most 32 characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvanel::system {

inline constexpr std::string_view fallback_locale_name = "en-US";
inline constexpr std::size_t max_locale_name_length = 32;

// "de_AT.UTF-8@euro" -> "de-AT"; nullopt for "C", "POSIX" and forms that are
// not a locale name.
std::optional<std::string> locale_name_from_posix(std::string_view posix);

}  // namespace corvanel::system
