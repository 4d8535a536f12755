// The SDK's methods write their results through out pointers; a caller that
// passes none gets E_POINTER, as from the real runtime, and the ledger hears
// of it, since the real runtime's answer to it is not always that kind.
#pragma once

#include <string>

#include "com_object.h"

namespace corvanel::engine_runtime {

inline bool out_pointer_missing(const void* out, const char* method) {
  if (out != nullptr) return false;
  Ledger::instance().fault(std::string(method) + " was called without an out pointer");
  return true;
}

}  // namespace corvanel::engine_runtime
