// Through the C runtime's wide-character calls, which take UTF-16 paths and
// report failures by error number, as the C++ library's own file system
// calls do here, so the texts stay those that std::error_code gives.
#include <direct.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "system/files.h"
#include "system/wide_text.h"

namespace corvanel::system {
namespace {

Error errno_error(int number) { return make_error(std::generic_category().message(number)); }

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The length of the root name: a drive ("C:") or a server ("\\server").
std::size_t root_name_length(std::string_view path) {
  const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 2 && path[1] == ':' && is_letter(path[0])) return 2;
  if (path.size() > 2 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2])) {
    std::size_t end = 2;
    while (end < path.size() && !is_separator(path[end])) ++end;
    return end;
  }
  return 0;
}

bool stat_of(const std::string& path, struct _stat64& status) { return _wstat64(to_wide(path).c_str(), &status) == 0; }

// Closes the file however the read ends.
struct File {
  std::FILE* file;
  ~File() {
    if (file != nullptr) std::fclose(file);
  }
};

}  // namespace

bool path_exists(const std::string& path) {
  struct _stat64 status {};
  return stat_of(path, status);
}

bool is_folder(const std::string& path) {
  struct _stat64 status {};
  return stat_of(path, status) && (status.st_mode & _S_IFDIR) != 0;
}

Result<void> make_folders(const std::string& path) {
  if (path.empty() || is_folder(path)) return {};
  const std::size_t root = root_name_length(path);
  // Each prefix that ends before a separator after the root, then the whole
  // path.
  for (std::size_t end = root;; ++end) {
    end = std::min(path.size(), static_cast<std::size_t>(std::find_if(path.begin() + static_cast<std::ptrdiff_t>(end),
                                                                        path.end(), is_separator) -
                                                           path.begin()));
    const std::string prefix = path.substr(0, end);
    if (prefix.size() > root && !is_separator(prefix.back()) && !is_folder(prefix) &&
        _wmkdir(to_wide(prefix).c_str()) != 0 && errno != EEXIST) {
      return errno_error(errno);
    }
    if (end == path.size()) break;
  }
  return {};
}

Result<std::uint64_t> file_size(const std::string& path) {
  struct _stat64 status {};
  if (!stat_of(path, status)) return errno_error(errno);
  if ((status.st_mode & _S_IFDIR) != 0) return errno_error(EISDIR);
  return static_cast<std::uint64_t>(status.st_size);
}

Result<std::vector<std::uint8_t>> read_file(const std::string& path) {
  const File file{_wfopen(to_wide(path).c_str(), L"rb")};
  if (file.file == nullptr) return errno_error(errno);
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[64 * 1024];
  while (true) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.file);
    bytes.insert(bytes.end(), buffer, buffer + got);
    if (got < sizeof buffer) {
      if (std::ferror(file.file)) return errno_error(errno == 0 ? EIO : errno);
      break;
    }
  }
  return bytes;
}

std::string join_path(std::string_view folder, std::string_view name) {
  if (folder.empty() || root_name_length(name) > 0 || (!name.empty() && is_separator(name.front()))) {
    return std::string(name);
  }
  std::string joined(folder);
  if (!is_separator(joined.back())) joined += '\\';
  joined += name;
  return joined;
}

std::optional<std::string> parent_folder(std::string_view path) {
  // As std::filesystem reads a Windows path: a root name, a root directory
  // (separators), then names; a trailing separator ends in an empty name.
  const std::size_t name = root_name_length(path);
  std::size_t root = name;
  while (root < path.size() && is_separator(path[root])) ++root;
  if (root == path.size()) return std::nullopt;
  std::size_t end = path.size();
  if (!is_separator(path.back())) {
    while (end > root && !is_separator(path[end - 1])) --end;
  }
  while (end > root && is_separator(path[end - 1])) --end;
  // The library gives a server's lone share ("\\server\share") the server
  // name alone as its parent, without the separator it keeps after a drive.
  if (end == root && name > 2) end = name;
  return std::string(path.substr(0, end));
}

}  // namespace corvanel::system
