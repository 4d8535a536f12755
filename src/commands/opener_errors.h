// The texts that the opener's commands fail with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvanel::commands {

// "Not allowed to open url <url>", then " with <program>" when one was named.
std::string url_not_allowed(std::string_view url, const std::optional<std::string>& with);
std::string path_not_allowed(std::string_view path, const std::optional<std::string>& with);
std::string no_parent_folder(std::string_view path);
// The operating system's I/O error: "<message> (os error <code>)".
std::string io_failure(std::string_view system_message, long code);

}  // namespace corvanel::commands
