// The signer's certificates, checked once more after the trust provider has
// passed the signature: that they lead to the pinned root (trusted_root.h)
// and that none of them below it has been revoked. The trust provider is
// asked to check revocation too, but not every system's provider does (Wine's
// does not), and only the chain here knows which root it ended in.
#pragma once

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "common/result.h"
#include "microsoft_signature.h"

namespace corvanel::installer {

Result<void> check_signer_chain(const CRYPT_PROVIDER_DATA& provider, const CRYPT_PROVIDER_SGNR& signer,
                                RevocationCheck revocation);

}  // namespace corvanel::installer
