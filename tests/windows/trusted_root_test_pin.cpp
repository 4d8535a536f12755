// The test build of the runtime step pins the test root that this folder's
// CMakeLists.txt makes, by its SHA-256 thumbprint (CORVANEL_TEST_ROOT_SHA256,
// lower-case hex), where what ships pins Microsoft's roots. The tests trust
// other roots in the prefix too, so trust alone must not pass.
#include <string>

#include "common/hex.h"
#include "trusted_root.h"

namespace corvanel::installer {

const char trusted_root_name[] = "the test root";

bool leads_to_trusted_root(PCCERT_CHAIN_CONTEXT chain) {
  const CERT_SIMPLE_CHAIN& first = *chain->rgpChain[0];
  if (first.cElement == 0) return false;
  const CERT_CHAIN_ELEMENT& last = *first.rgpElement[first.cElement - 1];
  // A root, not whichever certificate the chain happened to end at.
  if ((last.TrustStatus.dwInfoStatus & CERT_TRUST_IS_SELF_SIGNED) == 0) return false;
  BYTE hash[32] = {};
  DWORD size = sizeof(hash);
  if (!CryptHashCertificate2(L"SHA256", 0, nullptr, last.pCertContext->pbCertEncoded, last.pCertContext->cbCertEncoded,
                             hash, &size) ||
      size != sizeof(hash)) {
    return false;
  }
  std::string thumbprint;
  for (const BYTE byte : hash) {
    thumbprint += hex::lower_digits[byte >> 4];
    thumbprint += hex::lower_digits[byte & 0xF];
  }
  return thumbprint == CORVANEL_TEST_ROOT_SHA256;
}

}  // namespace corvanel::installer
