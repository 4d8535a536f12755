/*
 * Carries out a page's requests to open a URL, open a path or show an item in its folder. handle
 * picks a command function by name and gives it, with the invoke, to the task runner; inside the
 * task the command decodes its arguments, checks them and calls the shell. Its result then becomes
 * the reply, null or an error text. The plugin and its tasks share one State, so a task still
 * waiting keeps the shell alive.
 */
#include "commands/opener/opener_plugin.h"

#include <atomic>

#include "commands/opener/link_click_script.h"
#include "commands/opener/opener_arguments.h"
#include "commands/opener/opener_errors.h"
#include "commands/opener/opener_scope.h"
#include "system/files.h"
#include "system/verbatim_path.h"

namespace corvanel::commands {

struct OpenerPlugin::State {
  std::shared_ptr<system::Shell> shell;
  // Atomic because use_access_list may store it while a task is reading it. The list isn't owned
  // here; null means that none is attached.
  std::atomic<const AccessList*> access_list{nullptr};
};

namespace {

constexpr std::string_view open_url_command = "open_url";
constexpr std::string_view open_path_command = "open_path";
constexpr std::string_view reveal_command = "reveal_item_in_dir";
constexpr std::string_view path_with_nul_text = "path contains a NUL character";
constexpr std::string_view scope_key = "opener";

Result<void> shell_outcome(const system::ShellResult<void>& outcome) {
  if (outcome) return {};
  return shell_failure(outcome.error());
}

Result<OpenerScope> resolve_scope(const OpenerPlugin::State& state) {
  const AccessList* list = state.access_list.load();
  // An empty scope holds no allow entry, so with no list attached both open commands refuse their
  // target.
  if (!list) return OpenerScope{};
  // Dispatch keeps no entries for us, and none of the built-in entries
  // carries a scope id, so only the global scope applies.
  return list->resolve_scopes<OpenerScopeEntry>({}, scope_key);
}

// Text that a shell would cut short or read differently from what the scope
// matched is never handed on.
bool has_control_characters(std::string_view text) {
  for (char c : text) {
    // Where char is signed, the UTF-8 bytes of "é" are negative and would count as control
    // characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

Result<void> open_url(OpenerPlugin::State& state, const bridge::InvokeRequest& request) {
  Result<OpenArguments> args = decode_open_arguments(open_url_command, "url", request);
  if (!args) return std::move(args).error();
  Result<OpenerScope> scope = resolve_scope(state);
  if (!scope) return std::move(scope).error();
  // A control character refuses the target before the scope is asked, even if a pattern would
  // match it, and the page gets the same text either way.
  if (has_control_characters(args->target) || !url_allowed(*scope, args->target, args->with)) {
    return make_error(url_not_allowed(args->target, args->with));
  }
  return shell_outcome(args->with ? state.shell->open_with(args->target, *args->with) : state.shell->open(args->target));
}

Result<void> open_path(OpenerPlugin::State& state, const bridge::InvokeRequest& request) {
  Result<OpenArguments> args = decode_open_arguments(open_path_command, "path", request);
  if (!args) return std::move(args).error();
  Result<OpenerScope> scope = resolve_scope(state);
  if (!scope) return std::move(scope).error();
  if (has_control_characters(args->target) || !path_allowed(*scope, args->target, args->with)) {
    return make_error(path_not_allowed(args->target, args->with));
  }
  return shell_outcome(args->with ? state.shell->open_with(args->target, *args->with) : state.shell->open(args->target));
}

Result<void> reveal_item_in_dir(OpenerPlugin::State& state, const bridge::InvokeRequest& request) {
  Result<std::string> path = decode_reveal_arguments(request);
  if (!path) return std::move(path).error();
  // The system's path calls stop at a NUL: "C:\a.txt\0x" would show C:\a.txt.
  if (path->find('\0') != std::string::npos) return make_error(std::string(path_with_nul_text));
  system::ShellResult<std::string> canonical = state.shell->canonicalize(*path);
  if (!canonical) return shell_failure(canonical.error());
  // Folder and item both derive from the canonical path, not from the text the page sent.
  const std::string item = system::simplify_verbatim_path(*canonical);
  // A root ("C:\", "/") has no folder to show it in.
  const std::optional<std::string> folder = system::parent_folder(item);
  if (!folder) return make_error(no_parent_folder(item));
  return shell_outcome(state.shell->show_in_folder(*folder, item));
}

}  // namespace

OpenerPlugin::OpenerPlugin(std::shared_ptr<system::Shell> shell, TaskRunner run_task)
    : state_(std::make_shared<State>()), run_task_(std::move(run_task)) {
  state_->shell = std::move(shell);
}

void OpenerPlugin::use_access_list(const AccessList& list) { state_->access_list.store(&list); }

std::optional<std::string> OpenerPlugin::page_script() const { return std::string(scripts::link_click); }

bool OpenerPlugin::handle(bridge::Invoke& invoke) {
  using Command = Result<void> (*)(State&, const bridge::InvokeRequest&);
  Command command = nullptr;
  // Refers into invoke, so it mustn't be read once invoke has been moved into the task.
  const std::string& name = invoke.request.command;
  if (name == open_url_command) {
    command = &open_url;
  } else if (name == open_path_command) {
    command = &open_path;
  } else if (name == reveal_command) {
    command = &reveal_item_in_dir;
  } else {
    return false;
  }
  // Captures state_ by value and not this, so the running task doesn't touch the plugin object.
  // TaskRunner takes a std::function, which needs a copyable callable, so Invoke has to stay
  // copyable.
  run_task_([state = state_, command, invoke = std::move(invoke)]() mutable {
    Result<void> result = command(*state, invoke.request);
    if (result) {
      invoke.responder.resolve_json("null");
    } else {
      invoke.responder.reject(json::Value(std::move(result).error().message));
    }
  });
  // Says that the command was recognised, not that it succeeded; the outcome goes through the
  // responder.
  return true;
}

}  // namespace corvanel::commands
