// Fetching one file over HTTPS, and only HTTPS: the address must be https,
// and a redirect may not leave it. What arrives is still untrusted until its
// signature is checked (microsoft_signature.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "common/result.h"

namespace corvanel::installer {

// Well above the runtime's full offline installer, the largest file the step
// fetches, and far below what would fill a disk: a server that sends more is
// not sending an installer.
inline constexpr std::uint64_t max_download_bytes = 256ull * 1024 * 1024;

// Writes the body into to_file, an open file handle of the caller's.
Result<void> download_https(const std::wstring& url, HANDLE to_file);

}  // namespace corvanel::installer
