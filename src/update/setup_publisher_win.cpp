#include "update/setup_publisher_win.h"

#include "system/authenticode_win.h"
#include "system/error_text.h"
#include "system/held_file_win.h"
#include "system/wide_text.h"

namespace corvanel::update {
namespace {

std::vector<BYTE> bytes_of(const BYTE* data, DWORD size) { return std::vector<BYTE>(data, data + size); }

std::wstring running_program_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

Result<std::optional<Publisher>> program_publisher(HANDLE file, const std::wstring& path, DWORD revocation_checks) {
  const system::AuthenticodeCheck check(file, path, revocation_checks);
  if (check.unsigned_file()) return std::optional<Publisher>();
  if (check.status() != ERROR_SUCCESS) {
    return make_error("its signature is not valid: " + system::hresult_error_text(check.status()));
  }
  const CRYPT_PROVIDER_SGNR* signer = check.signer();
  if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain[0].pCert == nullptr ||
      signer->pasCertChain[signer->csCertChain - 1].pCert == nullptr) {
    return make_error("its signer cannot be read");
  }
  PCCERT_CONTEXT leaf = signer->pasCertChain[0].pCert;
  PCCERT_CONTEXT root = signer->pasCertChain[signer->csCertChain - 1].pCert;
  Publisher publisher{system::certificate_subject_name(leaf),
                      bytes_of(leaf->pCertInfo->Subject.pbData, leaf->pCertInfo->Subject.cbData),
                      bytes_of(root->pbCertEncoded, root->cbCertEncoded)};
  return std::optional<Publisher>(std::move(publisher));
}

Result<std::optional<Publisher>> running_program_publisher() {
  const std::wstring path = running_program_path();
  if (path.empty()) return make_error("the running program cannot be found");
  auto held = system::HeldFile::open(path);
  if (!held) return make_error("the running program cannot be read: " + held.error().message);
  auto publisher = program_publisher(held->handle(), held->path(), WTD_REVOKE_NONE);
  if (!publisher) return make_error("the running program's signature cannot be read: " + publisher.error().message);
  return publisher;
}

Result<void> check_setup_publisher(HANDLE file, const std::wstring& path, const std::optional<Publisher>& expected,
                                   DWORD revocation_checks) {
  if (!expected) return {};
  auto found = program_publisher(file, path, revocation_checks);
  if (!found) return std::move(found).error();
  const std::string ours = system::to_utf8(expected->name);
  if (!*found) return make_error("it is not signed, and the running program is signed by " + ours);
  if ((*found)->subject != expected->subject) {
    return make_error("it is signed by " + system::to_utf8((*found)->name) + ", not by " + ours);
  }
  if ((*found)->root != expected->root) {
    return make_error("it is signed in the name of " + ours + " under another root than the running program's");
  }
  return {};
}

}  // namespace corvanel::update
