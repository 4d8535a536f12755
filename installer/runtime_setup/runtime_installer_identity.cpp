#include "runtime_installer_identity.h"

#include <cwctype>
#include <string_view>

#include "microsoft_signature.h"
#include "system/wide_text.h"
#include "version_record.h"

namespace corvanel::installer {
namespace {

// The runtime is installed by Microsoft Edge's update service, and both of
// its installers (the small bootstrapper, MicrosoftEdgeWebview2Setup.exe, and
// the full offline one, MicrosoftEdgeWebView2RuntimeInstallerX64.exe) are
// that service's installers. What they have in common, and every other
// program Microsoft signs lacks, is Microsoft as the company and a product of
// the Edge family; exact product and file names are not asked for, as they
// differ between the two installers and may change between releases.
constexpr std::wstring_view product_family = L"Microsoft Edge";

bool starts_with_ignoring_case(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t at = 0; at < prefix.size(); ++at) {
    if (std::towlower(text[at]) != std::towlower(prefix[at])) return false;
  }
  return true;
}

bool names_runtime_installer(const VersionRecord& record) {
  return record.company_name == microsoft_signer && starts_with_ignoring_case(record.product_name, product_family);
}

}  // namespace

Result<void> check_runtime_installer_identity(HANDLE file) {
  auto record = read_version_record(file);
  if (!record) return make_error("it is not the WebView2 Runtime's installer: " + record.error().message);
  if (!names_runtime_installer(*record)) {
    const std::wstring product = record->product_name.empty() ? L"no product" : record->product_name;
    return make_error("it is not the WebView2 Runtime's installer: its version record names " +
                      system::to_utf8(product));
  }
  return {};
}

}  // namespace corvanel::installer
