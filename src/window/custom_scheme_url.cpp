#include "window/custom_scheme_url.h"

#include "common/url.h"

namespace corvanel::window {
namespace {

constexpr std::string_view localhost_suffix = ".localhost";
constexpr std::string_view scheme_words[] = {"http", "https"};

}  // namespace

std::vector<std::string> scheme_names(const WebViewOptions& options) {
  std::vector<std::string> names;
  for (const auto& [name, handler] : options.custom_schemes) names.push_back(name);
  return names;
}

std::string_view scheme_word(bool https_scheme) { return https_scheme ? "https" : "http"; }

std::optional<std::string> to_custom_scheme_url(std::string_view url, std::string_view scheme_name,
                                                bool https_scheme) {
  std::string prefix = std::string(scheme_word(https_scheme)) + "://" + std::string(scheme_name) + ".";
  if (!url.starts_with(prefix)) return std::nullopt;
  return std::string(scheme_name) + "://" + std::string(url.substr(prefix.size()));
}

std::string to_engine_url(std::string_view url, const std::vector<std::string>& scheme_names,
                          bool https_scheme) {
  for (const auto& name : scheme_names) {
    std::string prefix = name + "://";
    if (url.starts_with(prefix)) {
      return std::string(scheme_word(https_scheme)) + "://" + name + "." + std::string(url.substr(prefix.size()));
    }
  }
  return std::string(url);
}

std::optional<std::string> custom_scheme_of(std::string_view url, const std::vector<std::string>& scheme_names,
                                            bool https_scheme) {
  std::string word = std::string(scheme_word(https_scheme)) + "://";
  if (!url.starts_with(word)) return std::nullopt;
  std::string_view rest = url.substr(word.size());
  // The host ends at the first of these characters, so "bridge.localhost?a" gives
  // "bridge.localhost". With none of them, find_first_of returns npos and substr keeps the whole
  // rest.
  std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  for (const auto& name : scheme_names) {
    if (host == name + ".localhost") return name;
  }
  return std::nullopt;
}

bool names_scheme_host(std::string_view url, const std::vector<std::string>& scheme_names) {
  // Most addresses are told by this alone, without parsing them.
  if (url.find(localhost_suffix) == std::string_view::npos) return false;
  const auto parsed = parse_url(url);
  if (!parsed || !parsed->host || (parsed->scheme != "http" && parsed->scheme != "https")) return false;
  std::string_view host = *parsed->host;
  if (host.ends_with('.')) host.remove_suffix(1);
  if (!host.ends_with(localhost_suffix)) return false;
  host.remove_suffix(localhost_suffix.size());
  for (const auto& name : scheme_names) {
    if (host == name) return true;
  }
  return false;
}

std::vector<std::string> scheme_host_patterns(std::string_view scheme_name) {
  std::vector<std::string> patterns;
  const std::string host = std::string(scheme_name) + std::string(localhost_suffix);
  for (std::string_view word : scheme_words) {
    const std::string start = std::string(word) + "://";
    patterns.push_back(start + host + "/*");
    patterns.push_back(start + host + ":*");
    patterns.push_back(start + host + ".*");
    patterns.push_back(start + "*@" + host + "*");
  }
  return patterns;
}

}  // namespace corvanel::window
