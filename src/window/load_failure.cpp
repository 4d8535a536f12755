/*
 * Turns each load error into the fixed text that pages read, so changing a string here changes
 * what they have to match.
 */
#include "window/load_failure.h"

namespace corvanel::window {

std::string_view load_error_name(LoadError error) {
  switch (error) {
    case LoadError::name_not_resolved: return "name-not-resolved";
    case LoadError::connection_refused: return "connection-refused";
    case LoadError::connection_reset: return "connection-reset";
    case LoadError::connection_failed: return "connection-failed";
    case LoadError::tls: return "tls";
    case LoadError::timed_out: return "timed-out";
    case LoadError::offline: return "offline";
    case LoadError::aborted: return "aborted";
    case LoadError::blocked: return "blocked";
    case LoadError::other: return "other";
  }
  // Reached only by a value outside the enumerators. With no default case, compilers can warn when
  // a new enumerator lacks a name.
  return "other";
}

}  // namespace corvanel::window
