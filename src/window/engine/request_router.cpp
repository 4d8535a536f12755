#include "window/engine/request_router.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "common/json.h"
#include "common/json_writer.h"
#include "common/log.h"
#include "window/bad_request_answer.h"
#include "window/custom_scheme_url.h"
#include "window/engine/base64.h"

namespace corvanel::window::engine {
namespace {

constexpr std::string_view log_target = "corvanel::engine";

// A missing key and a value that is not a string both give the fallback. The view points into the
// parsed message, so whatever must outlive the event is copied first.
std::string_view string_or(Element element, std::string_view key, std::string_view fallback = {}) {
  std::string_view value;
  if (element[key].get(value) != simdjson::SUCCESS) return fallback;
  return value;
}

void append_pattern(json::Writer& out, std::string_view url_pattern, std::string_view resource_type = {},
                    std::string_view stage = "Request") {
  out.begin_object().key("urlPattern").value(url_pattern);
  if (!resource_type.empty()) out.key("resourceType").value(resource_type);
  out.key("requestStage").value(stage).end_object();
}

}  // namespace

RequestRouter::RequestRouter(DevToolsConnection& connection, std::shared_ptr<LoopHandle> loop,
                             const std::map<std::string, SchemeHandler>& intercepted_origins)
    : connection_(connection), loop_(std::move(loop)), intercepted_origins_(intercepted_origins) {}

std::string RequestRouter::fetch_patterns(const std::vector<const WebViewOptions*>& webviews) {
  json::Writer out;
  out.begin_object().key("patterns").begin_array();
  std::vector<std::string> seen;
  auto add_once = [&](std::string pattern) {
    for (const auto& known : seen) {
      if (known == pattern) return;
    }
    append_pattern(out, pattern);
    seen.push_back(std::move(pattern));
  };
  for (const auto* options : webviews) {
    for (const auto& name : scheme_names(*options)) {
      if (std::find(known_scheme_names_.begin(), known_scheme_names_.end(), name) == known_scheme_names_.end()) {
        known_scheme_names_.push_back(name);
      }
      // Every form of the scheme's host, not only the one served: the router
      // fails the others rather than let them reach the loopback address.
      for (auto& pattern : scheme_host_patterns(name)) add_once(std::move(pattern));
    }
  }
  for (const auto& [origin, handler] : intercepted_origins_) add_once(origin + "/*");
  // Every document, so that the navigation hook is asked before it loads,
  // and again when its response or its failure arrives, so that a main
  // document that could not be reached can be replaced (the engine layer
  // answers those pauses itself).
  append_pattern(out, "*", "Document");
  append_pattern(out, "*", "Document", "Response");
  out.end_array().end_object();
  return std::move(out).take();
}

// Any part that cannot be carried over faithfully makes the whole conversion an error, so a
// handler never sees a request with a truncated body or a lost header. Absent headers are accepted
// as none.
Result<http::Request> RequestRouter::convert(Element request) {
  http::Request converted;
  std::string_view method;
  std::string_view url;
  if (request["method"].get(method) != simdjson::SUCCESS || method.empty()) return make_error("request without a method");
  if (request["url"].get(url) != simdjson::SUCCESS || url.empty()) return make_error("request without a URL");
  converted.method = std::string(method);
  converted.uri = std::string(url);

  simdjson::dom::object headers;
  if (request["headers"].get(headers) == simdjson::SUCCESS) {
    for (auto field : headers) {
      std::string_view value;
      if (field.value.get(value) != simdjson::SUCCESS) return make_error("header value is not a string");
      // The engine joins repeated headers with newlines.
      std::size_t start = 0;
      // For "a=1\nb=2" the first pass appends "a=1" and moves start to 4; the second finds no
      // newline and appends "b=2". There end - start is huge, and substr cuts it to what is left.
      for (;;) {
        auto end = value.find('\n', start);
        converted.headers.append(field.key, value.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
      }
    }
  }

  bool has_body = false;
  if (request["hasPostData"].get(has_body) != simdjson::SUCCESS) has_body = false;
  if (has_body) {
    simdjson::dom::array entries;
    if (request["postDataEntries"].get(entries) != simdjson::SUCCESS) {
      return make_error("the request body was not handed over");
    }
    // The body may come in several entries, each encoded on its own, so each is decoded separately
    // and appended in order.
    for (auto entry : entries) {
      std::string_view bytes;
      if (entry["bytes"].get(bytes) != simdjson::SUCCESS) {
        // An entry without bytes is a file or blob the engine did not read.
        return make_error("the request body was not handed over");
      }
      if (!append_base64_decoded(converted.body, bytes)) return make_error("the request body is not valid Base64");
    }
  }
  return converted;
}

void RequestRouter::on_request_paused(Element params, const WebViewRoute* route) {
  std::string request_id(string_or(params, "requestId"));
  if (request_id.empty()) return;
  Element request;
  if (params["request"].get(request) != simdjson::SUCCESS) {
    fail(request_id, "Failed");
    return;
  }
  std::string frame_id(string_or(params, "frameId"));
  std::string_view url = string_or(request, "url");
  std::string_view resource_type = string_or(params, "resourceType");

  if (route != nullptr && resource_type == "Document" && frame_id == route->main_frame_id) {
    std::string target(url);
    target += string_or(request, "urlFragment");
    if (route->options->navigation_hook && !route->options->navigation_hook(target)) {
      fail(request_id, "Aborted");
      return;
    }
    // The engine holds back what is sent to the page while its navigation
    // is under way and hands it to the next document: scripts move on here.
    if (route->options->navigation_started_hook) route->options->navigation_started_hook(target);
  }

  const SchemeHandler* handler = nullptr;
  std::optional<std::string> scheme;
  if (route != nullptr) {
    const auto& options = *route->options;
    scheme = custom_scheme_of(url, scheme_names(options), options.https_scheme);
    if (scheme) handler = &options.custom_schemes.at(*scheme);
  }
  if (handler == nullptr) {
    for (const auto& [origin, origin_handler] : intercepted_origins_) {
      if (url.starts_with(origin) && (url.size() == origin.size() || url[origin.size()] == '/')) {
        handler = &origin_handler;
      }
    }
  }
  if (handler == nullptr) {
    // A host of our schemes in a form this web view does not serve (another
    // port or scheme word, a user, a web view without that scheme) must not
    // reach the network, where *.localhost is this machine and any process
    // could answer as us. Every other host, *.localhost development servers
    // included, loads as it would anywhere.
    if (names_scheme_host(url, known_scheme_names_)) {
      fail(request_id, "BlockedByClient");
      return;
    }
    proceed(request_id);
    return;
  }

  auto converted = convert(request);
  if (!converted) {
    log::record(log::Level::warn, log_target, "request not converted: " + converted.error().message);
    fulfill(request_id, bad_request_answer(route ? route->options : nullptr, url, converted.error().message));
    return;
  }
  if (scheme) {
    converted->uri = to_custom_scheme_url(converted->uri, *scheme, route->options->https_scheme).value_or(converted->uri);
  }
  hold_and_dispatch(std::move(request_id), std::move(frame_id), std::move(*converted), *handler);
}

void RequestRouter::hold_and_dispatch(std::string request_id, std::string frame_id, http::Request request,
                                      const SchemeHandler& handler) {
  // The entry must exist before the handler runs: a handler that answers at once on the loop
  // thread reaches answer() inside the call below, and without the entry its response would be
  // dropped.
  held_.emplace(request_id, Held{std::move(frame_id)});
  // Copies of the responder share this flag, so only the first response counts, whichever thread
  // it comes from.
  auto used = std::make_shared<std::atomic<bool>>(false);
  // The responder may outlive the router, so it holds only a weak reference, locked when the
  // answer is applied.
  http::Responder respond = [router = std::weak_ptr(self_), loop = loop_, request_id, used](http::Response response) {
    if (used->exchange(true)) return;
    // An answer given on the loop thread (a handler that answers at once) is
    // applied there and then; others travel to the loop thread.
    loop->run_or_post([router, request_id, response = std::move(response)]() mutable {
      if (auto alive = router.lock()) (*alive)->answer(request_id, std::move(response));
    });
  };
  handler(std::move(request), std::move(respond));
}

void RequestRouter::answer(const std::string& request_id, http::Response response) {
  auto found = held_.find(request_id);
  if (found == held_.end()) return;  // its page has gone
  // Erased before the answer is sent, so a request leaves held_ exactly once.
  held_.erase(found);
  fulfill(request_id, response);
}

void RequestRouter::fulfill(const std::string& request_id, const http::Response& response) {
  const auto write_params = [&](json::Writer& params) {
    params.begin_object().key("requestId").value(request_id).key("responseCode").value(response.status);
    params.key("responsePhrase").value(http::reason_phrase(response.status));
    params.key("responseHeaders").begin_array();
    for (const auto& [name, value] : response.headers.entries()) {
      params.begin_object().key("name").value(name).key("value").value(value).end_object();
    }
    params.end_array();
    if (!response.body.empty()) {
      params.key("body").unescaped_string([&](std::string& out) { append_base64(out, response.body); });
    }
    params.end_object();
  };
  // Room for the Base64 text plus 256 for the rest. A body of 10 bytes gives 10 / 3 * 4 + 4 = 16,
  // its exact encoded length; 9 bytes also give 16, where 12 are needed.
  const std::size_t params_size = 256 + response.body.size() / 3 * 4 + 4;
  connection_.send_writing("", "Fetch.fulfillRequest", params_size, write_params, [this, request_id](const Reply& reply) {
    // A header the engine will not take would leave the page waiting for
    // ever; the request fails instead.
    if (!reply.ok() && reply.error.find("Invalid InterceptionId") == std::string::npos) {
      log::record(log::Level::warn, log_target, "answer refused by the engine: " + reply.error);
      fail(request_id, "Failed");
    }
  });
}

void RequestRouter::fail(const std::string& request_id, std::string_view reason) {
  json::Writer params;
  params.begin_object().key("requestId").value(request_id).key("errorReason").value(reason).end_object();
  connection_.send("", "Fetch.failRequest", std::move(params).take(), [](const Reply&) {});
}

void RequestRouter::proceed(const std::string& request_id) {
  connection_.send("", "Fetch.continueRequest", json::object_of("requestId", request_id), [](const Reply&) {});
}

// Nothing is sent to the engine here. A responder still in a handler's hands stays usable, but its
// answer finds no entry and is dropped.
void RequestRouter::forget_frame(std::string_view frame_id) {
  std::erase_if(held_, [&](const auto& entry) { return entry.second.frame_id == frame_id; });
}

}  // namespace corvanel::window::engine
