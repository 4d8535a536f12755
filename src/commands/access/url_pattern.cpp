/*
 * Cuts a URL pattern into six parts, compiles the parts that were given into wildcard patterns,
 * and later tests a parsed URL part by part. The scheme is cut from the front, then the fragment
 * and the query from the back, and what remains splits into host, port and path. A part left unset
 * accepts every value, so compile decides what a pattern constrains and matches only combines the
 * answers.
 */
#include "commands/access/url_pattern.h"

#include <tuple>

namespace corvanel::commands {
namespace {

Result<std::optional<WildcardPattern>> component(std::string_view text, std::string_view whole) {
  // Only "*" is a wildcard here; "?", "[" and ":" (a named group) mean other
  // things in URL patterns.
  for (char c : text) {
    if (c == '(' || c == ')' || c == '{' || c == '}' || c == '+' || c == '\\' || c == '?' || c == '[' || c == ':' ||
        c == ']') {
      return make_error("unsupported URL pattern syntax in " + std::string(whole));
    }
  }
  auto compiled = WildcardPattern::compile(text);
  if (!compiled) return std::move(compiled).error();
  return std::optional<WildcardPattern>(std::move(*compiled));
}

bool matches_optional(const std::optional<WildcardPattern>& pattern, std::string_view value) {
  return !pattern || pattern->matches(value);
}

}  // namespace

Result<UrlPattern> UrlPattern::compile(std::string_view pattern) {
  UrlPattern out;
  out.text_ = std::string(pattern);
  const std::size_t scheme_end = pattern.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) {
    return make_error("URL pattern must begin with a scheme and \"://\": " + std::string(pattern));
  }
  std::string_view rest = pattern.substr(scheme_end + 3);

  std::string_view fragment;
  bool has_fragment = false;
  // The fragment goes first, so a '?' after the '#' stays in the fragment and is not taken for the
  // start of a query.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
    has_fragment = true;
  }
  // The query begins at the first '?' after the authority's first '/'.
  std::string_view query;
  bool has_query = false;
  const std::size_t path_start = rest.find('/');
  if (const std::size_t question = rest.find('?', path_start == std::string_view::npos ? 0 : path_start);
      question != std::string_view::npos) {
    query = rest.substr(question + 1);
    rest = rest.substr(0, question);
    has_query = true;
  }
  // path_start is still a valid index although rest was shortened, because the search for '?'
  // began there and could only cut behind it.
  std::string_view authority = rest.substr(0, path_start);
  std::string_view path = path_start == std::string_view::npos ? std::string_view{} : rest.substr(path_start);
  if (authority.find('@') != std::string_view::npos || authority.empty() || authority.front() == '[') {
    return make_error("unsupported URL pattern syntax in " + std::string(pattern));
  }
  std::string_view host = authority;
  std::string_view port;
  // Splits at the first colon. In "host:1:2" the port text is "1:2", which component then refuses
  // because of its ':'.
  if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }

  for (auto [slot, text, given] : {std::tuple{&out.scheme_, pattern.substr(0, scheme_end), true},
                                   std::tuple{&out.host_, host, true},
                                   std::tuple{&out.port_, port, true},
                                   std::tuple{&out.path_, path, !path.empty()},
                                   std::tuple{&out.query_, query, has_query},
                                   std::tuple{&out.fragment_, fragment, has_fragment}}) {
    if (!given) continue;  // an omitted path, query or fragment matches anything
    auto compiled = component(text, pattern);
    if (!compiled) return std::move(compiled).error();
    *slot = std::move(*compiled);
  }
  return out;
}

bool UrlPattern::matches(const Url& url) const {
  // A URL without a port is compared as empty text, the same text that compile uses for a pattern
  // without one.
  const std::string port = url.port ? std::to_string(*url.port) : std::string();
  return matches_optional(scheme_, url.scheme) && matches_optional(host_, url.host.value_or("")) &&
         matches_optional(port_, port) && matches_optional(path_, url.path) &&
         matches_optional(query_, url.query.value_or("")) && matches_optional(fragment_, url.fragment.value_or(""));
}

}  // namespace corvanel::commands
