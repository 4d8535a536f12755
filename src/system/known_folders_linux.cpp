/*
 * Maps folder names to paths by the XDG base-directory variables and the user-dirs.dirs file. find
 * picks the rule for a folder and returns nothing when it has no answer; known_folder turns that,
 * or an empty path, into an error. Variables are read through the lookup passed in, while the
 * executable's folder and the current directory come from the system. The mapping does not check
 * that a folder exists.
 */
#include "system/known_folders.h"


#include <filesystem>
#include <fstream>

namespace corvanel::system {
namespace {

std::optional<std::string> absolute_variable(const Environment& environment, std::string_view name) {
  // The base-directory rules ignore relative values.
  if (auto value = environment(name); value && value->starts_with('/')) return value;
  return std::nullopt;
}

// A folder of ~/.config/user-dirs.dirs ("XDG_DESKTOP_DIR="$HOME/Desktop""),
// else $HOME/<fallback>.
std::optional<std::string> user_dir(const Environment& environment, std::string_view key, std::string_view fallback) {
  // HOME is needed for the fallback and for expanding "$HOME" in the file, so without it there is
  // no answer even when XDG_CONFIG_HOME is set.
  auto home = environment("HOME");
  if (!home) return std::nullopt;
  std::string config = absolute_variable(environment, "XDG_CONFIG_HOME").value_or(*home + "/.config");
  std::ifstream file(config + "/user-dirs.dirs");
  std::string line;
  const std::string prefix = std::string(key) + "=\"";
  // If the file cannot be opened, the first getline fails and the fallback below is used.
  while (std::getline(file, line)) {
    if (!line.starts_with(prefix) || !line.ends_with('"')) continue;
    // Takes the text between the quotes: XDG_DESKTOP_DIR="$HOME/Desktop" has 31 characters and a
    // prefix of 17, which leaves 13. A line that stops at the opening quote wraps the count,
    // substr clamps it, and the value comes out empty.
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    // substr(5) drops "$HOME" itself, so with HOME set to "/home/u" the value becomes
    // "/home/u/Desktop".
    if (value.starts_with("$HOME")) value = *home + value.substr(5);
    // The first absolute value wins; an empty or relative one is passed over and the search goes
    // on.
    if (value.starts_with('/')) return value;
  }
  return *home + "/" + std::string(fallback);
}

std::optional<std::string> under_home(const Environment& environment, std::string_view variable,
                                      std::string_view fallback) {
  // A relative variable falls through to HOME just as an unset one does.
  if (auto value = absolute_variable(environment, variable)) return value;
  if (auto home = environment("HOME")) return *home + "/" + std::string(fallback);
  return std::nullopt;
}

std::optional<std::string> find(KnownFolder folder, const Environment& environment) {
  switch (folder) {
    case KnownFolder::home: return environment("HOME");
    case KnownFolder::desktop: return user_dir(environment, "XDG_DESKTOP_DIR", "Desktop");
    case KnownFolder::document: return user_dir(environment, "XDG_DOCUMENTS_DIR", "Documents");
    case KnownFolder::download: return user_dir(environment, "XDG_DOWNLOAD_DIR", "Downloads");
    case KnownFolder::picture: return user_dir(environment, "XDG_PICTURES_DIR", "Pictures");
    case KnownFolder::audio: return user_dir(environment, "XDG_MUSIC_DIR", "Music");
    case KnownFolder::video: return user_dir(environment, "XDG_VIDEOS_DIR", "Videos");
    case KnownFolder::public_share: return user_dir(environment, "XDG_PUBLICSHARE_DIR", "Public");
    case KnownFolder::templates: return user_dir(environment, "XDG_TEMPLATES_DIR", "Templates");
    case KnownFolder::font: {
      // Fonts have no variable of their own here; the path is derived from the data folder, by
      // default $HOME/.local/share/fonts.
      auto data = under_home(environment, "XDG_DATA_HOME", ".local/share");
      return data ? std::optional(*data + "/fonts") : std::nullopt;
    }
    case KnownFolder::config: return under_home(environment, "XDG_CONFIG_HOME", ".config");
    case KnownFolder::data:
    case KnownFolder::local_data: return under_home(environment, "XDG_DATA_HOME", ".local/share");
    case KnownFolder::cache: return under_home(environment, "XDG_CACHE_HOME", ".cache");
    // No fallback is built for this one: an unset or relative variable ends as an error in
    // known_folder.
    case KnownFolder::runtime: return absolute_variable(environment, "XDG_RUNTIME_DIR");
    case KnownFolder::temp: return absolute_variable(environment, "TMPDIR").value_or("/tmp");
    case KnownFolder::executable: {
      std::error_code error;
      auto self = std::filesystem::read_symlink("/proc/self/exe", error);
      if (error) return std::nullopt;
      return self.parent_path().string();
    }
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> known_folder(KnownFolder folder, const Environment& environment) {
  auto found = find(folder, environment);
  // process_environment never yields an empty value, but another lookup passed in may return one
  // for HOME.
  if (!found || found->empty()) return make_error("the folder is not available on this system");
  return *found;
}

Result<std::string> current_directory() {
  std::error_code error;
  auto path = std::filesystem::current_path(error);
  if (error) return make_error("the current directory is not available: " + error.message());
  return path.string();
}

}  // namespace corvanel::system
