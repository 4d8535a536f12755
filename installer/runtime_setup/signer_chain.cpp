#include "signer_chain.h"

#include <memory>
#include <string>

#include "common/hex.h"
#include "system/error_text.h"
#include "trusted_root.h"

namespace corvanel::installer {
namespace {

struct StoreCloser {
  void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
struct ChainFreer {
  void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};

constexpr DWORD revocation_faults =
    CERT_TRUST_IS_REVOKED | CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;

std::string hex_status(DWORD status) {
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += hex::upper_digits[(status >> shift) & 0xF];
  return text;
}

}  // namespace

Result<void> check_signer_chain(const CRYPT_PROVIDER_DATA& provider, const CRYPT_PROVIDER_SGNR& signer,
                                RevocationCheck revocation_check) {
  if (signer.csCertChain == 0 || signer.pasCertChain[0].pCert == nullptr) {
    return make_error("its signer cannot be read");
  }
  // The certificates that came with the signature, for the ones between the
  // signer and the root.
  const std::unique_ptr<void, StoreCloser> store(
      CertOpenStore(CERT_STORE_PROV_MSG, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, 0, provider.hMsg));
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof(parameters);
  // At the time the trust provider judged the signature by: its timestamp's,
  // or now.
  FILETIME at = signer.sftVerifyAsOf;
  PCCERT_CHAIN_CONTEXT built = nullptr;
  if (!CertGetCertificateChain(nullptr, signer.pasCertChain[0].pCert, &at, store.get(), &parameters,
                               CERT_CHAIN_REVOCATION_CHECK_CHAIN, nullptr, &built)) {
    return make_error("its certificates cannot be checked: " + system::os_error_text(GetLastError()));
  }
  const std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFreer> chain(built);
  if (chain->cChain == 0 || !leads_to_trusted_root(chain.get())) {
    return make_error(std::string("its certificates do not lead to ") + trusted_root_name);
  }
  const DWORD other_faults = chain->TrustStatus.dwErrorStatus & ~revocation_faults;
  if (other_faults != 0) {
    return make_error("its certificates are not valid (trust status " + hex_status(other_faults) + ")");
  }
  // Every certificate but the root: a root is trusted for being the pinned
  // one, and no one above it could publish its revocation.
  const CERT_SIMPLE_CHAIN& certificates = *chain->rgpChain[0];
  DWORD revocation = 0;
  for (DWORD index = 0; index + 1 < certificates.cElement; ++index) {
    revocation |= certificates.rgpElement[index]->TrustStatus.dwErrorStatus & revocation_faults;
  }
  if ((revocation & CERT_TRUST_IS_REVOKED) != 0) return make_error("its certificate has been revoked");
  // No list of revoked certificates to be had (offline, or none named) is a
  // refusal too, for a download: an unchecked certificate is not a good one.
  if (revocation != 0 && revocation_check == RevocationCheck::required) {
    return make_error("the revocation of its certificates cannot be checked");
  }
  return {};
}

}  // namespace corvanel::installer
