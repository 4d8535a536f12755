/*
 * Keeps the latest fatal report and, when standard error leads nowhere, shows it in a message box.
 * remember_startup_failure has to run first, or the box holds only the general sentence. The
 * advice is chosen by searching the report's text, so it depends on the wording of errors raised
 * elsewhere.
 */
#include "window/win32/startup_failure_notice.h"

#include <windows.h>

#include "system/wide_text.h"
#include "window/win32/webview2_loader.h"

namespace corvanel::window::win32 {
namespace {

std::string& remembered_report() {
  static std::string report;
  return report;
}

// Contains the text of webview_error_prefix in runtime_completion.h; if one changes, the other
// must follow, or the advice on installing the runtime is no longer given.
constexpr std::string_view no_runtime_marker = "failed to create webview: WebView2 error: ";
constexpr std::string_view not_found_code = "(0x80070002)";

constexpr const wchar_t* no_runtime_advice =
    L"Corvanel needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer. "
    L"Install the WebView2 Runtime from Microsoft, then start Corvanel again.";
constexpr const wchar_t* missing_loader_advice =
    L"Corvanel's installation is incomplete: WebView2Loader.dll is missing from its folder. "
    L"Install Corvanel again.";
constexpr const wchar_t* general_advice = L"Corvanel could not start.";

// The report's message: what follows its first line ("thread 'main' stopped
// with a fatal error at ...:").
std::string_view message_of(std::string_view report) {
  const auto end_of_first_line = report.find('\n');
  // A report without a line break is used whole. The result is a view into the report, which must
  // outlive it.
  std::string_view message = end_of_first_line == std::string_view::npos ? report : report.substr(end_of_first_line + 1);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
  return message;
}

}  // namespace

void remember_startup_failure(std::string_view report) { remembered_report() = std::string(report); }

bool standard_error_is_seen() {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return false;
  // GetFileType returns FILE_TYPE_UNKNOWN both for a failure and for a valid handle of unknown
  // type; only the last error tells them apart, so it is cleared beforehand.
  SetLastError(NO_ERROR);
  return GetFileType(error) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

std::wstring startup_failure_text(std::string_view report) {
  const std::string_view message = message_of(report);
  const wchar_t* advice = general_advice;
  if (message.find(loader_missing_text) != std::string_view::npos) {
    advice = missing_loader_advice;
  } else if (message.find(no_runtime_marker) != std::string_view::npos && message.ends_with(not_found_code)) {
    advice = no_runtime_advice;
  }
  std::wstring text = advice;
  if (!message.empty()) text += L"\n\n" + system::to_wide(message);
  return text;
}

bool show_startup_failure_if_unseen() {
  if (standard_error_is_seen()) return false;
  const std::wstring text = startup_failure_text(remembered_report());
  MessageBoxW(nullptr, text.c_str(), L"Corvanel", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  return true;
}

}  // namespace corvanel::window::win32
