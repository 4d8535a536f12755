/*
 * Reads a dark or light preference out of text the caller has already fetched: a portal reply, a
 * theme name or a GTK settings file. Nothing is kept between calls, and an empty optional means
 * that the text does not decide, which lets a caller try its next source.
 */
#include "system/desktop_theme.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace corvanel::system {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, which a plain char can hold.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trimmed(std::string_view text) {
  // Trimming the carriage return lets files with CRLF line ends match too.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<bool> portal_prefers_dark(std::string_view reply) {
  constexpr std::string_view type = "uint32 ";
  const auto at = reply.find(type);
  // Also refuses a reply that ends right after the type, so rest is never empty below.
  if (at == std::string_view::npos || at + type.size() >= reply.size()) return std::nullopt;
  const std::string_view rest = reply.substr(at + type.size());
  // A second digit means another number: "uint32 12" gives nothing, while "uint32 1>>" reads as 1.
  if (rest.size() > 1 && std::isdigit(static_cast<unsigned char>(rest[1]))) return std::nullopt;
  if (rest.front() == '1') return true;
  if (rest.front() == '2') return false;
  return std::nullopt;
}

bool theme_name_is_dark(std::string_view name) { return lower(name).find("dark") != std::string::npos; }

std::optional<bool> gtk_settings_prefer_dark(std::string_view ini) {
  std::optional<bool> prefer_dark;
  std::optional<bool> theme_name;
  bool in_settings = false;
  while (!ini.empty()) {
    const auto end = ini.find('\n');
    const std::string_view line = trimmed(ini.substr(0, end));
    // A last line without a newline is still read; ini then becomes empty and the loop ends.
    ini = end == std::string_view::npos ? std::string_view{} : ini.substr(end + 1);
    if (line.starts_with('[')) {
      in_settings = line == "[Settings]";
      continue;
    }
    const auto equals = line.find('=');
    if (!in_settings || equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string value = lower(trimmed(line.substr(equals + 1)));
    if (key == "gtk-application-prefer-dark-theme") {
      // A later valid entry replaces an earlier one; an unknown value leaves it as it was.
      if (value == "1" || value == "true") prefer_dark = true;
      if (value == "0" || value == "false") prefer_dark = false;
    } else if (key == "gtk-theme-name" && !value.empty()) {
      theme_name = theme_name_is_dark(value);
    }
  }
  // A dark theme is dark whatever the switch says; a light theme is what the
  // switch makes of it.
  if (theme_name == true) return true;
  // Theme "Adwaita" with switch 1 gives true, and without a switch false.
  return prefer_dark ? prefer_dark : theme_name;
}

}  // namespace corvanel::system
