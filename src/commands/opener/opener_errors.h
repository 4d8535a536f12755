// The texts that the opener's commands fail with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "system/shell.h"

namespace corvanel::commands {

// "Not allowed to open url <url>", then " with <program>" when one was named.
std::string url_not_allowed(std::string_view url, const std::optional<std::string>& with);
std::string path_not_allowed(std::string_view path, const std::optional<std::string>& with);
std::string no_parent_folder(std::string_view path);
// What a page is told when the shell fails: the system's own texts for its
// errors, ours for what the shell refused or a program that failed.
Error shell_failure(const system::ShellError& error);

}  // namespace corvanel::commands
