// One access decision (classify the origin, look the command up, decide)
// beside what it cannot do without: one lookup in a map of the same 87 names
// and one match of the label "main". The list's tables never change after
// start-up, so the decision takes no lock.
#include <map>
#include <string>

#include "commands/access/access_decision.h"
#include "commands/access/builtin_access_list.h"
#include "paired_runs.h"

namespace {

using namespace corvanel;
using namespace corvanel::commands;

Url url_of(const char* text) { return parse_url(text).value(); }

}  // namespace

int main() {
  const AccessList list = build_builtin_access_list().value();
  const LocalOrigins local = default_local_origins();
  std::map<std::string, int, std::less<>> names;
  for (const auto& [name, entries] : list.allowed_commands()) names.emplace(name, 1);
  const WildcardPattern main_pattern = WildcardPattern::compile("main").value();
  const std::string window = "main";
  std::size_t sink = 0;
  const auto baseline = [&] {
    const auto found = names.find(std::string_view("plugin:window|title"));
    sink += (found != names.end()) + main_pattern.matches(window);
  };

  struct Row {
    const char* path;
    const char* command;
    const char* url;
    double aim_ns;
  };
  const Row rows[] = {
      {"access decision, local page, granted", "plugin:window|title", "http://bridge.localhost", 50},
      {"access decision, remote page, refused", "plugin:window|title",
       "https://app.corvanel.example/app/index.html", 0},
      {"access decision, application command", "greet", "https://app.corvanel.example/app/index.html", 0},
  };
  bench::print_header();
  for (const Row& row : rows) {
    const Url url = url_of(row.url);
    const bench::Paired paired = bench::alternate(
        [&] { sink += decide_access(list, row.command, window, window, url, local).ok(); }, baseline);
    bench::print_times(row.path, paired, {row.aim_ns});
  }
  const AccessHook hook = make_access_hook(list);
  const Url local_url = url_of("http://bridge.localhost");
  const bench::Paired hooked =
      bench::alternate([&] { sink += hook("plugin:window|title", window, window, local_url).ok(); }, baseline);
  bench::print_times("access hook as dispatch calls it, local page, granted", hooked);
  return sink == 0;
}
