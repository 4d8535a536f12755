/*
 * Runs WinVerifyTrust once in the constructor and keeps its state open, so that the accessors can
 * read the signer from it afterwards. The destructor closes that state, and the pointers handed
 * out by provider, signer and signer_certificate end with it. data_ points to file_info_ in the
 * same object, so the two must stay together.
 */
#include "system/authenticode_win.h"

namespace corvanel::system {

AuthenticodeCheck::AuthenticodeCheck(HANDLE file, const std::wstring& path, DWORD revocation_checks) {
  file_info_.cbStruct = sizeof(file_info_);
  file_info_.pcwszFilePath = path.c_str();
  file_info_.hFile = file;
  data_.cbStruct = sizeof(data_);
  data_.dwUIChoice = WTD_UI_NONE;
  data_.fdwRevocationChecks = revocation_checks;
  // Every certificate below the root: a root is trusted for being the one
  // the caller accepts, and no one above it could publish its revocation.
  data_.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
  data_.dwUnionChoice = WTD_CHOICE_FILE;
  data_.pFile = &file_info_;
  data_.dwStateAction = WTD_STATEACTION_VERIFY;
  // INVALID_HANDLE_VALUE as the window says that no user is there to be asked, in line with
  // WTD_UI_NONE.
  status_ = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
}

AuthenticodeCheck::~AuthenticodeCheck() {
  // The state is freed only by a second call with the same action and data, needed even when
  // verification failed.
  data_.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
}

bool AuthenticodeCheck::revocation_unknown() const {
  return status_ == static_cast<LONG>(CRYPT_E_REVOCATION_OFFLINE) ||
         status_ == static_cast<LONG>(CERT_E_REVOCATION_FAILURE);
}

CRYPT_PROVIDER_DATA* AuthenticodeCheck::provider() const { return WTHelperProvDataFromStateData(data_.hWVTStateData); }

CRYPT_PROVIDER_SGNR* AuthenticodeCheck::signer() const {
  CRYPT_PROVIDER_DATA* found = provider();
  // Index 0 with FALSE picks the first signer itself, not a countersigner such as a timestamp.
  return found ? WTHelperGetProvSignerFromChain(found, 0, FALSE, 0) : nullptr;
}

PCCERT_CONTEXT AuthenticodeCheck::signer_certificate() const {
  const CRYPT_PROVIDER_SGNR* found = signer();
  if (found == nullptr || found->csCertChain == 0) return nullptr;
  // The chain starts at the signer's own certificate and goes up towards the root.
  return found->pasCertChain[0].pCert;
}

std::wstring certificate_subject_name(PCCERT_CONTEXT certificate) {
  wchar_t name[256] = {};
  // A name longer than 255 characters is cut to fit, and one that is missing gives an empty
  // string.
  CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
  return name;
}

}  // namespace corvanel::system
