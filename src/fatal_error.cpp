/*
 * Formats a fatal error as text, writes it to standard error and passes the same text to a
 * listener if one is set. Nothing here ends the process; that is left to the caller.
 */
#include "fatal_error.h"

#include <cstdio>
#include <string>

namespace corvanel {
namespace {
// Positions name the file from the source tree's root, not the build machine's path.
std::string_view project_relative(std::string_view file) {
  // The last "/src/" counts: "/home/src/app/src/host.cpp" becomes "src/host.cpp".
  const auto src = file.rfind("/src/");
  return src == std::string_view::npos ? file : file.substr(src + 1);
}

FatalErrorListener listener = nullptr;
}  // namespace

std::string format_fatal_error(std::string_view thread_name, std::string_view message,
                               const SourceLocation& where) {
  std::string report = "thread '";
  report += thread_name;
  report += "' stopped with a fatal error at ";
  report += project_relative(where.file_name());
  report += ':';
  report += std::to_string(where.line());
  report += ":\n";
  report += message;
  return report;
}

void report_fatal_error(std::string_view thread_name, std::string_view message,
                        const SourceLocation& where) {
  const std::string report = format_fatal_error(thread_name, message, where) + "\n";
  std::fwrite(report.data(), 1, report.size(), stderr);
  // Flushed before the listener runs, so the report is out even if the listener blocks or ends the
  // process.
  std::fflush(stderr);
  if (listener != nullptr) listener(report);
}

void set_fatal_error_listener(FatalErrorListener new_listener) { listener = new_listener; }

}  // namespace corvanel
