/*
 * Turns the engine's failure reasons into the platform's LoadError and into a text for display or
 * logs, both from one constant table. The two public functions share the same lookup, so a reason
 * is known to both or to neither. An unknown reason still gives an answer: LoadError::other and
 * its own text.
 */
#include "window/engine/load_error.h"

#include <array>

namespace corvanel::window::engine {
namespace {

struct KnownReason {
  std::string_view reason;
  LoadError error;
  std::string_view net_error;
};

// Several reasons may share one LoadError while the detail text keeps them apart: ConnectionClosed
// and ConnectionAborted both count as connection_reset.
constexpr std::array known_reasons = {
    KnownReason{"NameNotResolved", LoadError::name_not_resolved, "net::ERR_NAME_NOT_RESOLVED"},
    KnownReason{"ConnectionRefused", LoadError::connection_refused, "net::ERR_CONNECTION_REFUSED"},
    KnownReason{"ConnectionReset", LoadError::connection_reset, "net::ERR_CONNECTION_RESET"},
    KnownReason{"ConnectionClosed", LoadError::connection_reset, "net::ERR_CONNECTION_CLOSED"},
    KnownReason{"ConnectionAborted", LoadError::connection_reset, "net::ERR_CONNECTION_ABORTED"},
    KnownReason{"ConnectionFailed", LoadError::connection_failed, "net::ERR_CONNECTION_FAILED"},
    KnownReason{"AddressUnreachable", LoadError::connection_failed, "net::ERR_ADDRESS_UNREACHABLE"},
    KnownReason{"Failed", LoadError::connection_failed, "net::ERR_FAILED"},
    KnownReason{"TimedOut", LoadError::timed_out, "net::ERR_TIMED_OUT"},
    KnownReason{"InternetDisconnected", LoadError::offline, "net::ERR_INTERNET_DISCONNECTED"},
    KnownReason{"Aborted", LoadError::aborted, "net::ERR_ABORTED"},
    KnownReason{"AccessDenied", LoadError::blocked, "net::ERR_ACCESS_DENIED"},
    KnownReason{"BlockedByClient", LoadError::blocked, "net::ERR_BLOCKED_BY_CLIENT"},
    KnownReason{"BlockedByResponse", LoadError::blocked, "net::ERR_BLOCKED_BY_RESPONSE"},
};

// Matches the whole reason, case included, so "Aborted" never picks the "ConnectionAborted" row.
// The pointer leads into the constant table and stays valid; null means no row matched.
const KnownReason* find_reason(std::string_view reason) {
  for (const auto& known : known_reasons) {
    if (known.reason == reason) return &known;
  }
  return nullptr;
}

}  // namespace

LoadError load_error_of(std::string_view reason) {
  const auto* known = find_reason(reason);
  return known ? known->error : LoadError::other;
}

std::string load_error_detail(std::string_view reason) {
  const auto* known = find_reason(reason);
  return std::string(known ? known->net_error : reason);
}

}  // namespace corvanel::window::engine
