#include "microsoft_signature.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <optional>

#include "signer_chain.h"
#include "system/error_text.h"
#include "system/wide_text.h"

namespace corvanel::installer {
namespace {

// Closes the verification's state however the check ends.
class TrustVerification {
 public:
  TrustVerification(HANDLE file, const std::wstring& path, DWORD revocation_checks) {
    file_info_.cbStruct = sizeof(file_info_);
    file_info_.pcwszFilePath = path.c_str();
    file_info_.hFile = file;
    data_.cbStruct = sizeof(data_);
    data_.dwUIChoice = WTD_UI_NONE;
    // Every certificate below the root; the root is pinned instead
    // (signer_chain.h).
    data_.fdwRevocationChecks = revocation_checks;
    data_.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
    data_.dwUnionChoice = WTD_CHOICE_FILE;
    data_.pFile = &file_info_;
    data_.dwStateAction = WTD_STATEACTION_VERIFY;
    status_ = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
  }
  ~TrustVerification() {
    data_.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
  }
  TrustVerification(const TrustVerification&) = delete;
  TrustVerification& operator=(const TrustVerification&) = delete;

  LONG status() const { return status_; }

  // What the check found, once it has passed.
  CRYPT_PROVIDER_DATA* provider() const { return WTHelperProvDataFromStateData(data_.hWVTStateData); }
  CRYPT_PROVIDER_SGNR* signer() const {
    CRYPT_PROVIDER_DATA* found = provider();
    return found ? WTHelperGetProvSignerFromChain(found, 0, FALSE, 0) : nullptr;
  }

 private:
  GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  WINTRUST_FILE_INFO file_info_{};
  WINTRUST_DATA data_{};
  LONG status_ = 0;
};

std::wstring subject_name(PCCERT_CONTEXT certificate) {
  wchar_t name[256] = {};
  CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
  return name;
}

// The trust provider's word that it could not reach a revocation list, as
// against one that says a certificate is revoked.
bool revocation_unknown(LONG status) {
  return status == static_cast<LONG>(CRYPT_E_REVOCATION_OFFLINE) ||
         status == static_cast<LONG>(CERT_E_REVOCATION_FAILURE);
}

}  // namespace

Result<void> verify_microsoft_signature(HANDLE file, const std::wstring& path, RevocationCheck revocation) {
  std::optional<TrustVerification> checked;
  checked.emplace(file, path, WTD_REVOKE_WHOLECHAIN);
  // The lists that could not be had are the chain check's to judge, which
  // still refuses a certificate known revoked.
  if (revocation == RevocationCheck::where_reachable && revocation_unknown(checked->status())) {
    checked.emplace(file, path, WTD_REVOKE_NONE);
  }
  const TrustVerification& verification = *checked;
  if (verification.status() == static_cast<LONG>(TRUST_E_NOSIGNATURE)) return make_error("it is not signed");
  if (verification.status() != ERROR_SUCCESS) {
    return make_error("its signature is not valid: " + system::hresult_error_text(verification.status()));
  }
  const CRYPT_PROVIDER_SGNR* signer = verification.signer();
  if (verification.provider() == nullptr || signer == nullptr || signer->csCertChain == 0) {
    return make_error("its signer cannot be read");
  }
  const std::wstring name = subject_name(signer->pasCertChain[0].pCert);
  if (name != microsoft_signer) return make_error("it is signed by " + system::to_utf8(name) + ", not by Microsoft");
  return check_signer_chain(*verification.provider(), *signer, revocation);
}

}  // namespace corvanel::installer
