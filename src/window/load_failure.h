// Why the main document of a web view failed to load, in words that both
// backends can say: each maps its engine's own error codes onto these, and
// portable code decides what the user is shown instead.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvanel::window {

enum class LoadError {
  name_not_resolved,
  connection_refused,
  connection_reset,   // reset, closed or aborted by the other side
  connection_failed,  // no route to the host, or a failure the engine does not tell apart
  tls,                // the secure connection could not be set up or trusted
  timed_out,
  offline,  // the machine has no network
  aborted,  // cancelled: a new navigation, a download, the user
  blocked,  // refused by the client or by a response header
  other,
};

struct LoadFailure {
  std::string url;  // the document that failed
  LoadError error = LoadError::other;
  std::string detail;  // the engine's own name for the error, for the curious
};

// A stable name for the error ("name-not-resolved"), as pages read it.
std::string_view load_error_name(LoadError error);

// Asked when the main document of a web view fails to load (never for
// sub-frames; an HTTP error status is a loaded document, not a failure). A
// URL answered, in the form the engine loads, is shown in its place.
using LoadFailureHook = std::function<std::optional<std::string>(const LoadFailure& failure)>;

}  // namespace corvanel::window
