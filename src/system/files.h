// Files and folders named by UTF-8 paths, through the system's own calls
// (files_linux.cpp, files_win.cpp) rather than the C++ library's path and
// stream types, whose locale and conversion machinery would otherwise be
// linked into the executable. Failures carry the C library's text for the
// error number ("Not a directory"), as std::error_code::message gives it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace corvanel::system {

// Makes the folder and every missing parent. Succeeds quietly when the path
// exists already, whatever it is; callers that need a folder ask is_folder.
Result<void> make_folders(const std::string& path);

bool path_exists(const std::string& path);
bool is_folder(const std::string& path);

// The size in bytes of the file at path.
Result<std::uint64_t> file_size(const std::string& path);
// The whole contents of the file at path.
Result<std::vector<std::uint8_t>> read_file(const std::string& path);

// name under folder, with the system's separator between them; name alone
// when it is absolute, or when folder is empty.
std::string join_path(std::string_view folder, std::string_view name);

// The folder that holds path ("/a/b" gives "/a", "C:\a" gives "C:\"), or
// nothing for a path that is only a root ("/", "C:\") or empty.
std::optional<std::string> parent_folder(std::string_view path);

}  // namespace corvanel::system
