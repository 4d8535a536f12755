// The check that stands between a downloaded file and running it: a valid
// Authenticode signature by the system's own trust rules, whose certificates
// lead to Microsoft's root (trusted_root.h) and are not revoked, and whose
// signer is Microsoft. The file is checked through an open handle that the
// caller keeps while it runs the file, so that what runs is what was checked.
#pragma once

#include <windows.h>

#include <string>

#include "common/result.h"

namespace corvanel::installer {

// The signer's name that the runtime's installers carry.
inline constexpr wchar_t microsoft_signer[] = L"Microsoft Corporation";

// How much of the certificates' revocation must be known. A downloaded
// installer came over a network that reaches the revocation lists too. One
// shipped inside setup came with setup's own signature, and setup is made
// to install where there is no network at all: a certificate known revoked
// is refused, one whose lists cannot be had is not.
enum class RevocationCheck { required, where_reachable };

Result<void> verify_microsoft_signature(HANDLE file, const std::wstring& path, RevocationCheck revocation);

}  // namespace corvanel::installer
