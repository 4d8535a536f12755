// Fetching one file over HTTPS, and only HTTPS: the address must be https,
// and a redirect may not leave it. It follows the system's automatic proxy
// settings. What arrives is still untrusted until its signature is checked.
// Only Windows code includes this.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "common/result.h"

namespace corvanel::system {

struct DownloadOptions {
  // How the requests name the program to the server.
  const wchar_t* user_agent = L"corvanel";
  // More is refused, whatever length the server announces.
  std::uint64_t max_bytes = 0;
  // Each wait for the server (resolving, connecting, sending, the answer,
  // every read); none: WinHTTP's own.
  std::optional<std::chrono::milliseconds> each_wait;
  // The whole download, for a server that sends a byte now and then; none:
  // no limit.
  std::optional<std::chrono::milliseconds> total;
};

// Takes each piece of the body as it arrives; an error ends the download.
using BodySink = std::function<Result<void>(std::span<const char> piece)>;

Result<void> download_https(const std::wstring& url, const DownloadOptions& options, const BodySink& sink);

// Writes the body into to_file, an open file handle of the caller's.
Result<void> download_https(const std::wstring& url, const DownloadOptions& options, HANDLE to_file);

}  // namespace corvanel::system
