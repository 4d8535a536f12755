#include "system/https_download_win.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cwctype>
#include <memory>
#include <optional>
#include <vector>

#include "system/error_text.h"
#include "system/wide_text.h"

namespace corvanel::system {
namespace {

struct InternetHandleCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

// WinHTTP's own errors take their texts from its library, not the system's.
std::string winhttp_message(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message(buffer ? buffer : L"", length);
  if (buffer) LocalFree(buffer);
  while (!message.empty() && std::iswspace(message.back())) message.pop_back();
  return to_utf8(message);
}

Error failure(const std::string& step) {
  const DWORD code = GetLastError();
  const std::string message = winhttp_message(code);
  return make_error(step + ": error " + std::to_string(code) + (message.empty() ? "" : ", " + message));
}

struct SplitUrl {
  std::wstring host;
  std::wstring path_and_query;
  INTERNET_PORT port = 0;
};

Result<SplitUrl> split_https_url(const std::wstring& url) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return failure("not a valid address");
  if (parts.nScheme != INTERNET_SCHEME_HTTPS) return make_error("the address is not an https address");
  SplitUrl split;
  split.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  split.path_and_query.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  split.path_and_query.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  split.port = parts.nPort;
  return split;
}

// In the largest unit that divides it: the caps are round numbers.
std::string size_text(std::uint64_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

Error too_large(std::uint64_t cap) { return make_error("the file is larger than " + size_text(cap)); }

// The length the server announces, when it announces one.
std::optional<std::uint64_t> announced_length(HINTERNET request, std::uint64_t cap) {
  wchar_t text[32] = {};
  DWORD size = sizeof(text);
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  std::uint64_t length = 0;
  for (const wchar_t* digit = text; *digit != L'\0'; ++digit) {
    if (*digit < L'0' || *digit > L'9') return std::nullopt;
    // Saturates: any length past the cap is refused alike.
    length = std::min(length * 10 + static_cast<std::uint64_t>(*digit - L'0'), cap + 1);
  }
  return length;
}

using Clock = std::chrono::steady_clock;

Error took_too_long(std::chrono::milliseconds total) {
  return make_error("the download took longer than " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(total).count()) + " seconds");
}

Result<void> read_body(HINTERNET request, const DownloadOptions& options, Clock::time_point started,
                       const BodySink& sink) {
  if (const auto length = announced_length(request, options.max_bytes); length && *length > options.max_bytes) {
    return too_large(options.max_bytes);
  }
  std::vector<char> buffer(64 * 1024);
  std::uint64_t total = 0;
  for (;;) {
    // What has arrived, at most a buffer: a read of more waits for all of
    // it, past the time limit, from a server that sends little at a time.
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) return failure("the download broke off");
    if (available == 0) return {};
    DWORD read = 0;
    const DWORD wanted = std::min(available, static_cast<DWORD>(buffer.size()));
    if (!WinHttpReadData(request, buffer.data(), wanted, &read)) return failure("the download broke off");
    if (read == 0) return {};
    // The announced length binds nobody: the count is what holds.
    total += read;
    if (total > options.max_bytes) return too_large(options.max_bytes);
    if (options.total && Clock::now() - started > *options.total) return took_too_long(*options.total);
    if (auto taken = sink(std::span<const char>(buffer.data(), read)); !taken) return taken;
  }
}

// The automatic type follows the user's proxy settings and the automatic
// ones (a configuration script, or one found on the network), as a browser
// does; the default type knows only the machine's WinHTTP setting, which
// most machines behind a proxy leave empty. Systems before Windows 8.1
// refuse the automatic type, and there the default one is all there is.
InternetHandle open_session(const wchar_t* user_agent) {
  HINTERNET session =
      WinHttpOpen(user_agent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (session == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    session =
        WinHttpOpen(user_agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  }
  return InternetHandle(session);
}

// Every wait at most the given time, and none past the whole download's end.
void limit_waits(HINTERNET request, const DownloadOptions& options) {
  if (!options.each_wait) return;
  const int wait = static_cast<int>(options.each_wait->count());
  WinHttpSetTimeouts(request, wait, wait, wait, wait);
  // The wait for the answer's headers is a setting of its own (90 seconds
  // unless set), which the receiving time-out above does not cover.
  DWORD answer = static_cast<DWORD>(wait);
  WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &answer, sizeof(answer));
}

}  // namespace

Result<void> download_https(const std::wstring& url, const DownloadOptions& options, const BodySink& sink) {
  const Clock::time_point started = Clock::now();
  auto split = split_https_url(url);
  if (!split) return std::move(split).error();

  InternetHandle session = open_session(options.user_agent);
  if (!session) return failure("cannot start a download");
  DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  WinHttpSetOption(session.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof(redirects));

  InternetHandle connection(WinHttpConnect(session.get(), split->host.c_str(), split->port, 0));
  if (!connection) return failure("cannot reach " + to_utf8(split->host));
  InternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", split->path_and_query.c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  if (!request) return failure("cannot start a download");
  limit_waits(request.get(), options);
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr)) {
    return failure("cannot reach " + to_utf8(split->host));
  }
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return failure("no answer to the download");
  }
  if (status != 200) return make_error("the server answered the download with status " + std::to_string(status));
  return read_body(request.get(), options, started, sink);
}

Result<void> download_https(const std::wstring& url, const DownloadOptions& options, HANDLE to_file) {
  return download_https(url, options, [to_file](std::span<const char> piece) -> Result<void> {
    DWORD written = 0;
    if (!WriteFile(to_file, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr) ||
        written != piece.size()) {
      return make_error("cannot write it: " + os_error_text(static_cast<std::uint32_t>(GetLastError())));
    }
    return {};
  });
}

}  // namespace corvanel::system
