// How a differential target stops: what differed, and what each side made
// of the input, on stderr before the abort, so that the log says the fault
// without a debugger. libFuzzer keeps the input itself.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace corvanel::fuzz {

[[noreturn]] inline void report_difference(std::string_view what, std::string_view ours, std::string_view theirs) {
  std::fprintf(stderr, "difference: %.*s\n  ours:   %.*s\n  theirs: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(ours.size()), ours.data(), static_cast<int>(theirs.size()), theirs.data());
  std::abort();
}

}  // namespace corvanel::fuzz
