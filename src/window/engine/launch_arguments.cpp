#include "window/engine/launch_arguments.h"

#include <cmath>
#include <sstream>

namespace corvanel::window::engine {
namespace {

// The layer owns the pipe, the profile and the way the window is shown.
constexpr std::string_view refused_prefixes[] = {
    "--remote-debugging", "--user-data-dir", "--headless", "--app", "--remote-allow-origins",
};

}  // namespace

std::string neutral_page_url(std::string_view title) {
  // Percent-encoding every byte that is not plainly safe keeps the title
  // from becoming markup or ending the URL.
  std::string url = "data:text/html;charset=utf-8,%3Ctitle%3E";
  constexpr char hex[] = "0123456789ABCDEF";
  for (unsigned char c : title) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
        c == '.' || c == '_') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  url += "%3C%2Ftitle%3E";
  return url;
}

std::vector<std::string> accepted_browser_arguments(const std::string& browser_arguments) {
  std::vector<std::string> accepted;
  std::istringstream words(browser_arguments);
  std::string word;
  while (words >> word) {
    bool refused = false;
    for (auto prefix : refused_prefixes) refused = refused || word.starts_with(prefix);
    if (!refused) accepted.push_back(word);
  }
  return accepted;
}

std::vector<std::string> launch_arguments(const LaunchSettings& settings) {
  std::vector<std::string> arguments = {
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--password-store=basic",
      "--user-data-dir=" + settings.user_data_folder.string(),
      "--remote-debugging-pipe",
      "--lang=" + settings.language,
      "--accept-lang=" + settings.language,
  };
  if (settings.user_agent) arguments.push_back("--user-agent=" + *settings.user_agent);
  if (settings.incognito) arguments.push_back("--incognito");
  for (auto& argument : accepted_browser_arguments(settings.browser_arguments)) arguments.push_back(argument);
  if (settings.headless) {
    arguments.push_back("--headless=new");
    arguments.push_back("about:blank");
  } else {
    // The app window opens on a neutral page: the pipe is served only after
    // the first page has started loading, and the web view's scripts must be
    // in place before its real page loads.
    arguments.push_back("--app=" + neutral_page_url(settings.title));
    arguments.push_back("--test-type");
    arguments.push_back("--window-size=" + std::to_string(std::lround(settings.width)) + "," +
                        std::to_string(std::lround(settings.height)));
    if (settings.position) {
      arguments.push_back("--window-position=" + std::to_string(settings.position->first) + "," +
                          std::to_string(settings.position->second));
    }
  }
  return arguments;
}

}  // namespace corvanel::window::engine
