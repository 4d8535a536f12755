/*
 * Stores shared images under numeric ids, in a separate map and byte total for each web view
 * label. One mutex guards the maps, the totals and the id counter. add charges an image's pixel
 * bytes to the total and close takes the same amount off, so the two must change together. A
 * lookup hands back a shared pointer, which keeps the image alive for its holder even if the id is
 * closed meanwhile.
 */
#include "commands/groups/resource_table.h"

namespace corvanel::commands {

Result<ResourceId> ResourceTable::add(const std::string& webview_label, std::shared_ptr<const Image> image) {
  // The image must not be null, as it is read here before any check.
  const std::uint64_t size = image->rgba.size();
  std::lock_guard lock(mutex_);
  Owned& owned = by_webview_[webview_label];
  // Both limits are inclusive: with a byte limit of 100 and 60 held, an image of 40 fits and one
  // of 41 is refused.
  if (owned.images.size() >= max_resources_ || owned.bytes + size > max_bytes_) {
    return make_error("too many resources for this web view: close some first");
  }
  // Ids run over all web views so that a closed id is not soon reused.
  ResourceId id = next_id_++;
  // The unsigned counter wraps to 0 after 4294967295; moving on to 1 keeps 0 from being handed
  // out.
  if (next_id_ == 0) next_id_ = 1;
  owned.images.emplace(id, std::move(image));
  owned.bytes += size;
  return id;
}

std::shared_ptr<const Image> ResourceTable::image(const std::string& webview_label, ResourceId id) const {
  std::lock_guard lock(mutex_);
  auto owned = by_webview_.find(webview_label);
  if (owned == by_webview_.end()) return nullptr;
  auto found = owned->second.images.find(id);
  return found == owned->second.images.end() ? nullptr : found->second;
}

bool ResourceTable::close(const std::string& webview_label, ResourceId id) {
  std::lock_guard lock(mutex_);
  auto owned = by_webview_.find(webview_label);
  if (owned == by_webview_.end()) return false;
  auto found = owned->second.images.find(id);
  if (found == owned->second.images.end()) return false;
  // The size must be taken before the erase, which invalidates found.
  owned->second.bytes -= found->second->rgba.size();
  owned->second.images.erase(found);
  if (owned->second.images.empty()) by_webview_.erase(owned);
  return true;
}

void ResourceTable::drop_webview(const std::string& webview_label) {
  std::lock_guard lock(mutex_);
  by_webview_.erase(webview_label);
}

std::size_t ResourceTable::count(const std::string& webview_label) const {
  std::lock_guard lock(mutex_);
  auto owned = by_webview_.find(webview_label);
  return owned == by_webview_.end() ? 0 : owned->second.images.size();
}

std::uint64_t ResourceTable::bytes(const std::string& webview_label) const {
  std::lock_guard lock(mutex_);
  auto owned = by_webview_.find(webview_label);
  return owned == by_webview_.end() ? 0 : owned->second.bytes;
}

std::string ResourceTable::not_found_text(ResourceId id) { return "resource id " + std::to_string(id) + " not found"; }

}  // namespace corvanel::commands
