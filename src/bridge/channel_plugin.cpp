/*
 * Answers a page's fetch with the queued body its header names, if the calling document and origin
 * own it.
 */
#include "bridge/channel_plugin.h"

#include "bridge/names.h"
#include "bridge/text_checks.h"

namespace corvanel::bridge {

std::string_view ChannelPlugin::name() const { return channel_plugin_name; }

bool ChannelPlugin::handle(Invoke& invoke) {
  if (invoke.request.command != "fetch") return false;
  const auto header = invoke.request.headers.get(channel_id_header);
  const auto id = header ? parse_u32(*header) : std::nullopt;
  // An absent header and an unparsable one get the same rejection.
  if (!id) {
    invoke.responder.reject(json::Value(missing_channel_id_text));
    return true;
  }
  const std::string& label = invoke.webview.webview_label;
  // An id already fetched, or queued for an earlier document, ends as not found.
  auto body = queue_->take(*id, {label, documents_->current(label), origin_of(invoke.request.url.get())});
  if (!body) {
    invoke.responder.reject(json::Value(data_not_found_text));
    return true;
  }
  invoke.responder.respond(InvokeResponse::ok(std::move(*body)));
  return true;
}

}  // namespace corvanel::bridge
