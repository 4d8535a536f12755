// The image commands: images live in the calling web view's resource table
// and pages hold them by id.
#include "commands/groups/command_group.h"
#include "commands/groups/windows_path.h"
#include "system/files.h"

namespace corvanel::commands {
namespace {

// A file bigger than this is not read for from_path.
constexpr std::uintmax_t max_image_file = 64ull * 1024 * 1024;

// The common end of new, from_bytes and from_path. It takes the Result itself, so callers pass a
// failed image on unchecked, and every path through it answers the call once. The image is stored
// under the calling web view's label, and the page receives the id.
void answer_added(bridge::Invoke& invoke, const GroupServices& services, Result<Image> image) {
  if (!image) return reject_with(invoke, image.error());
  auto id = services.resources->add(invoke.webview.webview_label, std::make_shared<const Image>(std::move(*image)));
  if (!id) return reject_with(invoke, id.error());
  resolve_value(invoke, json::Value(*id));
}

// The path is checked before the file system is touched, and the size before the file is read, so
// an oversized file is not loaded. A file of exactly 64 MiB is still accepted. The pixel limit is
// a separate test in decode_png, since a small PNG can unpack to a very large image.
Result<Image> read_png_file(std::string_view path) {
  if (auto ok = windows_path::check(path); !ok) return std::move(ok).error();
  const std::string file(path);
  const auto size = system::file_size(file);
  if (!size) return make_error("cannot read " + json::quote(path) + ": " + size.error().message);
  if (*size > max_image_file) return make_error("cannot read " + json::quote(path) + ": the file is larger than 64 MiB");
  auto bytes = system::read_file(file);
  if (!bytes) return make_error("cannot read " + json::quote(path));
  return decode_png(*bytes);
}

// The image of the argument "rid" in the calling web view.
Result<std::shared_ptr<const Image>> image_of(const GroupServices& services, const bridge::Invoke& invoke,
                                              std::string_view command) {
  auto id = CommandArguments(command, invoke.request).u32("rid");
  if (!id) return id.error();
  // Looked up under the caller's own label, so an id is only meaningful together with the web view
  // that asks. The returned shared pointer keeps the image alive while the handler uses it.
  auto image = services.resources->image(invoke.webview.webview_label, *id);
  if (!image) return make_error(ResourceTable::not_found_text(*id));
  return image;
}

}  // namespace

// Each handler captures its own copy of the shared pointer, so the services object lives as long
// as the handlers do. The platform and table pointers inside it are raw and are not kept alive
// this way.
std::unique_ptr<Plugin> make_image_group(std::shared_ptr<const GroupServices> services) {
  auto group = std::make_unique<CommandGroup>("image");
  group->add("new", [services](bridge::Invoke& invoke) {
    const CommandArguments arguments("new", invoke.request);
    // Arguments are decoded one at a time and the first failure is answered, so a page with
    // several bad arguments sees only one error. A 2x1 image needs 8 numbers in "rgba", and
    // make_image checks that count against the sizes.
    auto rgba = arguments.decode<std::vector<std::uint8_t>>("rgba", as_bytes);
    if (!rgba) return reject_with(invoke, rgba.error());
    auto width = arguments.u32("width");
    if (!width) return reject_with(invoke, width.error());
    auto height = arguments.u32("height");
    if (!height) return reject_with(invoke, height.error());
    answer_added(invoke, *services, make_image(std::move(*rgba), *width, *height));
  });
  group->add("from_bytes", [services](bridge::Invoke& invoke) {
    // The PNG arrives as a JSON array of numbers from 0 to 255, because the argument lookup
    // refuses a raw bytes payload.
    auto bytes = CommandArguments("from_bytes", invoke.request).decode<std::vector<std::uint8_t>>("bytes", as_bytes);
    if (!bytes) return reject_with(invoke, bytes.error());
    answer_added(invoke, *services, decode_png(*bytes));
  });
  group->add("from_path", [services](bridge::Invoke& invoke) {
    auto path = CommandArguments("from_path", invoke.request).string("path");
    if (!path) return reject_with(invoke, path.error());
    answer_added(invoke, *services, read_png_file(*path));
  });
  group->add("rgba", [services](bridge::Invoke& invoke) {
    auto image = image_of(*services, invoke, "rgba");
    if (!image) return reject_with(invoke, image.error());
    // Sends a copy of the pixels as raw bytes instead of a JSON array. The width and height are
    // not included, so a page has to ask for them with the size command.
    invoke.responder.resolve_bytes(http::Bytes((*image)->rgba.begin(), (*image)->rgba.end()));
  });
  group->add("size", [services](bridge::Invoke& invoke) {
    auto image = image_of(*services, invoke, "size");
    if (!image) return reject_with(invoke, image.error());
    resolve_value(invoke, size_json({(*image)->width, (*image)->height}));
  });
  return group;
}

}  // namespace corvanel::commands
