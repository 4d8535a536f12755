/*
 * Merges the nonces and hashes of a page into a Content-Security-Policy. Policy text is parsed
 * into an ordered list of directives; for each page a copy of that list is extended while the
 * placeholders in the HTML are replaced, and the result is written out as the header value. Page
 * and header come from the same run and must be served together, because the header names the
 * nonces put into that HTML.
 */
#include "content/content_policy.h"

#include <algorithm>
#include <array>

namespace corvanel::content {
namespace {

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Adds the directive with no sources when it is missing. Use the returned reference before another
// directive is added, as growing the list can invalidate it.
std::vector<std::string>& sources_of(ContentSecurityPolicy& policy, std::string_view name) {
  const auto found = std::ranges::find(policy.directives, name, &CspDirective::name);
  if (found != policy.directives.end()) return found->sources;
  return policy.directives.emplace_back(CspDirective{std::string(name), {}}).sources;
}

bool keeps(const KeepAssetPolicy& keep, std::string_view directive) {
  if (const bool* all = std::get_if<bool>(&keep)) return *all;
  const auto& names = std::get<std::vector<std::string>>(keep);
  return std::ranges::find(names, directive) != names.end();
}

Result<std::string> make_nonce(const RandomSource& random) {
  std::array<std::uint8_t, 8> bytes{};
  if (!random || !random(bytes)) return make_error(std::string(random_failure_text));
  std::uint64_t value = 0;
  // The first byte is the lowest: bytes 1, 2 and six zeros give 2 * 256 + 1, so the nonce is
  // "513".
  for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
  return std::to_string(value);
}

// Replaces the placeholder, first occurrence first, each with a nonce of its
// own; returns the nonces in that order.
Result<std::vector<std::string>> insert_nonces(std::string& html, std::string_view placeholder,
                                               const RandomSource& random) {
  std::vector<std::string> nonces;
  std::size_t at = 0;
  // The placeholder must not be empty, or find would match at every position and the loop would
  // never end.
  while ((at = html.find(placeholder, at)) != std::string::npos) {
    auto nonce = make_nonce(random);
    if (!nonce) return std::move(nonce).error();
    html.replace(at, placeholder.size(), *nonce);
    at += nonce->size();
    nonces.push_back(std::move(*nonce));
  }
  return nonces;
}

Result<void> police_directive(std::string& html, ContentSecurityPolicy& policy, std::string_view directive,
                              std::string_view placeholder, const std::vector<std::string>& hashes,
                              const RandomSource& random) {
  auto nonces = insert_nonces(html, placeholder, random);
  if (!nonces) return std::move(nonces).error();
  // With nothing to admit, the directive is neither created nor changed.
  if (nonces->empty() && hashes.empty()) return {};
  auto& sources = sources_of(policy, directive);
  // Without 'self', a directive created here would list just nonces and hashes, and the origin's
  // own files that match neither would be blocked.
  if (std::ranges::find(sources, "'self'") == sources.end()) sources.emplace_back("'self'");
  for (const auto& nonce : *nonces) sources.push_back("'nonce-" + nonce + "'");
  sources.insert(sources.end(), hashes.begin(), hashes.end());
  return {};
}

}  // namespace

ContentSecurityPolicy parse_content_policy(std::string_view text) {
  ContentSecurityPolicy policy;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    const std::string_view piece = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= piece.size()) {
      const std::size_t space = piece.find(' ', start);
      const std::string_view word = piece.substr(start, space == std::string_view::npos ? piece.npos : space - start);
      if (!word.empty()) words.emplace_back(word);
      if (space == std::string_view::npos) break;
      start = space + 1;
    }
    if (words.empty()) continue;
    // The first of two directives with the same name wins: "img-src a; img-src b" keeps a.
    if (std::ranges::find(policy.directives, words.front(), &CspDirective::name) != policy.directives.end()) continue;
    policy.directives.push_back({std::move(words.front()), std::vector<std::string>(words.begin() + 1, words.end())});
  }
  return policy;
}

std::string write_content_policy(const ContentSecurityPolicy& policy) {
  std::string out;
  for (const auto& [name, sources] : policy.directives) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& source : sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

Result<PolicedPage> apply_content_policy(std::string html, const ContentSecurityPolicy& configured,
                                         const KeepAssetPolicy& keep, const std::vector<CspHash>& hashes,
                                         const RandomSource& random) {
  // The configured policy is reused from page to page, so the sources are added to a copy;
  // otherwise the nonces of one page would pile up in the next header.
  ContentSecurityPolicy policy = configured;
  std::vector<std::string> script_hashes;
  std::vector<std::string> style_hashes;
  for (const auto& hash : hashes) {
    (hash.directive == HashDirective::script_src ? script_hashes : style_hashes).push_back(hash.source);
  }
  // A kept directive is skipped whole: its placeholders stay in the HTML and its hashes are left
  // out of the header.
  if (!keeps(keep, "script-src")) {
    if (auto done = police_directive(html, policy, "script-src", script_nonce_placeholder, script_hashes, random);
        !done) {
      return std::move(done).error();
    }
  }
  if (!keeps(keep, "style-src")) {
    if (auto done = police_directive(html, policy, "style-src", style_nonce_placeholder, style_hashes, random);
        !done) {
      return std::move(done).error();
    }
  }
  return PolicedPage{std::move(html), write_content_policy(policy)};
}

}  // namespace corvanel::content
