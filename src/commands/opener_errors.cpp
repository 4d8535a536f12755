/*
 * Builds the failure texts of the opener's commands; the URL and path refusals share one helper
 * and differ only in the noun.
 */
#include "commands/opener_errors.h"

namespace corvanel::commands {
namespace {

std::string not_allowed(std::string_view what, std::string_view target, const std::optional<std::string>& with) {
  std::string text = "Not allowed to open ";
  text.append(what).append(" ").append(target);
  // With the target "tel:1" and the program "dialer" the URL text ends in "url tel:1 with dialer";
  // without a program it stops after the target.
  if (with) text.append(" with ").append(*with);
  return text;
}

}  // namespace

std::string url_not_allowed(std::string_view url, const std::optional<std::string>& with) {
  return not_allowed("url", url, with);
}

std::string path_not_allowed(std::string_view path, const std::optional<std::string>& with) {
  return not_allowed("path", path, with);
}

std::string no_parent_folder(std::string_view path) { return "Path doesn't have a parent: " + std::string(path); }

std::string io_failure(std::string_view system_message, long code) {
  return std::string(system_message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace corvanel::commands
