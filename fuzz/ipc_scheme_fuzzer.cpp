// An ipc scheme request, from the raw HTTP parts through the dispatcher to
// the responder. Input, HTTP-like:
//   <method>\n<uri>\n(<name>: <value>\n)*\n<body>
// The dispatcher's key is "key", every command is allowed, and the handler
// reads a few arguments and answers with what it read, so that the answer
// path (headers, body kinds) is run too.
#include <cstdlib>
#include <optional>
#include <string>

#include "bridge/ipc_scheme.h"
#include "bridge/names.h"
#include "commands/arguments.h"
#include "common/json.h"
#include "fuzz_input.h"

using namespace corvanel;
using namespace corvanel::bridge;

namespace {

http::Request to_request(std::string_view input) {
  http::Request request;
  request.method = std::string(fuzz::take_line(input));
  request.uri = std::string(fuzz::take_line(input));
  while (!input.empty()) {
    std::string_view line = fuzz::take_line(input);
    if (line.empty()) break;
    auto colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    request.headers.append(std::string(name), std::string(value));
  }
  request.body = http::Bytes(input.begin(), input.end());
  return request;
}

void check_response(const http::Response& response) {
  // Pages may read no header of ours but the one that says how a call ended.
  auto exposed = response.headers.get("Access-Control-Expose-Headers");
  if (exposed && *exposed != response_header) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Dispatcher* dispatcher = [] {
    auto* d = new Dispatcher("key");
    d->set_command_handler([](Invoke& invoke) {
      commands::CommandArguments arguments(invoke.request.command, invoke.request);
      if (auto name = arguments.string("name")) {
        invoke.responder.resolve_json(json::quote(*name));
      } else if (auto number = arguments.u32("n")) {
        invoke.responder.resolve_bytes(http::Bytes(*number % 64, 0xAB));
      } else {
        commands::reject_with(invoke, name.error());
      }
      return true;
    });
    return d;
  }();
  static const WebViewLookup lookup = [](const std::string& label) -> std::optional<WebViewRef> {
    if (label == "gone") return std::nullopt;
    return WebViewRef{"main", label};
  };

  http::Request request = to_request(fuzz::as_text(data, size));
  bool gone = !request.body.empty() && request.body.front() == '!';
  int answers = 0;
  handle_ipc_request(*dispatcher, lookup, gone ? "gone" : "main", std::move(request),
                     [&answers](http::Response response) {
                       ++answers;
                       check_response(response);
                     });
  if (answers > 1) std::abort();  // a request is answered at most once
  return 0;
}
