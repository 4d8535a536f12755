// Fatal-error reports: one line on standard error naming the thread, the
// source position and the message. Start-up failures end the process with
// exit_status_failure.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace corvanel {

inline constexpr int exit_status_failure = 101;

// The report's text, without the trailing newline.
std::string format_fatal_error(std::string_view thread_name, std::string_view message,
                               const std::source_location& where);

// Writes the report to standard error.
void report_fatal_error(std::string_view thread_name, std::string_view message,
                        const std::source_location& where = std::source_location::current());

}  // namespace corvanel
