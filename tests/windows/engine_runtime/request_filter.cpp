/*
 * Compiles URI wildcards into tokens and keeps a list of filters to test requests against. A
 * request passes the cheap tests first, its source kind against the filter's mask and then its
 * context, and only then is its URI walked through the tokens. The engine's words for resource
 * types and sources are turned into the SDK's values beforehand, so that both sides compare alike.
 * The list takes no lock of its own.
 */
#include "request_filter.h"

#include <algorithm>

namespace corvanel::engine_runtime {
namespace {

// The length of the UTF-8 sequence that starts with lead: '?' stands for a
// character, not a byte. A stray byte counts as one.
std::size_t sequence_length(unsigned char lead) {
  // 0xF5 and above fail this test and fall to the next, which gives them 1; continuation bytes and
  // 0xC0 or 0xC1 reach the last return.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

struct ResourceTypeContext {
  std::string_view type;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
};

// The protocol's resource types; a CORS preflight, a prefetch and what the
// SDK has no context for are "other".
constexpr ResourceTypeContext resource_type_contexts[] = {
    {"Document", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
    {"Stylesheet", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
    {"Image", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
    {"Media", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA},
    {"Font", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
    {"Script", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
    {"TextTrack", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK},
    {"XHR", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST},
    {"Fetch", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH},
    {"EventSource", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE},
    {"WebSocket", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET},
    {"Manifest", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST},
    {"SignedExchange", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE},
    {"Ping", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING},
    {"CSPViolationReport", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT},
};

// A range test, so it relies on ALL being the lowest value and OTHER the highest.
bool known_context(COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  return context >= COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL && context <= COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
}

}  // namespace

// The pattern a\*b** becomes the literals a, * and b and one any_run. A backslash before anything
// else, or at the very end, is a literal itself.
UriWildcard::UriWildcard(std::string_view pattern) : text_(pattern) {
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    const char c = pattern[at];
    if (c == '\\' && at + 1 < pattern.size() && (pattern[at + 1] == '*' || pattern[at + 1] == '?')) {
      tokens_.push_back({Token::literal, pattern[++at]});
    } else if (c == '*') {
      // A run of stars matches what one does.
      if (tokens_.empty() || tokens_.back().kind != Token::any_run) tokens_.push_back({Token::any_run, 0});
    } else if (c == '?') {
      tokens_.push_back({Token::any_one, 0});
    } else {
      tokens_.push_back({Token::literal, c});
    }
  }
}

bool UriWildcard::matches(std::string_view uri) const {
  // Greedy with one point to go back to, the last star: linear for the
  // patterns filters use, never exponential.
  std::size_t token = 0, at = 0;
  // An index past the last token means that no star has been met yet.
  std::size_t star_token = tokens_.size(), star_at = 0;
  while (at < uri.size()) {
    if (token < tokens_.size()) {
      const Token& current = tokens_[token];
      if (current.kind == Token::any_run) {
        // The star first stands for nothing, and matching goes on with the token after it.
        star_token = token++;
        star_at = at;
        continue;
      }
      if (current.kind == Token::any_one) {
        // A sequence cut off by the end of the URI counts as one character; without the limit, at
        // would pass the end and the final test would fail.
        at = std::min(uri.size(), at + sequence_length(static_cast<unsigned char>(uri[at])));
        ++token;
        continue;
      }
      if (current.byte == uri[at]) {
        ++at;
        ++token;
        continue;
      }
    }
    if (star_token == tokens_.size()) return false;
    // The last star takes one more character and the rest is tried again. With *b on "abb", b
    // fails at 0, matches at 1 with text left over, then matches at 2 and ends the URI.
    token = star_token + 1;
    at = star_at += sequence_length(static_cast<unsigned char>(uri[star_at]));
  }
  while (token < tokens_.size() && tokens_[token].kind == Token::any_run) ++token;
  return token == tokens_.size() && at == uri.size();
}

COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_of_resource_type(std::string_view resource_type) {
  // The comparison is exact, case included: "xhr" would be OTHER.
  for (const auto& known : resource_type_contexts) {
    if (known.type == resource_type) return known.context;
  }
  return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
}

COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kind_of(RequestSource source) {
  switch (source) {
    case RequestSource::shared_worker: return COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER;
    case RequestSource::service_worker: return COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER;
    case RequestSource::document: break;
  }
  return COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
}

HRESULT RequestFilters::add(std::string_view uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                            COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
  if (!known_context(context) || kinds == COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE) return E_INVALIDARG;
  // An equal filter is added again rather than merged, so two additions take two removals.
  filters_.push_back({UriWildcard(uri), context, static_cast<UINT32>(kinds)});
  return S_OK;
}

HRESULT RequestFilters::remove(std::string_view uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                               COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
  const auto removed = static_cast<UINT32>(kinds);
  for (auto filter = filters_.begin(); filter != filters_.end(); ++filter) {
    // The pattern is compared as it was written, not by what it matches: a* does not remove a**.
    if (filter->uri.text() != uri || filter->context != context || (filter->kinds & removed) == 0) continue;
    filter->kinds &= ~removed;
    // The erased iterator is not used again, as the function returns at once.
    if (filter->kinds == 0) filters_.erase(filter);
    return S_OK;
  }
  return E_INVALIDARG;
}

// One matching filter is enough, so their order does not change the answer; with no filters
// nothing matches.
bool RequestFilters::matches(std::string_view uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                             RequestSource source) const {
  const auto kind = static_cast<UINT32>(source_kind_of(source));
  for (const auto& filter : filters_) {
    if ((filter.kinds & kind) == 0) continue;
    if (filter.context != COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL && filter.context != context) continue;
    if (filter.uri.matches(uri)) return true;
  }
  return false;
}

}  // namespace corvanel::engine_runtime
