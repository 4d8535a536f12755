// The local content: a request URI through path decoding, key forming and
// the fallbacks to the bridge handler's answer, over the built-in asset
// table; and the Brotli reader on the raw input, as a corrupt asset.
#include <cstdlib>
#include <string>

#include "content/asset_path.h"
#include "content/asset_resolution.h"
#include "content/asset_scheme.h"
#include "content/builtin_assets.h"
#include "content/embedded_assets.h"
#include "content/mime_type.h"
#include "fuzz_input.h"

using namespace corvanel;
using namespace corvanel::content;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);

  std::string_view path = request_path(text);
  std::string decoded = asset_path(path);
  std::string key = asset_key(decoded);
  if (key.empty() || key.front() != '/') std::abort();
  if (auto resolved = resolve_asset(builtin_assets(), path)) {
    // Whatever the path, only a key of the table is ever served.
    if (!builtin_assets().get(resolved->key)) std::abort();
    (void)mime_type(resolved->bytes, resolved->path);
  }

  static const AssetScheme scheme(builtin_assets(), AssetSchemeSettings{"http://bridge.localhost", {}, false, {}});
  http::Request request;
  request.method = "GET";
  request.uri = std::string(local_uri_prefix) + "/" + std::string(text);
  (void)scheme.answer(request);

  std::span<const std::uint8_t> bytes(data, size);
  if (auto out = brotli_decompress(bytes, 1u << 20)) (void)mime_type(*out, decoded);
  (void)sniff_mime_type(bytes);
  return 0;
}
