// Fatal-error reports: one line on standard error naming the thread, the
// source position and the message. Start-up failures end the process with
// exit_status_failure.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace corvanel {

inline constexpr int exit_status_failure = 101;

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// clang 14 (the fuzzing compiler) lacks the builtin that libstdc++'s
// std::source_location needs; the older builtins give the same two facts.
struct SourceLocation {
  static constexpr SourceLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) noexcept {
    return SourceLocation{file, line};
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }
  const char* file_ = "";
  unsigned line_ = 0;
};
#endif

// The report's text, without the trailing newline.
std::string format_fatal_error(std::string_view thread_name, std::string_view message,
                               const SourceLocation& where);

// Writes the report to standard error, then hands it to the listener.
void report_fatal_error(std::string_view thread_name, std::string_view message,
                        const SourceLocation& where = SourceLocation::current());

// Sees every report after it is written, for an entry point that shows
// start-up failures where standard error is not seen. Set it before start-up,
// not while reports can be made.
using FatalErrorListener = void (*)(std::string_view report);
void set_fatal_error_listener(FatalErrorListener listener);

}  // namespace corvanel
