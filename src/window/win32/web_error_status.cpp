/*
 * Translates the WebView2 runtime's navigation failure codes into the platform's LoadError kinds
 * and readable names. One constant table holds both answers, and find_status searches it for the
 * two public functions, so kind and name come from the same row. A code absent from the table is
 * still answered: it counts as LoadError::other, and its number stands in for the name.
 */
#include "window/win32/web_error_status.h"

#include <array>
#include <string_view>

namespace corvanel::window::win32 {
namespace {

// One row of the table. The name views a string literal, so it stays valid for the life of the
// program.
struct KnownStatus {
  COREWEBVIEW2_WEB_ERROR_STATUS status;
  LoadError error;
  std::string_view name;
};

// Several codes may share one LoadError, as CONNECTION_ABORTED and CONNECTION_RESET do, so the
// name is what still tells them apart. Row order matters only if a code were listed twice: the
// first row would win.
constexpr std::array known_statuses = {
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, LoadError::other, "UNKNOWN"},
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT, LoadError::tls,
                "CERTIFICATE_COMMON_NAME_IS_INCORRECT"},
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, LoadError::tls, "CERTIFICATE_EXPIRED"},
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS, LoadError::tls,
                "CLIENT_CERTIFICATE_CONTAINS_ERRORS"},
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, LoadError::tls, "CERTIFICATE_REVOKED"},
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, LoadError::tls, "CERTIFICATE_IS_INVALID"},
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE, LoadError::connection_failed, "SERVER_UNREACHABLE"},
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, LoadError::timed_out, "TIMEOUT"},
    // The server answered, but not in HTTP: not the network's fault.
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE, LoadError::other,
                "ERROR_HTTP_INVALID_SERVER_RESPONSE"},
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, LoadError::connection_reset, "CONNECTION_ABORTED"},
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, LoadError::connection_reset, "CONNECTION_RESET"},
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, LoadError::offline, "DISCONNECTED"},
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, LoadError::connection_refused, "CANNOT_CONNECT"},
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, LoadError::name_not_resolved,
                "HOST_NAME_NOT_RESOLVED"},
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, LoadError::aborted, "OPERATION_CANCELED"},
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED, LoadError::other, "REDIRECT_FAILED"},
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR, LoadError::other, "UNEXPECTED_ERROR"},
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED, LoadError::blocked,
                "VALID_AUTHENTICATION_CREDENTIALS_REQUIRED"},
    KnownStatus{COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED, LoadError::blocked,
                "VALID_PROXY_AUTHENTICATION_REQUIRED"},
};

// Returns a pointer into the constant table, which callers may keep but do not own, or null for a
// code without a row.
const KnownStatus* find_status(COREWEBVIEW2_WEB_ERROR_STATUS status) {
  for (const auto& known : known_statuses) {
    if (known.status == status) return &known;
  }
  return nullptr;
}

}  // namespace

LoadError load_error_of(COREWEBVIEW2_WEB_ERROR_STATUS status) {
  const auto* known = find_status(status);
  return known ? known->error : LoadError::other;
}

// Builds a fresh string in both cases. UNKNOWN has a row and gives "UNKNOWN", while an unlisted
// code such as 99 gives "status 99".
std::string load_error_detail(COREWEBVIEW2_WEB_ERROR_STATUS status) {
  const auto* known = find_status(status);
  return known ? std::string(known->name) : "status " + std::to_string(static_cast<int>(status));
}

}  // namespace corvanel::window::win32
