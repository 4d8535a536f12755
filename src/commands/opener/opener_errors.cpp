/*
 * Builds the messages for opener requests that are turned down or fail. The refusal texts share
 * one helper, while shell_failure picks the wording by the error's kind.
 */
#include "commands/opener/opener_errors.h"

#include "system/error_text.h"

namespace corvanel::commands {
namespace {

// With "url", "x:y" and program "app" this gives "Not allowed to open url x:y with app"; without a
// program the last part is left out.
std::string not_allowed(std::string_view what, std::string_view target, const std::optional<std::string>& with) {
  std::string text = "Not allowed to open ";
  text.append(what).append(" ").append(target);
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

// detail plays a different part by kind, such as the target in a refusal or the subject of "failed
// with exit status 2".
Error shell_failure(const system::ShellError& error) {
  using Kind = system::ShellError::Kind;
  switch (error.kind) {
    case Kind::refused_target:
      return make_error("cannot open " + error.detail);
    case Kind::no_program:
      return make_error("no program named");
    case Kind::io:
      return make_error(system::os_error_text(error.detail, error.code));
    case Kind::com:
      return make_error(system::com_error_text(error.detail, static_cast<std::int32_t>(error.code)));
    case Kind::exit_status:
      return make_error(error.detail + " failed with exit status " + std::to_string(error.code));
  }
  // Reached only by a kind outside the cases above.
  return make_error(error.detail);
}

}  // namespace corvanel::commands
