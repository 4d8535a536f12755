// A built-in command group: a plugin whose commands are a table of handlers,
// plus the argument converters and answer helpers the groups share.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/invoke.h"
#include "bridge/plugin.h"
#include "commands/arguments.h"
#include "commands/groups/image.h"
#include "commands/groups/resource_table.h"
#include "common/json.h"
#include "system/environment.h"
#include "window/platform.h"

namespace corvanel::commands {

class CommandGroup : public Plugin {
 public:
  using Handler = std::function<void(bridge::Invoke&)>;

  CommandGroup(std::string name, std::optional<std::string> page_script = std::nullopt)
      : name_(std::move(name)), page_script_(std::move(page_script)) {}

  void add(std::string command, Handler handler) { handlers_[std::move(command)] = std::move(handler); }

  std::string_view name() const override { return name_; }
  std::optional<std::string> page_script() const override { return page_script_; }
  bool handle(bridge::Invoke& invoke) override;

 private:
  std::string name_;
  std::optional<std::string> page_script_;
  std::map<std::string, Handler, std::less<>> handlers_;
};

// What the program says about itself to the app commands.
struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
  std::string bridge_version;
};

// What the built-in groups need of the host.
struct GroupServices {
  window::Platform* platform = nullptr;
  ResourceTable* resources = nullptr;
  AppInfo app;
  std::optional<Image> default_window_icon;
  // Every live web view with the label of its window.
  std::function<std::vector<bridge::WebViewRef>()> webviews;
  system::Environment environment;
  std::function<Result<std::string>()> current_directory;
};

// Converters for CommandArguments::decode.
Result<double> as_f64(const json::Value& value);
Result<std::vector<std::string_view>> as_string_list(const json::Value& value);
Result<std::vector<std::uint8_t>> as_bytes(const json::Value& value);

// Answers.
void resolve_value(bridge::Invoke& invoke, const json::Value& value);
json::Value position_json(const window::PhysicalPosition& position);
json::Value size_json(const window::PhysicalSize& size);

// The groups, each with its page script when it has one.
std::unique_ptr<Plugin> make_path_group(std::shared_ptr<const GroupServices> services,
                                        std::optional<std::string> page_script);
std::unique_ptr<Plugin> make_window_group(std::shared_ptr<const GroupServices> services,
                                          std::optional<std::string> page_script);
std::unique_ptr<Plugin> make_webview_group(std::shared_ptr<const GroupServices> services);
std::unique_ptr<Plugin> make_app_group(std::shared_ptr<const GroupServices> services);
std::unique_ptr<Plugin> make_resources_group(std::shared_ptr<const GroupServices> services);
std::unique_ptr<Plugin> make_image_group(std::shared_ptr<const GroupServices> services);
std::unique_ptr<Plugin> make_menu_group();

}  // namespace corvanel::commands

namespace corvanel::commands {
// The answer of every menu command.
inline constexpr std::string_view menus_not_supported_text = "menus are not supported by this program";
}  // namespace corvanel::commands
