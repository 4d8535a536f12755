#include "bridge/ipc_scheme.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "bridge/json_text.h"
#include "bridge/media_type.h"
#include "bridge/names.h"
#include "bridge/text_checks.h"
#include "common/json_reader.h"
#include "common/percent_encoding.h"
#include "common/url_memo.h"
#include "common/utf8_lossy.h"

namespace corvanel::bridge {
namespace {

constexpr std::string_view octet_stream = "application/octet-stream";
constexpr std::string_view json_type = "application/json";

// The path of a custom-scheme URI ("ipc://localhost/greet?x" gives "/greet").
std::string_view uri_path(std::string_view uri) {
  std::size_t start = 0;
  if (const std::size_t scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
    start = uri.find('/', scheme_end + 3);
    if (start == std::string_view::npos) return {};
  }
  std::string_view path = uri.substr(start);
  return path.substr(0, path.find_first_of("?#"));
}

http::Response text_response(std::uint16_t status, std::string_view text) {
  http::Response response;
  response.status = status;
  response.headers.set("Content-Type", "text/plain");
  response.body = http::to_bytes(text);
  return response;
}

// The request headers the scheme reads, each the first of its name, found in
// one pass over the headers.
struct KnownHeaders {
  std::optional<std::string_view> content_type;
  std::optional<std::string_view> invoke_key;
  std::optional<std::string_view> origin;
  std::optional<std::string_view> callback;
  std::optional<std::string_view> error;

  explicit KnownHeaders(const http::HeaderMap& headers) {
    const std::pair<std::string_view, std::optional<std::string_view>*> slots[] = {
        {"Content-Type", &content_type}, {invoke_key_header, &invoke_key}, {"Origin", &origin},
        {callback_header, &callback},    {error_header, &error},
    };
    for (const auto& [name, value] : headers.entries()) {
      for (const auto& [known, slot] : slots) {
        if (!*slot && name.size() == known.size() && http::names_equal(name, known)) {
          *slot = std::string_view(value);
          break;
        }
      }
    }
  }
};

Result<std::string_view> required_text(std::optional<std::string_view> value, std::string_view missing,
                                       std::string_view not_string) {
  if (!value) return make_error(std::string(missing));
  if (!is_visible_ascii(*value)) return make_error(std::string(not_string));
  return *value;
}

Result<std::uint32_t> callback_id(std::optional<std::string_view> value, std::string_view missing,
                                  std::string_view not_string, std::string_view not_numeric) {
  if (!value) return make_error(std::string(missing));
  // A number is all digits, so visible ASCII: the text is looked at again
  // only to tell which failure it is.
  if (const auto id = parse_u32(*value)) return *id;
  if (!is_visible_ascii(*value)) return make_error(std::string(not_string));
  return make_error(std::string(not_numeric));
}

// The command named by the URI's path: percent-decoded, then read as UTF-8
// with invalid bytes replaced. A plain ASCII path reads as itself.
std::string command_of(std::string_view path) {
  if (std::all_of(path.begin(), path.end(), [](char c) { return c != '%' && static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(path);
  }
  return decode_utf8_lossy(percent_decode(path));
}

// Every answer of the scheme, whatever it is, lets the page read it. The
// scheme's own responses never carry these headers, so they are added, not
// replaced.
void respond_with_cors(const http::Responder& respond, http::Response response) {
  const auto cors = ipc_cors_headers().entries();
  response.headers.reserve(response.headers.entries().size() + cors.size());
  for (const auto& [name, value] : cors) response.headers.append(name, value);
  respond(std::move(response));
}

}  // namespace

const http::HeaderMap& ipc_cors_headers() {
  static const http::HeaderMap headers = [] {
    http::HeaderMap made;
    made.append("Access-Control-Allow-Origin", "*");
    made.append("Access-Control-Expose-Headers", response_header);
    return made;
  }();
  return headers;
}

namespace {

// Reads the request into result, taking its headers and body.
Result<void> read_ipc_request(http::Request& request, InvokeRequest& result) {
  const std::string_view path = uri_path(request.uri);
  result.command = command_of(path.empty() ? path : path.substr(1));
  const KnownHeaders headers(request.headers);

  // Without a readable Content-Type the body is raw bytes.
  bool is_octet_stream = true;
  bool is_json = false;
  std::string content_type_text;
  if (headers.content_type && http::names_equal(*headers.content_type, json_type)) {
    // What the bridge script sends: nothing to parse.
    is_octet_stream = false;
    is_json = true;
  } else if (headers.content_type && is_visible_ascii(*headers.content_type)) {
    auto media_type = parse_media_type(*headers.content_type);
    if (!media_type) return make_error(std::string(ipc_text::unknown_content_type));
    is_octet_stream = media_type->essence == octet_stream;
    is_json = media_type->essence == json_type;
    content_type_text = std::move(media_type->text);
  }

  auto key = required_text(headers.invoke_key, ipc_text::missing_invoke_key, ipc_text::invoke_key_not_string);
  if (!key) return std::move(key).error();
  result.invoke_key.assign(*key);

  auto origin = required_text(headers.origin, ipc_text::missing_origin, ipc_text::origin_not_string);
  if (!origin) return std::move(origin).error();
  auto url = parse_url_remembered(*origin);
  if (!url) return make_error(std::string(ipc_text::origin_not_url));
  result.url = std::move(url).value();

  auto callback = callback_id(headers.callback, ipc_text::missing_callback, ipc_text::callback_not_string,
                              ipc_text::callback_not_numeric);
  if (!callback) return std::move(callback).error();
  result.callback = *callback;

  auto error = callback_id(headers.error, ipc_text::missing_error, ipc_text::error_not_string,
                           ipc_text::error_not_numeric);
  if (!error) return std::move(error).error();
  result.error = *error;

  if (is_octet_stream) {
    result.body = std::move(request.body);
  } else if (!is_json) {
    return make_error("content type " + content_type_text + " is not implemented");
  } else if (request.body.empty()) {
    result.body = json::Value(json::Object{});
  } else {
    const std::string_view text(reinterpret_cast<const char*>(request.body.data()), request.body.size());
    // Made where it stays: the body is the call's whole payload.
    json::Value& body = result.body.emplace<json::Value>();
    auto read = json::read(text, [&](const json::ValueView& root) -> Result<void> {
      root.fill(body);
      return {};
    });
    if (!read) return read;
  }

  result.headers = std::move(request.headers);
  return {};
}

}  // namespace

Result<InvokeRequest> parse_ipc_request(http::Request request) {
  InvokeRequest result;
  if (auto read = read_ipc_request(request, result); !read) return std::move(read).error();
  return result;
}

namespace {

// The headers of an answer to a command, the CORS ones after its own.
http::HeaderMap answer_headers(std::string_view content_type, std::string_view outcome) {
  const auto cors = ipc_cors_headers().entries();
  http::HeaderMap headers;
  headers.reserve(2 + cors.size());
  headers.append("Content-Type", content_type);
  headers.append(response_header, outcome);
  for (const auto& [name, value] : cors) headers.append(name, value);
  return headers;
}

// Every command's answer carries one of three header sets, made once: a copy
// costs less than writing four headers out for each answer.
const http::HeaderMap& json_answer_headers() {
  static const http::HeaderMap headers = answer_headers(json_type, "ok");
  return headers;
}
const http::HeaderMap& bytes_answer_headers() {
  static const http::HeaderMap headers = answer_headers(octet_stream, "ok");
  return headers;
}
const http::HeaderMap& failure_answer_headers() {
  static const http::HeaderMap headers = answer_headers(json_type, "error");
  return headers;
}

}  // namespace

http::Response ipc_response(InvokeResponse response) {
  // A body the page cannot read as JSON would make its bridge send the call
  // again over web messages, and the command would run twice.
  if (const auto* text = std::get_if<JsonText>(&response.body);
      response.success && text && !text->written_by_host && !is_json_text(text->text)) {
    response = InvokeResponse::error(json::Value(invalid_result_text));
  }
  http::Response http_response;
  http_response.status = 200;
  if (!response.success) {
    http_response.headers = failure_answer_headers();
    http_response.body = http::to_bytes(json::write(response.failure));
  } else if (auto* text = std::get_if<JsonText>(&response.body)) {
    http_response.headers = json_answer_headers();
    http_response.body = http::to_bytes(text->text);
  } else {
    http_response.headers = bytes_answer_headers();
    http_response.body = std::move(std::get<http::Bytes>(response.body));
  }
  return http_response;
}

InvokeResponder make_ipc_responder(http::Responder respond) {
  return InvokeResponder(
      [respond = std::move(respond)](InvokeResponse response) { respond(ipc_response(std::move(response))); });
}

void handle_ipc_request(const Dispatcher& dispatcher, const WebViewLookup& lookup, const std::string& webview_label,
                        http::Request request, http::Responder respond) {
  if (request.method == "OPTIONS") {
    http::Response response;
    response.headers.set("Access-Control-Allow-Headers", "*");
    respond_with_cors(respond, std::move(response));
    return;
  }
  if (request.method != "POST") {
    respond_with_cors(respond, text_response(405, ipc_text::method_not_allowed));
    return;
  }
  std::optional<WebViewRef> webview = lookup ? lookup(webview_label) : std::nullopt;
  if (!webview) {
    respond_with_cors(respond, text_response(500, ipc_text::webview_gone));
    return;
  }
  // Read straight into the call that is dispatched: a request is not small.
  Invoke invoke{{}, std::move(*webview), {}};
  if (auto read = read_ipc_request(request, invoke.request); !read) {
    respond_with_cors(respond, text_response(500, read.error().message));
    return;
  }
  invoke.responder = make_ipc_responder(std::move(respond));
  dispatcher.dispatch(std::move(invoke));
}

}  // namespace corvanel::bridge
