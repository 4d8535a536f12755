/*
 * Answers file and folder questions with POSIX calls and turns errno into Result errors. The
 * checks built on stat follow symbolic links, so a link to a folder counts as a folder. Joining
 * and splitting paths work on the text alone and do not touch the disk.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "system/files.h"

namespace corvanel::system {
namespace {

Error errno_error(int number) { return make_error(std::generic_category().message(number)); }

// Closes the descriptor however the read ends.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool path_exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

bool is_folder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

Result<void> make_folders(const std::string& path) {
  if (path.empty() || is_folder(path)) return {};
  // Each prefix that ends before a separator, then the whole path.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    // EEXIST is accepted because someone else may create the folder between the check and mkdir. A
    // plain file in mid-path passes here too, and the next mkdir then reports that it is not a
    // directory.
    if (!prefix.empty() && prefix.back() != '/' && !is_folder(prefix) && ::mkdir(prefix.c_str(), 0777) != 0 &&
        errno != EEXIST) {
      return errno_error(errno);
    }
    if (end == std::string::npos) break;
  }
  return {};
}

Result<std::uint64_t> file_size(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return errno_error(errno);
  if (S_ISDIR(status.st_mode)) return errno_error(EISDIR);
  return static_cast<std::uint64_t>(status.st_size);
}

Result<std::vector<std::uint8_t>> read_file(const std::string& path) {
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return errno_error(errno);
  struct stat status {};
  if (::fstat(file.fd, &status) != 0) return errno_error(errno);
  if (S_ISDIR(status.st_mode)) return errno_error(EISDIR);
  std::vector<std::uint8_t> bytes;
  // The size is only a hint: files under /proc often report 0, so the loop reads until read
  // returns 0.
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  std::uint8_t buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno_error(errno);
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

std::string join_path(std::string_view folder, std::string_view name) {
  if (folder.empty() || name.starts_with('/')) return std::string(name);
  std::string joined(folder);
  if (!joined.ends_with('/')) joined += '/';
  joined += name;
  return joined;
}

std::optional<std::string> parent_folder(std::string_view path) {
  // As std::filesystem reads a path: a root directory (the leading
  // separators), then names; a trailing separator ends in an empty name.
  const std::size_t root = std::min(path.find_first_not_of('/'), path.size());
  if (root == path.size()) return std::nullopt;
  // "/a/b/" gives "/a/b", because only the empty last name is dropped, and "/a" gives "/". For "a"
  // rfind finds nothing, npos + 1 wraps to 0, and the parent is an empty string.
  std::size_t end = path.ends_with('/') ? path.size() : path.rfind('/') + 1;
  while (end > root && path[end - 1] == '/') --end;
  return std::string(path.substr(0, end));
}

}  // namespace corvanel::system
