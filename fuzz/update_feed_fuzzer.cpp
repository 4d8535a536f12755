// What an update feed's server sends: the signed file's envelope (which is
// read before its signature is checked), the manifest read once it has
// passed, and the versions it names compared with each other both ways.
#include "fuzz_input.h"
#include "update/signed_feed.h"
#include "update/update_manifest.h"

using namespace corvanel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  (void)update::verified_manifest_text(text, system::P256PublicKey{});
  auto manifest = update::read_update_manifest(text);
  if (manifest && manifest->minimum_version) {
    const auto forward = precedence(manifest->version, *manifest->minimum_version);
    const auto backward = precedence(*manifest->minimum_version, manifest->version);
    if ((forward < 0) != (backward > 0) || (forward == 0) != (backward == 0)) __builtin_trap();
  }
  return 0;
}
