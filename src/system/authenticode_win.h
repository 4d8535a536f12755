// A program's Authenticode signature, judged by the system's trust provider
// (WinVerifyTrust) through a handle the caller holds, so that what is judged
// is what the caller goes on to read or run. What the provider found (the
// signer, its certificates) stays readable while the check lives. Only
// Windows code includes this.
#pragma once

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <string>

namespace corvanel::system {

class AuthenticodeCheck {
 public:
  // revocation_checks: WinVerifyTrust's WTD_REVOKE_NONE or _WHOLECHAIN; the
  // root itself is never asked about.
  AuthenticodeCheck(HANDLE file, const std::wstring& path, DWORD revocation_checks);
  ~AuthenticodeCheck();
  AuthenticodeCheck(const AuthenticodeCheck&) = delete;
  AuthenticodeCheck& operator=(const AuthenticodeCheck&) = delete;

  // ERROR_SUCCESS, or the provider's HRESULT (TRUST_E_NOSIGNATURE: none).
  LONG status() const { return status_; }
  bool unsigned_file() const { return status_ == static_cast<LONG>(TRUST_E_NOSIGNATURE); }
  // The provider's word that it could not reach a revocation list, as
  // against one that says a certificate is revoked.
  bool revocation_unknown() const;

  // What the check found, once it has passed; null otherwise.
  CRYPT_PROVIDER_DATA* provider() const;
  CRYPT_PROVIDER_SGNR* signer() const;
  // The signer's own certificate; null when it cannot be read.
  PCCERT_CONTEXT signer_certificate() const;

 private:
  GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  WINTRUST_FILE_INFO file_info_{};
  WINTRUST_DATA data_{};
  LONG status_ = 0;
};

// The certificate's subject as people read it ("Microsoft Corporation").
std::wstring certificate_subject_name(PCCERT_CONTEXT certificate);

}  // namespace corvanel::system
