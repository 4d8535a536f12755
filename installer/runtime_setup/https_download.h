// Fetching one file over HTTPS, and only HTTPS: the address must be https,
// and a redirect may not leave it. What arrives is still untrusted until its
// signature is checked (microsoft_signature.h).
#pragma once

#include <string>

#include "common/result.h"

namespace corvanel::installer {

Result<void> download_https(const std::wstring& url, const std::wstring& to_file);

}  // namespace corvanel::installer
