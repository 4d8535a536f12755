// Who published a program, by its Authenticode signature: the signer's
// subject and the root its certificates lead to, both as the system's trust
// provider found them. A setup program is taken only from the running
// program's own publisher (when the running program is signed at all): the
// same subject under the same root, so that neither another company's
// certificate nor a certificate in our name from another authority passes.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace corvanel::update {

struct Publisher {
  std::wstring name;
  std::vector<BYTE> subject;  // the signer's subject name, encoded
  std::vector<BYTE> root;     // the root certificate, encoded
};

// Nullopt for an unsigned program; an error for a signature that does not
// pass. revocation_checks as system::AuthenticodeCheck takes them.
Result<std::optional<Publisher>> program_publisher(HANDLE file, const std::wstring& path, DWORD revocation_checks);

// The running program's own publisher (its signature is not asked about
// revocation: it is running already).
Result<std::optional<Publisher>> running_program_publisher();

// Passes when expected is null, or the file is signed by that publisher.
Result<void> check_setup_publisher(HANDLE file, const std::wstring& path, const std::optional<Publisher>& expected,
                                   DWORD revocation_checks);

}  // namespace corvanel::update
