// In-process dispatch of a greet call, as the host makes it for each
// transport's request form: parse, access decision (the built-in list, as
// the host wires it), handle, serialise. Beside each, the least that path
// could cost: for a custom-scheme request, copying the request and answering
// it with a constant; for a web message, copying the message and running a
// constant callback script. A request comes to the scheme by value, as the
// engine layer hands it over: each call takes one made before its round.
#include <optional>
#include <string>
#include <vector>

#include "bridge/callback_script.h"
#include "bridge/channel.h"
#include "bridge/dispatch.h"
#include "bridge/ipc_scheme.h"
#include "bridge/web_message.h"
#include "commands/access/access_decision.h"
#include "commands/access/builtin_access_list.h"
#include "commands/app_command_handler.h"
#include "paired_runs.h"

namespace corvanel {
namespace {

constexpr std::string_view invoke_key = "bench-key-0123456789";
constexpr double aim_ns = 1000;

}  // namespace
}  // namespace corvanel

int main() {
  using namespace corvanel;
  const commands::AccessList list = commands::build_builtin_access_list().value();
  bridge::Dispatcher dispatcher{std::string(invoke_key)};
  dispatcher.set_access_decision(commands::make_access_hook(list));
  dispatcher.set_command_handler(commands::AppCommandHandler{});
  const bridge::WebViewLookup lookup = [](const std::string& label) {
    return std::optional(bridge::WebViewRef{label, label});
  };

  http::Request request;
  request.method = "POST";
  request.uri = "ipc://localhost/greet";
  request.headers.append("Content-Type", "application/json");
  request.headers.append("Origin", "https://app.corvanel.example");
  request.headers.append("Bridge-Callback", "123456789");
  request.headers.append("Bridge-Error", "987654321");
  request.headers.append("Bridge-Invoke-Key", std::string(invoke_key));
  request.body = http::to_bytes(R"({"name":"World"})");

  std::size_t answered = 0;
  std::vector<http::Request> requests;
  std::size_t next_request = 0;
  const auto make_requests = [&](std::size_t count) {
    requests.assign(count, request);
    next_request = 0;
  };
  bench::print_header();
  const bench::Paired scheme = bench::alternate_consuming(
      make_requests,
      [&] {
        bridge::handle_ipc_request(dispatcher, lookup, "main", std::move(requests[next_request++]),
                                   [&](http::Response response) { answered += response.body.size(); });
      },
      [&] {
        http::Request copy = std::move(requests[next_request++]);
        http::Response response;
        response.headers.set("Content-Type", "application/json");
        response.body = http::to_bytes("\"x\"");
        answered += copy.body.size() + response.body.size();
      });
  bench::print_times("greet dispatch, custom-scheme request (in process)", scheme, {aim_ns});

  const std::string message = R"({"cmd":"greet","callback":123456789,"error":987654321,"payload":{"name":"World"},)"
                              R"("options":{"customProtocolIpcBlocked":true},"__BRIDGE_INVOKE_KEY__":")" +
                              std::string(invoke_key) + R"("})";
  const bridge::ScriptRunner run = [&](std::string script) { answered += script.size(); };
  bridge::ChannelDataQueue queue;
  const std::string source = "https://app.corvanel.example/app/index.html";
  const bench::Paired web_message = bench::alternate(
      [&] { bridge::handle_web_message(dispatcher, lookup, "main", source, message, run, queue); },
      [&] {
        const std::string copy = message;
        answered += copy.size();
        run(bridge::callback_script(123456789, "\"x\""));
      });
  bench::print_times("greet dispatch, web message (in process)", web_message, {aim_ns});
  if (answered == 0) std::printf("nothing was answered\n");
  return 0;
}
