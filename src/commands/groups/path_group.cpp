// The path commands: Windows path arithmetic on text, and the usual folders.
#include <array>
#include <utility>

#include "commands/groups/command_group.h"
#include "commands/groups/windows_path.h"
#include "system/known_folders.h"

namespace corvanel::commands {
namespace {

using system::KnownFolder;

// One row of the table below: a name that pages send, the system folder it starts from, and the
// text added under that folder. The views refer to string literals, so they stay valid for the
// whole run.
struct DirectoryName {
  std::string_view name;
  KnownFolder base;
  std::string_view below;  // appended to the base; "{app}" stands for the identifier
};

// The names pages use for resolve_directory.
constexpr std::array<DirectoryName, 23> directory_names{{
    {"home", KnownFolder::home, ""},
    {"desktop", KnownFolder::desktop, ""},
    {"document", KnownFolder::document, ""},
    {"download", KnownFolder::download, ""},
    {"picture", KnownFolder::picture, ""},
    {"audio", KnownFolder::audio, ""},
    {"video", KnownFolder::video, ""},
    {"public", KnownFolder::public_share, ""},
    {"template", KnownFolder::templates, ""},
    {"font", KnownFolder::font, ""},
    {"config", KnownFolder::config, ""},
    {"data", KnownFolder::data, ""},
    {"localData", KnownFolder::local_data, ""},
    {"cache", KnownFolder::cache, ""},
    {"runtime", KnownFolder::runtime, ""},
    {"temp", KnownFolder::temp, ""},
    {"executable", KnownFolder::executable, ""},
    {"resource", KnownFolder::executable, ""},
    {"appConfig", KnownFolder::config, "{app}"},
    {"appData", KnownFolder::data, "{app}"},
    {"appLocalData", KnownFolder::local_data, "{app}"},
    {"appCache", KnownFolder::cache, "{app}"},
    {"appLog", KnownFolder::local_data, "{app}\\logs"},
}};

// Finds the row by exact, case-sensitive name, so "localData" is found and "localdata" is not. The
// pointer goes into the constant table and may be kept. On failure the message lists the accepted
// names in table order.
Result<const DirectoryName*> as_directory(const json::Value& value) {
  auto text = as_string(value);
  if (!text) return text.error();
  for (const auto& entry : directory_names) {
    if (entry.name == *text) return &entry;
  }
  std::string known;
  // The separator is empty only while known is still empty, which gives "home, desktop, document"
  // and so on, without a leading comma.
  for (const auto& entry : directory_names) known += (known.empty() ? "" : ", ") + std::string(entry.name);
  return make_error("unknown directory " + json::quote(*text) + ", expected one of " + known);
}

// Runs a path function of the request's arguments and answers with its
// string result; the function's own errors reach the page as they are.
template <typename Compute>
CommandGroup::Handler text_command(std::string name, Compute compute) {
  // The lambda owns the command name. CommandArguments keeps only a view of it, which is valid
  // because both the arguments and the answer are finished before the call returns.
  return [name = std::move(name), compute](bridge::Invoke& invoke) {
    const CommandArguments arguments(name, invoke.request);
    Result<std::string> result = compute(arguments);
    if (!result) return reject_with(invoke, result.error());
    resolve_value(invoke, json::Value(std::move(*result)));
  };
}

// Joins up to three parts: the system folder, the table's text below it, and the page's optional
// "path". Argument errors arrive already wrapped by CommandArguments, while an unavailable folder
// is reported in this function's own words.
Result<std::string> resolve_directory(const GroupServices& services, const CommandArguments& arguments) {
  auto directory = arguments.decode<const DirectoryName*>("directory", as_directory);
  if (!directory) return directory.error();
  auto below = arguments.optional_value("path");
  if (!below) return below.error();
  std::string_view path;
  // A missing or null "path" leaves the view empty. Any other value is decoded again as a string,
  // so a number, for example, gets the usual wrapped type error.
  if (*below != nullptr) {
    auto text = arguments.decode<std::string_view>("path", as_string);
    if (!text) return text.error();
    path = *text;
  }
  auto base = system::known_folder((*directory)->base, services.environment);
  if (!base) return make_error("the " + std::string((*directory)->name) + " directory is not available: " + base.error().message);
  std::string app_part((*directory)->below);
  // The 5 is the length of "{app}". With the identifier "com.example.demo", the row "appLog" turns
  // "{app}\\logs" into "com.example.demo\\logs". Rows with no text below the folder find no marker
  // and stay empty.
  if (auto at = app_part.find("{app}"); at != std::string::npos) app_part.replace(at, 5, services.app.identifier);
  return windows_path::join({*base, app_part, path});
}

}  // namespace

// Most commands here go through text_command: the lambda only decodes arguments and computes a
// string, and the wrapper sends the answer or the rejection. A lambda must therefore return its
// errors and not answer the call itself. Only those that need the services capture them.
std::unique_ptr<Plugin> make_path_group(std::shared_ptr<const GroupServices> services,
                                        std::optional<std::string> page_script) {
  auto group = std::make_unique<CommandGroup>("path", std::move(page_script));
  group->add("basename", text_command("basename", [](const CommandArguments& arguments) -> Result<std::string> {
               auto path = arguments.string("path");
               if (!path) return path.error();
               auto ext = arguments.optional_value("ext");
               if (!ext) return ext.error();
               std::string_view suffix;
               // optional_value accepts any JSON type, so a present "ext" is read again through
               // string to check that it is text. Without one, basename gets an empty suffix.
               if (*ext != nullptr) {
                 auto text = arguments.string("ext");
                 if (!text) return text.error();
                 suffix = *text;
               }
               return windows_path::basename(*path, suffix);
             }));
  group->add("dirname", text_command("dirname", [](const CommandArguments& arguments) -> Result<std::string> {
               auto path = arguments.string("path");
               if (!path) return path.error();
               return windows_path::dirname(*path);
             }));
  group->add("extname", text_command("extname", [](const CommandArguments& arguments) -> Result<std::string> {
               auto path = arguments.string("path");
               if (!path) return path.error();
               return windows_path::extname(*path);
             }));
  group->add("normalize", text_command("normalize", [](const CommandArguments& arguments) -> Result<std::string> {
               auto path = arguments.string("path");
               if (!path) return path.error();
               return windows_path::normalize(*path);
             }));
  group->add("join", text_command("join", [](const CommandArguments& arguments) -> Result<std::string> {
               // The views in this list point into the request, which is still alive when join
               // builds its own string from them.
               auto paths = arguments.decode<std::vector<std::string_view>>("paths", as_string_list);
               if (!paths) return paths.error();
               return windows_path::join(*paths);
             }));
  group->add("resolve", text_command("resolve", [services](const CommandArguments& arguments) -> Result<std::string> {
               auto paths = arguments.decode<std::vector<std::string_view>>("paths", as_string_list);
               if (!paths) return paths.error();
               // Asked for on every call and not once when the group is made, so the answer
               // follows what current_directory returns at that moment. It is reached only after
               // "paths" has decoded, so a bad argument is reported first.
               auto current = services->current_directory();
               if (!current) return current.error();
               return windows_path::resolve(*paths, *current);
             }));
  group->add("resolve_directory",
             text_command("resolve_directory", [services](const CommandArguments& arguments) {
               return resolve_directory(*services, arguments);
             }));
  // Written out by hand because its answer is a JSON boolean, while text_command can only send
  // strings. It therefore also does its own rejecting.
  group->add("is_absolute", [](bridge::Invoke& invoke) {
    const CommandArguments arguments("is_absolute", invoke.request);
    auto path = arguments.string("path");
    if (!path) return reject_with(invoke, path.error());
    // is_absolute is used as a plain yes or no with no way to report an error, so a path that
    // check refuses has to be rejected before it is called.
    if (auto ok = windows_path::check(*path); !ok) return reject_with(invoke, ok.error());
    resolve_value(invoke, json::Value(windows_path::is_absolute(*path)));
  });
  return group;
}

}  // namespace corvanel::commands
