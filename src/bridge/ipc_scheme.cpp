#include "bridge/ipc_scheme.h"

#include "bridge/json_text.h"
#include "bridge/media_type.h"
#include "bridge/names.h"
#include "bridge/text_checks.h"
#include "common/percent_encoding.h"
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

// Every answer of the scheme, whatever it is, lets the page read it.
http::Responder with_cors(http::Responder respond) {
  return [respond = std::move(respond)](http::Response response) {
    for (const auto& [name, value] : ipc_cors_headers().entries()) response.headers.set(name, value);
    respond(std::move(response));
  };
}

Result<std::string_view> required_text(const http::HeaderMap& headers, std::string_view name,
                                       std::string_view missing, std::string_view not_string) {
  const auto value = headers.get(name);
  if (!value) return make_error(std::string(missing));
  if (!is_visible_ascii(*value)) return make_error(std::string(not_string));
  return *value;
}

Result<std::uint32_t> callback_id(const http::HeaderMap& headers, std::string_view name, std::string_view missing,
                                  std::string_view not_string, std::string_view not_numeric) {
  auto text = required_text(headers, name, missing, not_string);
  if (!text) return std::move(text).error();
  const auto id = parse_u32(*text);
  if (!id) return make_error(std::string(not_numeric));
  return *id;
}

}  // namespace

const http::HeaderMap& ipc_cors_headers() {
  static const http::HeaderMap headers = [] {
    http::HeaderMap made;
    made.append("Access-Control-Allow-Origin", "*");
    made.append("Access-Control-Expose-Headers", std::string(response_header));
    return made;
  }();
  return headers;
}

Result<InvokeRequest> parse_ipc_request(http::Request request) {
  InvokeRequest result;
  const std::string_view path = uri_path(request.uri);
  result.command = decode_utf8_lossy(percent_decode(path.empty() ? path : path.substr(1)));

  MediaType content_type{std::string(octet_stream), std::string(octet_stream)};
  if (const auto header = request.headers.get("Content-Type"); header && is_visible_ascii(*header)) {
    auto media_type = parse_media_type(*header);
    if (!media_type) return make_error(std::string(ipc_text::unknown_content_type));
    content_type = std::move(*media_type);
  }

  auto key = required_text(request.headers, invoke_key_header, ipc_text::missing_invoke_key,
                           ipc_text::invoke_key_not_string);
  if (!key) return std::move(key).error();
  result.invoke_key = std::string(*key);

  auto origin = required_text(request.headers, "Origin", ipc_text::missing_origin, ipc_text::origin_not_string);
  if (!origin) return std::move(origin).error();
  auto url = parse_url(*origin);
  if (!url) return make_error(std::string(ipc_text::origin_not_url));
  result.url = std::move(url).value();

  auto callback = callback_id(request.headers, callback_header, ipc_text::missing_callback,
                              ipc_text::callback_not_string, ipc_text::callback_not_numeric);
  if (!callback) return std::move(callback).error();
  result.callback = *callback;

  auto error = callback_id(request.headers, error_header, ipc_text::missing_error, ipc_text::error_not_string,
                           ipc_text::error_not_numeric);
  if (!error) return std::move(error).error();
  result.error = *error;

  if (content_type.essence == octet_stream) {
    result.body = std::move(request.body);
  } else if (content_type.essence != json_type) {
    return make_error("content type " + content_type.text + " is not implemented");
  } else if (request.body.empty()) {
    result.body = json::Value(json::Object{});
  } else {
    const std::string_view text(reinterpret_cast<const char*>(request.body.data()), request.body.size());
    auto value = json::parse(text);
    if (!value) return std::move(value).error();
    result.body = std::move(value).value();
  }

  result.headers = std::move(request.headers);
  return result;
}

http::Response ipc_response(InvokeResponse response) {
  // A body the page cannot read as JSON would make its bridge send the call
  // again over web messages, and the command would run twice.
  if (const auto* text = std::get_if<JsonText>(&response.body);
      response.success && text && !is_json_text(text->text)) {
    response = InvokeResponse::error(json::Value(invalid_result_text));
  }
  http::Response http_response;
  http_response.status = 200;
  if (!response.success) {
    http_response.headers.set("Content-Type", std::string(json_type));
    http_response.headers.set(response_header, "error");
    http_response.body = http::to_bytes(json::write(response.failure));
  } else if (auto* text = std::get_if<JsonText>(&response.body)) {
    http_response.headers.set("Content-Type", std::string(json_type));
    http_response.headers.set(response_header, "ok");
    http_response.body = http::to_bytes(text->text);
  } else {
    http_response.headers.set("Content-Type", std::string(octet_stream));
    http_response.headers.set(response_header, "ok");
    http_response.body = std::move(std::get<http::Bytes>(response.body));
  }
  return http_response;
}

InvokeResponder make_ipc_responder(http::Responder respond) {
  return InvokeResponder([respond = with_cors(std::move(respond))](InvokeResponse response) {
    respond(ipc_response(std::move(response)));
  });
}

void handle_ipc_request(const Dispatcher& dispatcher, const WebViewLookup& lookup, const std::string& webview_label,
                        http::Request request, http::Responder respond) {
  respond = with_cors(std::move(respond));
  if (request.method == "OPTIONS") {
    http::Response response;
    response.headers.set("Access-Control-Allow-Headers", "*");
    respond(std::move(response));
    return;
  }
  if (request.method != "POST") {
    respond(text_response(405, ipc_text::method_not_allowed));
    return;
  }
  const std::optional<WebViewRef> webview = lookup ? lookup(webview_label) : std::nullopt;
  if (!webview) {
    respond(text_response(500, ipc_text::webview_gone));
    return;
  }
  auto parsed = parse_ipc_request(std::move(request));
  if (!parsed) {
    respond(text_response(500, parsed.error().message));
    return;
  }
  dispatcher.dispatch(Invoke{std::move(parsed).value(), *webview,
                             InvokeResponder([respond = std::move(respond)](InvokeResponse response) {
                               respond(ipc_response(std::move(response)));
                             })});
}

}  // namespace corvanel::bridge
