/*
 * Refuses a file at the first check it fails: a signature present, that signature valid, a
 * readable signer, Microsoft's name, and last the certificate chain, which check_signer_chain
 * judges from the same verification's provider data.
 */
#include "microsoft_signature.h"

#include <optional>

#include "signer_chain.h"
#include "system/authenticode_win.h"
#include "system/error_text.h"
#include "system/wide_text.h"

namespace corvanel::installer {

Result<void> verify_microsoft_signature(HANDLE file, const std::wstring& path, RevocationCheck revocation) {
  std::optional<system::AuthenticodeCheck> checked;
  checked.emplace(file, path, WTD_REVOKE_WHOLECHAIN);
  // The lists that could not be had are the chain check's to judge, which
  // still refuses a certificate known revoked.
  if (revocation == RevocationCheck::where_reachable && checked->revocation_unknown()) {
    // Replaces the first result, so every check below, the signature's validity included, judges
    // this second verification alone.
    checked.emplace(file, path, WTD_REVOKE_NONE);
  }
  const system::AuthenticodeCheck& verification = *checked;
  if (verification.unsigned_file()) return make_error("it is not signed");
  if (verification.status() != ERROR_SUCCESS) {
    return make_error("its signature is not valid: " + system::hresult_error_text(verification.status()));
  }
  const CRYPT_PROVIDER_SGNR* signer = verification.signer();
  if (verification.provider() == nullptr || signer == nullptr || signer->csCertChain == 0) {
    return make_error("its signer cannot be read");
  }
  // Element 0 is the signer's own certificate. The name must match exactly, case included; a
  // longer name that merely contains it is refused.
  const std::wstring name = system::certificate_subject_name(signer->pasCertChain[0].pCert);
  if (name != microsoft_signer) return make_error("it is signed by " + system::to_utf8(name) + ", not by Microsoft");
  return check_signer_chain(*verification.provider(), *signer, revocation);
}

}  // namespace corvanel::installer
