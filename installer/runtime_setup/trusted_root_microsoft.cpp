#include "trusted_root.h"

#include <initializer_list>

namespace corvanel::installer {

const char trusted_root_name[] = "Microsoft's root";

bool leads_to_trusted_root(PCCERT_CHAIN_CONTEXT chain) {
  // The policy knows Microsoft's product roots, and with the flag its root
  // for application signing instead; Microsoft's installers may lead to
  // either, and both are Microsoft's alone.
  for (const DWORD flags : {DWORD{0}, DWORD{MICROSOFT_ROOT_CERT_CHAIN_POLICY_CHECK_APPLICATION_ROOT_FLAG}}) {
    CERT_CHAIN_POLICY_PARA parameters{};
    parameters.cbSize = sizeof(parameters);
    parameters.dwFlags = flags;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof(status);
    if (CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_MICROSOFT_ROOT, chain, &parameters, &status) &&
        status.dwError == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace corvanel::installer
