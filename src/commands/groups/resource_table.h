// The resources that commands hand to pages by id (images, for now). Each
// web view has its own ids: a page reaches only what its own web view made,
// and an id of another web view reads as one that does not exist. Resources
// go when the page closes them or when their web view goes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "commands/groups/image.h"
#include "common/result.h"

namespace corvanel::commands {

using ResourceId = std::uint32_t;

class ResourceTable {
 public:
  // What one web view may hold at a time.
  static constexpr std::size_t default_max_resources = 4096;
  static constexpr std::uint64_t default_max_bytes = 256ull * 1024 * 1024;

  explicit ResourceTable(std::size_t max_resources = default_max_resources,
                         std::uint64_t max_bytes = default_max_bytes)
      : max_resources_(max_resources), max_bytes_(max_bytes) {}

  Result<ResourceId> add(const std::string& webview_label, std::shared_ptr<const Image> image);
  // nullptr when the web view has no such id.
  std::shared_ptr<const Image> image(const std::string& webview_label, ResourceId id) const;
  // False when the web view has no such id.
  bool close(const std::string& webview_label, ResourceId id);
  void drop_webview(const std::string& webview_label);

  std::size_t count(const std::string& webview_label) const;
  std::uint64_t bytes(const std::string& webview_label) const;

  static std::string not_found_text(ResourceId id);

 private:
  struct Owned {
    std::map<ResourceId, std::shared_ptr<const Image>> images;
    std::uint64_t bytes = 0;
  };
  const std::size_t max_resources_;
  const std::uint64_t max_bytes_;
  mutable std::mutex mutex_;
  std::map<std::string, Owned> by_webview_;
  ResourceId next_id_ = 1;
};

}  // namespace corvanel::commands
