// Strings that would break out of a script if the host wrote them unescaped:
// quotes of each kind, backslashes before quotes, the end of a script
// element, the line terminators that JSON allows and old scripts do not,
// template substitutions and escapes spelled out. Each would set
// window.__pwned if it ran.
#pragma once

#include <string>

#include "common/json.h"

namespace corvanel::e2e {

inline const char* const hostile_values[] = {
    R"(World"); window.__pwned = 1; ("x)",
    R"(World'); window.__pwned = 1; ('x)",
    R"(\'); window.__pwned = 1; //)",
    R"(\\"); window.__pwned = 1; //)",
    R"(</script><script>window.__pwned = 1</script>)",
    "line\u2028separator\u2029paragraph\nnew line\r\t",
    R"(${window.__pwned = 1})",
    R"(`); window.__pwned = 1; //)",
    "\\u0022); window.__pwned = 1; //",
};

// The values as a JavaScript array literal.
inline std::string hostile_values_array() {
  std::string values = "[";
  for (const char* value : hostile_values) {
    if (values.size() > 1) values += ",";
    values += json::quote(value);
  }
  return values + "]";
}

}  // namespace corvanel::e2e
